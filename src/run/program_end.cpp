#include "run/program_end.h"


namespace vx {

State EndProgram(Session& session) {
    // No file is kept open between operations: nothing to close.
    session.screen.platform.RestoreConsole();
    return State::End;
}

}  // namespace vx
