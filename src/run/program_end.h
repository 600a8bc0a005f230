// The orderly end of a run, after the closing routine or the command line
// error screen.
#pragma once

#include "session/session.h"
#include "base/state.h"

namespace vx {

// Restores the cursor and the BREAK setting, and ends the state loop: the
// run ends in order (exit status 0 after the closing routine, 2 after the
// command line error screen).
State EndProgram(Session& session);

}  // namespace vx
