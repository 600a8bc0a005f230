// The real terminal: page 0 drawn as code page 437 glyphs in the PC
// palette by the program's own screen writer over the terminal's terminfo
// description, keys decoded into PC key events.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "pc/platform.h"

namespace vx {

// Opens the terminal (standard input/output, or the controlling terminal
// when they are redirected). Returns null with `why` set when there is no
// terminal to run on.
std::unique_ptr<Platform> OpenTerminal(std::string& why);

// The terminal on `fd` (read and written) of the terminfo type
// `terminal_name`, standard input and output counting as the console: for
// benchmarks that run the program on a pseudo-terminal. With `write_count`,
// every write to the terminal is counted there.
std::unique_ptr<Platform> OpenTerminalOn(int fd, const char* terminal_name, std::string& why,
                                         std::atomic<long>* write_count = nullptr);

// The message for a terminal type terminfo does not know; the name's
// control bytes (and any byte outside printable ASCII) made visible.
std::string UnknownTerminalMessage(std::string_view terminal_name);

}  // namespace vx
