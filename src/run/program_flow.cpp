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

// One run from its start to one of its endings, with what the endings need
// to know of each other: an end from outside or a used-up script can cut
// short the wait of a fatal report or a break, and then finishes what that
// ending began.
class Run {
public:
    Run(Session& session, RunObserver* observer) : session_(session), observer_(observer) {}

    // Returns the exit status.
    int ToItsEnd() {
        try {
            return EndFromWithin();
        } catch (const OutsideEnd& end) {
            return EndFromOutside(end);
        } catch (const ScriptEnded&) {
            return ScriptUsedUp();
        }
    }

private:
    // The endings the run comes to by itself; the waits of the last two
    // may still be cut short from outside.
    int EndFromWithin() {
        try {
            return OrderlyEnd(RunStates());
        } catch (const Failure& failure) {
            return FatalReport(failure);
        } catch (const BreakRequest&) {
            return BreakEnd();
        }
    }

    Platform& machine() { return session_.screen.platform; }

    // The states, one after another, until the end; returns the state that
    // led to it.
    State RunStates() {
        machine().SaveBreakSetting();
        session_.frame_attribute = kFrameAttribute;
        session_.banner_attribute = kBannerAttribute;
        State last = state_;
        while (state_ != State::End) {
            if (observer_ != nullptr) observer_->Entered(state_);
            last = state_;
            state_ = RunState(session_, state_);
        }
        return last;
    }

    // The closing routine or the command line error screen ended the run:
    // both end it in the same way, but the second tells the shell that no
    // file was named.
    int OrderlyEnd(State last) {
        Tell(RunEnding::Orderly);
        SayWhereKept();
        return last == State::CommandLineError ? kExitCommandLine : kExitDone;
    }

    // An operation failed: the report, and the ending's key wait. A failed
    // save keeps what it could not write; nothing is kept later.
    int FatalReport(const Failure& failure) {
        Tell(RunEnding::FatalReport);
        if (state_ == State::Closing) kept_in_ = KeepUnsavedEdits(session_.file);
        may_keep_ = false;
        failed_ = failure;
        WriteFatalReport(machine(), failure);
        EndFailedRun(session_.screen);
        SayWhatFailed();
        SayWhereKept();
        return kExitFailed;
    }

    // Ctrl-C or Ctrl-Break in a line entry: the user's own way out without
    // saving.
    int BreakEnd() {
        Tell(RunEnding::Break);
        may_keep_ = false;
        DiscardHeldKey(session_.screen);
        machine().DiscardTypeAhead();
        machine().ConsoleOut("*Break*");
        EndFailedRun(session_.screen);
        // What a save or /NEW kept aside is said even when the user drops
        // the edits.
        SayWhereKept();
        return kExitDone;
    }

    // The terminal went away or the run was told to stop: nobody is left to
    // press a key. A hangup or a termination keeps the edits not yet saved;
    // a quit or an interrupt is the user's own way out. One that came during
    // a fatal report's key wait ends that wait: the run failed all the same.
    int EndFromOutside(const OutsideEnd& end) {
        Tell(RunEnding::FromOutside);
        if (may_keep_ && (end.signal_number == SIGHUP || end.signal_number == SIGTERM)) {
            kept_in_ = KeepUnsavedEdits(session_.file);
        }
        machine().RestoreConsole();
        SayWhatFailed();
        SayWhereKept();
        return failed_ ? kExitFailed : kExitDone;
    }

    // A scripted machine had no keys left.
    int ScriptUsedUp() {
        Tell(RunEnding::ScriptUsedUp);
        return failed_ ? kExitFailed : kExitDone;
    }

    // The observer learns of the ending once, as soon as it is known.
    void Tell(RunEnding ending) {
        if (observer_ != nullptr && !told_) observer_->Ended(ending);
        told_ = true;
    }

    // Standard error, once the terminal is back: where unsaved edits were
    // kept, and the file's notices.
    void SayWhereKept() {
        if (!kept_in_.empty()) machine().StderrLine(KeptEditsNotice(kept_in_));
        for (const std::string& line : session_.file.notices) machine().StderrLine(line);
    }

    // The screen's report is the program's own; the shell learns what failed
    // from standard error.
    void SayWhatFailed() {
        if (!failed_) return;
        const bool created = NewSwitchPosition(CommandLineFrom(session_.command_tail)) != std::string::npos;
        machine().StderrLine(FailureNotice(*failed_, session_.file.path, created));
    }

    Session& session_;
    RunObserver* observer_;
    State state_ = State::StartUp;
    bool told_ = false;
    // Where edits not saved were kept, once they were; and whether they
    // still may be: not after a break, where the user dropped them, nor
    // after a failure that kept nothing.
    std::string kept_in_;
    bool may_keep_ = true;
    // The failure a fatal report ended the run with, once there was one.
    std::optional<Failure> failed_;
};

}  // namespace

int RunValdrix(Session& session, std::string_view command_tail, RunObserver* observer) {
    session.command_tail = std::string(command_tail);
    return Run(session, observer).ToItsEnd();
}

int RunValdrix(Platform& platform, std::string_view command_tail, RunObserver* observer) {
    Session session(platform);
    return RunValdrix(session, command_tail, observer);
}

}  // namespace vx
