// The real terminal, through ncursesw: page 0 drawn as code page 437 glyphs
// in the PC palette, keys decoded into PC key events.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace vx {

// Opens the terminal (standard input/output, or the controlling terminal
// when they are redirected). Returns null with `why` set when there is no
// terminal to run on.
std::unique_ptr<Platform> OpenTerminal(std::string& why);

}  // namespace vx
