// The line entry: the one-line editor at the console cursor through which
// every typed value is read.
#pragma once

#include <string>

#include "screen/screen_context.h"

namespace vx {

// Runs a line entry at the console cursor in the console colour and returns
// the line (0 to 255 characters, codes 1 to 255) when Enter is pressed; the
// console cursor then stands on the line entry's cursor cell. The line
// wraps and scrolls as console output does. The hardware cursor shows only
// while the line entry waits for a key (a block in insert mode). Ctrl-C or
// a break throws BreakRequest with the hardware cursor on that cell; the
// top of the run writes "*Break*" there and ends the run.
std::string LineEntry(ScreenContext& screen);

}  // namespace vx
