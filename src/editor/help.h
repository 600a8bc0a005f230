// The help screen: the editor's keys, until any key is pressed.
#pragma once

#include "session/session.h"
#include "base/state.h"

namespace vx {

State ShowHelp(Session& session);

}  // namespace vx
