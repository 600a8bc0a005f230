#include "control/program_end.h"

#include "platform/machine.h"

namespace vx {

State EndProgram() {
    // No file is kept open between operations: nothing to close.
    Machine().RestoreConsole();
    return State::End;
}

}  // namespace vx
