#include "run/program_flow.h"

#include <csignal>
#include <optional>

#include "run/closing.h"
#include "file/definition_file.h"
#include "base/error_report.h"
#include "run/failed_run_ending.h"
#include "run/failure_notice.h"
#include "file/kept_edits.h"
#include "run/start_up.h"
#include "editor/help.h"
#include "editor/key_loops.h"
#include "editor/screens.h"
#include "screen/keyboard.h"

namespace vx {

namespace {

State RunState(Session& session, State state) {
    switch (state) {
    case State::StartUp:
        return StartUpSequence(session);
    case State::CommandLineError:
        return CommandLineErrorScreen(session);
    case State::FunctionKeyDefinitions:
        return FunctionKeyDefinitionLoop(session);
    case State::FunctionKeyCommands:
        return FunctionKeyCommandLoop(session);
    case State::AltPageEntry:
        return EnterAltPage(session);
    case State::AltDefinitions:
        return AltDefinitionLoop(session);
    case State::AltCommands:
        return AltCommandLoop(session);
    case State::Help:
        return ShowHelp(session);
    case State::Closing:
        return ClosingRoutine(session);
    case State::End:
        break;
    }
    return State::End;
}

}  // namespace

int RunValdrix(Platform& platform, std::string_view command_tail, RunObserver* observer) {
    Session session(platform);
    return RunValdrix(session, command_tail, observer);
}

int RunValdrix(Session& session, std::string_view command_tail, RunObserver* observer) {
    Platform& platform = session.screen.platform;
    session.command_tail = std::string(command_tail);
    State state = State::StartUp;
    // Where edits not saved were kept, once they were; and whether they
    // still may be: not after a break, where the user dropped them, nor
    // after a failure that kept nothing.
    std::string kept_in;
    bool may_keep = true;
    const auto say_where_kept = [&] {
        if (!kept_in.empty()) platform.StderrLine(KeptEditsNotice(kept_in));
        for (const std::string& line : session.file.notices) platform.StderrLine(line);
    };
    // The failure a fatal report ended the run with, once there was one:
    // the screen's report is the program's own, and the shell learns what
    // failed from standard error, once the terminal is back.
    std::optional<Failure> failed;
    const auto say_what_failed = [&] {
        if (!failed) return;
        const bool created = NewSwitchPosition(CommandLineFrom(session.command_tail)) != std::string::npos;
        platform.StderrLine(FailureNotice(*failed, session.file.path, created));
    };
    bool told = false;
    const auto tell = [&](RunEnding ending) {
        if (observer != nullptr && !told) observer->Ended(ending);
        told = true;
    };
    try {
        try {
            platform.SaveBreakSetting();
            session.frame_attribute = kFrameAttribute;
            session.banner_attribute = kBannerAttribute;
            // The state that led to the end: the command line error screen
            // ends in the same orderly way as the closing routine, but tells
            // the shell that no file was named.
            State last = state;
            while (state != State::End) {
                if (observer != nullptr) observer->Entered(state);
                last = state;
                state = RunState(session, state);
            }
            tell(RunEnding::Orderly);
            say_where_kept();
            return last == State::CommandLineError ? kExitCommandLine : kExitDone;
        } catch (const Failure& failure) {
            tell(RunEnding::FatalReport);
            // A failed save keeps what it could not write.
            if (state == State::Closing) kept_in = KeepUnsavedEdits(session.file);
            may_keep = false;
            failed = failure;
            WriteFatalReport(platform, failure);
            EndFailedRun(session.screen);
            say_what_failed();
            say_where_kept();
            return kExitFailed;
        } catch (const BreakRequest&) {
            // The user's own way out without saving.
            tell(RunEnding::Break);
            may_keep = false;
            DiscardHeldKey(session.screen);
            platform.DiscardTypeAhead();
            platform.ConsoleOut("*Break*");
            EndFailedRun(session.screen);
            return kExitDone;
        }
    } catch (const OutsideEnd& end) {
        // The terminal went away or the run was told to stop: nobody is left
        // to press a key. A hangup or a termination keeps the edits not yet
        // saved; a quit or an interrupt is the user's own way out.
        tell(RunEnding::FromOutside);
        if (may_keep && (end.signal_number == SIGHUP || end.signal_number == SIGTERM)) kept_in = KeepUnsavedEdits(session.file);
        platform.RestoreConsole();
        // One that came during a fatal report's key wait ends that wait:
        // the run failed all the same.
        say_what_failed();
        say_where_kept();
        return failed ? kExitFailed : kExitDone;
    } catch (const ScriptEnded&) {
        tell(RunEnding::ScriptUsedUp);
        return failed ? kExitFailed : kExitDone;
    }
}

}  // namespace vx
