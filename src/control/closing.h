// The closing routine: the menu title asked for, the file written, the end.
#pragma once

#include "control/state.h"

namespace vx {

State ClosingRoutine();

}  // namespace vx
