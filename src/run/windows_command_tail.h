// The command tail of this process, from the system's own command line.
#pragma once

#include <string>
#include <vector>

namespace vx {

std::string WindowsCommandTail();

// The words of the command line after the program's name, split as the C
// library splits them, in UTF-8: the script face's command line.
std::vector<std::string> WindowsCommandWords();

}  // namespace vx
