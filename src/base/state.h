// The states of a run. Control moves from state to state by transfer:
// every state returns the state that follows it to the loop in RunValdrix.
#pragma once

namespace vx {

enum class State {
    StartUp,
    CommandLineError,
    FunctionKeyDefinitions,  // function-key page, definition column
    FunctionKeyCommands,     // function-key page, command column
    AltPageEntry,            // DrawAltFrame, the reload, then AltDefinitions
    AltDefinitions,          // Alt page, definition column
    AltCommands,             // Alt page, command column
    Help,
    Closing,
    End,
};

}  // namespace vx
