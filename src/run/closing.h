// The closing routine: the menu title asked for, the file written, the end.
#pragma once

#include "session/session.h"
#include "base/state.h"

namespace vx {

State ClosingRoutine(Session& session);

}  // namespace vx
