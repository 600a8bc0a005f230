/*
 * Passes on the state EndProgram returns, adding nothing of its own.
 */
#include "control/closing.h"

namespace vx {

State ClosingRoutine() { return EndProgram(); }

}  // namespace vx
