#include "editor/help.h"

namespace vx {

State ShowHelp() { return EndProgram(); }

}  // namespace vx
