#include "platform/terminal_platform.h"

namespace vx {

std::unique_ptr<Platform> OpenTerminal(std::string& why) {
    why = "no terminal support yet";
    return nullptr;
}

}  // namespace vx
