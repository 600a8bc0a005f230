// The notice a terminal smaller than 80 x 24 shows in place of the
// screen; the program goes on behind it, and the screen comes back whole
// once the terminal is large enough.
#pragma once

#include <string>

#include "terminal/writer_state.h"

namespace vx {

// The notice's first line, fitted to the terminal's width.
std::string SizeNotice(int rows, int columns);

// Clears the terminal and writes the notice at its top left: the size
// needed, and below it the way out (SizeNoticeWayOut) where the terminal
// has a second row. The screen is to be drawn again in full afterwards.
void DrawSizeNotice(WriterState& w);

}  // namespace vx
