#include "script/file_change.h"

#include <csignal>

#include "base/failure_notice.h"
#include "base/visible_name.h"
#include "file/definition_file.h"
#include "file/kept_edits.h"
#include "script/script_exit.h"
#include "script/script_file.h"

namespace vx {

namespace {

// The end from outside is held from the load until the save has ended.
class EndSignalsHeld {
public:
    explicit EndSignalsHeld(ScriptStreams& streams) : streams_(streams) { streams_.HoldEndSignals(); }
    ~EndSignalsHeld() { streams_.ReleaseEndSignals(); }
    EndSignalsHeld(const EndSignalsHeld&) = delete;
    EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

private:
    ScriptStreams& streams_;
};

std::string EndedNotice(const std::string& path, int signal_number) {
    return "valdrix: " + VisibleName(path) + ": not saved: the run was told to end (signal " +
           std::to_string(signal_number) + ")";
}

// Where the changes were kept, then the file's notices.
void SayWhereKept(Platform& machine, const std::string& kept_in, const DefinitionFile& file) {
    if (!kept_in.empty()) machine.StderrLine(KeptEditsNotice(kept_in));
    for (const std::string& line : file.notices) machine.StderrLine(line);
}

}  // namespace

int ChangeDefinitionFile(ScriptStreams& streams, const std::string& path, const std::vector<FieldChange>& changes) {
    Platform& machine = streams.Machine();
    DefinitionFile file = ScriptFile(path);
    const EndSignalsHeld held(streams);
    try {
        LoadDefinitionFile(machine, file);
    } catch (const Failure& failure) {
        machine.StderrLine(FileFailureNotice(failure, path));
        for (const std::string& line : file.notices) machine.StderrLine(line);
        return kScriptFailed;
    } catch (const OutsideEnd& end) {
        machine.StderrLine(EndedNotice(path, end.signal_number));
        return kScriptFailed;
    }
    const std::vector<Refusal> refusals = ApplyFieldChanges(file.slots, changes);
    for (const Refusal& refusal : refusals) {
        machine.StderrLine("valdrix: " + VisibleName(path) + ": " + FieldName(refusal.field) + ": " + refusal.why);
    }
    if (!refusals.empty()) return kScriptFailed;
    try {
        WriteDefinitionFile(machine, file, file.slots);
    } catch (const Failure& failure) {
        // As the editor's closing routine: a failed save keeps what it
        // could not write.
        const std::string kept_in = KeepUnsavedEdits(file);
        machine.StderrLine(FileFailureNotice(failure, path));
        SayWhereKept(machine, kept_in, file);
        return kScriptFailed;
    } catch (const OutsideEnd& end) {
        // As the editor: a hangup or a termination keeps the changes, a
        // quit or an interrupt is the user's own way out.
        std::string kept_in;
        if (end.signal_number == SIGHUP || end.signal_number == SIGTERM) kept_in = KeepUnsavedEdits(file);
        machine.StderrLine(EndedNotice(path, end.signal_number));
        SayWhereKept(machine, kept_in, file);
        return kScriptFailed;
    }
    SayWhereKept(machine, "", file);
    return kScriptDone;
}

}  // namespace vx
