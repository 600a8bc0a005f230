// The menu as one JSON object, and changes read back from that form:
//
//   {
//     "title": "Selvadon BBS Main Menu",
//     "keys": [
//       {"key": "F1", "slot": 1, "definition": "Read Messages", "command": "MSGREAD.EXE /ALL"},
//       ...
//       {"key": "ALT F10", "slot": 20, "definition": "Door Setup", "command": "DOORCFG.EXE"}
//     ]
//   }
//
// Strings are UTF-8 with each byte of the field one character (see
// field_text.h): the control codes as JSON's escapes (\t, \n, \r, \b, \f,
// \u001b, \u007f), the double quote and the backslash escaped, the
// no-break space that 255 stands for as \u00a0, everything else as it
// stands. So every field the file can hold comes back byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "file/definition_file.h"
#include "script/field_changes.h"

namespace vx {

// The slot table's title, definitions and command lines in the JSON form,
// one key to a line, ending with a line end.
std::string MenuJson(const SlotTable& slots);

// A field's bytes as a JSON string, its quotes included.
std::string JsonString(std::string_view bytes);

// The changes a text in the JSON form asks for: "title", and in "keys"
// objects that name a slot by "key" (any form a key name takes) or by
// "slot" (1 to 20) or both, with a "definition", a "command", both or
// neither. Each is optional; nothing else may stand in it, and no field
// may be named twice. `fault` says what is wrong where ("line 3, column
// 14: ..."), and then there are no changes.
struct JsonChanges {
    std::vector<FieldChange> changes;
    std::string fault;
};
JsonChanges ChangesOfJson(std::string_view text);

}  // namespace vx
