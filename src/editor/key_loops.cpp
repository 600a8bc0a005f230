#include "editor/key_loops.h"

#include "control/definition_file.h"
#include "editor/screens.h"

namespace vx {

int gHelpOrigin = 0;

// The editor's key loops come with the keyboard; until then a run ends in
// order once the file is loaded.
State FunctionKeyDefinitionLoop() { return EndProgram(); }
State FunctionKeyCommandLoop() { return EndProgram(); }
State AltDefinitionLoop() { return EndProgram(); }
State AltCommandLoop() { return EndProgram(); }
State EnterAltPage() {
    DrawAltFrame();
    LoadDefinitionFile();
    return State::AltDefinitions;
}

}  // namespace vx
