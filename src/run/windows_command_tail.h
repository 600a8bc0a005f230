// The command tail of this process, from the system's own command line.
#pragma once

#include <string>

namespace vx {

std::string WindowsCommandTail();

}  // namespace vx
