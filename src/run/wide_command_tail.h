// The command tail of a Windows program: the process's command line as the
// system keeps it (UTF-16), the program's name taken off the front, the
// rest turned into the bytes of the OEM code page 437, as a DOS program
// finds its tail. The upper-casing and the /NEW switch then work on those
// bytes exactly as on any other system.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// The part after the program's name (a quoted name ends at its closing
// quote, a plain one at the first blank or tab), as code page 437 bytes;
// a character the code page lacks becomes '?'.
std::string CommandTailOfLine(std::u16string_view command_line);

}  // namespace vx
