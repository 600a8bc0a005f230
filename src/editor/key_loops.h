// The four key loops of the editor, one per state (page and active column),
// and the entry to the Alt page.
#pragma once

#include "session/session.h"
#include "base/state.h"

namespace vx {

State FunctionKeyDefinitionLoop(Session& session);
State FunctionKeyCommandLoop(Session& session);
State AltDefinitionLoop(Session& session);
State AltCommandLoop(Session& session);
// DrawAltFrame, the reload of the definition file, then the Alt page's
// definition column loop.
State EnterAltPage(Session& session);

}  // namespace vx
