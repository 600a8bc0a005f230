// The spine of a run: the states, the start-up sequence with the command
// line, the command line error screen and the orderly end.
//
// Control moves from state to state by transfer: every state returns the
// state that follows it to the loop in RunValdrix, so no number of page
// changes makes the stack grow.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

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

// The frame attribute and the banner attribute, set once at program start.
extern int gFrameAttribute;
extern int gBannerAttribute;

// The command tail as the operating system passed it: the program's
// arguments joined by single blanks.
extern std::string gCommandTail;

// The command line: leading blanks removed, letters upper-cased, cut at a
// CR or a zero byte. With `keep_case`, the letters stay as typed.
std::string CommandLineFrom(std::string_view tail, bool keep_case = false);

// Joins argv[1..] with single blanks.
std::string CommandTailFrom(int argc, const char* const* argv);

// Where "/NEW" stands in the upper-cased command line as the switch that
// creates the file first, or npos: at the start of a word that holds no
// further slash.
std::size_t NewSwitchPosition(std::string_view file_name);

State StartUpSequence();
State CommandLineErrorScreen();
// Restores the cursor and the BREAK setting; the run ends with status 0.
State EndProgram();

// Every module-wide item back to its value before program start, so that
// one process can run many sessions (the tests do).
void ResetModule();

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

// Runs the program on `platform` from program start to the end of the
// process; returns the exit status (always 0).
int RunValdrix(Platform& platform, std::string_view command_tail, RunObserver* observer = nullptr);

}  // namespace vx
