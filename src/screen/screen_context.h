// What the screen-level operations work on: the machine (video memory, the
// hardware cursor, the keys).
#pragma once

#include "platform/platform.h"

namespace vx {

struct ScreenContext {
    Platform& platform;
};

}  // namespace vx
