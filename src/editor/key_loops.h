// The four key loops of the editor, one per state (page and active column),
// and the entry to the Alt page.
#pragma once

#include "control/state.h"

namespace vx {

// Where the help screen was called from: -1 the function-key page, -2 the
// Alt page.
extern int gHelpOrigin;

State FunctionKeyDefinitionLoop();
State FunctionKeyCommandLoop();
State AltDefinitionLoop();
State AltCommandLoop();
// DrawAltFrame, the reload of the definition file, then the Alt page's
// definition column loop.
State EnterAltPage();

}  // namespace vx
