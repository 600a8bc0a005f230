// The help screen: the editor's keys, until any key is pressed.
#pragma once

#include "control/state.h"

namespace vx {

State ShowHelp();

}  // namespace vx
