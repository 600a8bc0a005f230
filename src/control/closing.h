// The closing routine: the menu title asked for, the file written, the end.
#pragma once

#include "control/session.h"
#include "control/state.h"

namespace vx {

State ClosingRoutine(Session& session);

}  // namespace vx
