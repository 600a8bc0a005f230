// The help screen: the editor's keys, until any key is pressed.
#pragma once

#include "control/session.h"
#include "control/state.h"

namespace vx {

State ShowHelp(Session& session);

}  // namespace vx
