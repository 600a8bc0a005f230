// --check: whether a file loads, judged by the load itself (the walk to
// the file, the line rule), without a terminal and without changing it.
#pragma once

#include <string>
#include <vector>

#include "pc/platform.h"

namespace vx {

struct FileCheck {
    bool good = false;
    // For a file that does not load, the line for standard error:
    //   menu.def: line 38: Input past end of file (error 62); a definition file has 41 lines, each ended by CR LF
    //   gone.def: File not found (error 53)
    // the line where the load stopped for what the line rule found (too
    // few lines, a line too long). For a good file, the line --verbose
    // prints: "menu.def: good", and where a save would write other bytes
    // (other line ends, zero bytes, a Ctrl-Z or bytes after line 41),
    // "menu.def: good; a save would write it as 41 lines ended by CR LF".
    std::string line;
    // The lines a load that failed has besides, for standard error after
    // `line` (a link it would not follow).
    std::vector<std::string> notices;
};

FileCheck CheckDefinitionFile(Platform& machine, const std::string& path);

}  // namespace vx
