// The Windows console: page 0 drawn as code page 437 glyphs in the
// console's own cells, keys read as the console's key records and turned
// into PC key events.
#pragma once

#include <memory>
#include <string>

#include "pc/platform.h"

namespace vx {

// Opens the console (standard input and output, or the console itself,
// CONIN$ and CONOUT$, when they are redirected). Returns null with `why`
// set when there is no console to run on.
std::unique_ptr<Platform> OpenConsole(std::string& why);

}  // namespace vx
