// The size a screen must have to show the PC's: 80 columns and 24 rows.
// Row 25 holds only the line entry's function-key line (Ctrl-T), which a
// screen of 24 rows leaves unseen; every other screen fits in rows 1 to 24.
// The terminal and the Windows console follow the same rule.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "pc/platform.h"

namespace vx {

constexpr int kFewestRows = 24;

constexpr bool ScreenTooSmall(int rows, int columns) { return rows < kFewestRows || columns < kScreenColumns; }

// How many rows of the PC screen a screen of `rows` rows shows.
constexpr int ShownRowsOf(int rows) { return std::clamp(rows, kFewestRows, kScreenRows); }

// The notice on a screen too small: two lines at its top left, each cut
// to its width; the shell goes on below them when the run ends there.
constexpr int kSizeNoticeLines = 2;

// The notice's first line: "Valdrix needs a terminal of at least 80 x 24;
// this one is 70 x 20.", or a short "Valdrix needs 80 x 24" where that
// does not fit. `device` names the screen ("terminal", "console").
std::string SizeNoticeText(std::string_view device, int rows, int columns);

// The notice's second line, the way out it offers: Ctrl-C there ends the
// run without saving (the notice is the program's own, not a screen of
// the original, so it may), or the screen made larger brings the run
// back.
std::string SizeNoticeWayOut(int columns);

}  // namespace vx
