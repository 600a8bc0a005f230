// A run of the script face from its command line to its exit status: the
// words understood (or the fault and the usage on standard error, status
// 2), then the command.
#pragma once

#include <string>
#include <vector>

#include "script/script_streams.h"

namespace vx {

// `words`: the command line's words after the program's name, in UTF-8.
int RunScript(const std::vector<std::string>& words, ScriptStreams& streams);

}  // namespace vx
