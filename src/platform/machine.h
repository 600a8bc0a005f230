// The one machine the running program talks to. The top of a run installs
// it before the first state and keeps it for the whole run.
#pragma once

#include "platform/platform.h"

namespace vx {

Platform& Machine();
void UseMachine(Platform* platform);

}  // namespace vx
