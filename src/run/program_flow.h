// The spine of a run: the loop that runs the states, and the top of the
// run, which catches every failure once and ends the run.
//
// Control moves from state to state by transfer: every state returns the
// state that follows it to the loop in RunValdrix, so no number of page
// changes makes the stack grow.
#pragma once

#include <string_view>

#include "session/session.h"
#include "base/state.h"
#include "pc/platform.h"

namespace vx {

// How a run ended.
enum class RunEnding {
    Orderly,       // EndProgram: after the closing routine or the command line error screen
    FatalReport,   // a failed operation, reported
    Break,         // Ctrl-C or Ctrl-Break in a line entry
    FromOutside,   // the terminal went away or the run was told to stop
    ScriptUsedUp,  // a scripted session had no keys left
};

// Looks on as a run goes, for tests and fuzzing: told of each state as the
// loop in RunValdrix enters it, and of how the run ended, once, as soon as
// that is known (a fatal report or a break before its ending waits for a
// key).
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void Entered(State) {}
    virtual void Ended(RunEnding) {}
};

// The exit statuses of a run of the editor.
enum ExitStatus : int {
    kExitDone = 0,          // the closing routine's save, a break, an end from outside
    kExitFailed = 1,        // a fatal report
    kExitCommandLine = 2,   // the command line error screen: no file was named
};

// Runs the program from program start to the end of the process in
// `session`, which is fresh (tests look at it afterwards); returns the exit
// status.
int RunValdrix(Session& session, std::string_view command_tail, RunObserver* observer = nullptr);
// The same on `platform`, in a session of its own.
int RunValdrix(Platform& platform, std::string_view command_tail, RunObserver* observer = nullptr);

}  // namespace vx
