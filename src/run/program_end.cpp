#include "run/program_end.h"


namespace vx {

State EndProgram(Session& session) {
    // Every file operation closes the files it opened before it returns:
    // nothing to close. The definition file's directory, held as a path
    // descriptor from the last load for the next save, goes with the
    // session.
    session.screen.platform.RestoreConsole();
    return State::End;
}

}  // namespace vx
