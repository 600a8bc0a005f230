// The menu as a person reads it, for --print: the title, then one row for
// each key, F1 to F10 and ALT F1 to ALT F10, with its definition and its
// command line in columns:
//
//   Title    Selvadon BBS Main Menu
//   F1       Read Messages                     MSGREAD.EXE /ALL
//   ...
//   ALT F10  Door Setup                        DOORCFG.EXE
//
// The key names take 7 columns and the definitions 32, each followed by
// two blanks; a longer definition moves its own command line to the right
// only, so that a change to one key changes one row (as git diff shows
// it). No padding follows the last text of a row (a field's own blanks
// at its end stay). The fields are shown as
// field_text.h's ShownField shows them: the code page 437 glyphs in
// UTF-8, or \xHH where the reader takes no UTF-8; control codes as \xHH.
#pragma once

#include <string>

#include "file/definition_file.h"

namespace vx {

std::string PrintedMenu(const SlotTable& slots, bool utf8);

}  // namespace vx
