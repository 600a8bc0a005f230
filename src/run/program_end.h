// The orderly end of a run, after the closing routine or the command line
// error screen.
#pragma once

#include "session/session.h"
#include "base/state.h"

namespace vx {

// Restores the cursor and the BREAK setting; the run ends with status 0.
State EndProgram(Session& session);

}  // namespace vx
