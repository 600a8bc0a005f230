#include "script/script_run.h"

#include "base/failure_notice.h"
#include "base/visible_name.h"
#include "file/definition_file.h"
#include "script/file_change.h"
#include "script/file_check.h"
#include "script/json_form.h"
#include "script/menu_print.h"
#include "script/script_command_line.h"
#include "script/script_exit.h"
#include "script/script_file.h"

namespace vx {

namespace {

bool WriteOut(ScriptStreams& streams, std::string_view text) {
    std::string why;
    if (streams.Write(text, why)) return true;
    streams.Machine().StderrLine("valdrix: cannot write to standard output: " + why);
    return false;
}

int Print(ScriptStreams& streams, const std::string& path, bool json) {
    DefinitionFile file = ScriptFile(path);
    try {
        LoadDefinitionFile(streams.Machine(), file);
    } catch (const Failure& failure) {
        streams.Machine().StderrLine(FileFailureNotice(failure, path));
        for (const std::string& line : file.notices) streams.Machine().StderrLine(line);
        return kScriptFailed;
    }
    const std::string text = json ? MenuJson(file.slots) : PrintedMenu(file.slots, streams.ShowsUtf8());
    return WriteOut(streams, text) ? kScriptDone : kScriptFailed;
}

int Check(ScriptStreams& streams, const std::vector<std::string>& paths, bool verbose) {
    int status = kScriptDone;
    for (const std::string& path : paths) {
        const FileCheck check = CheckDefinitionFile(streams.Machine(), path);
        if (!check.good) {
            streams.Machine().StderrLine(check.line);
            for (const std::string& line : check.notices) streams.Machine().StderrLine(line);
            status = kScriptFailed;
        } else if (verbose && !WriteOut(streams, check.line + "\n")) {
            return kScriptFailed;
        }
    }
    return status;
}

int Apply(ScriptStreams& streams, const std::string& path) {
    std::string text, why;
    if (!streams.ReadInput(text, why)) {
        streams.Machine().StderrLine("valdrix: cannot read standard input: " + why);
        return kScriptFailed;
    }
    const JsonChanges read = ChangesOfJson(text);
    if (!read.fault.empty()) {
        streams.Machine().StderrLine("valdrix: " + VisibleName(path) +
                                     ": not changed: the changes on standard input, " + read.fault);
        return kScriptFailed;
    }
    return ChangeDefinitionFile(streams, path, read.changes);
}

}  // namespace

int RunScript(const std::vector<std::string>& words, ScriptStreams& streams) {
    const ParsedScriptCommandLine parsed = ParseScriptCommandLine(words);
    if (!parsed.fault.empty()) {
        streams.Machine().StderrLine("valdrix: " + parsed.fault);
        for (const std::string& line : ScriptUsageLines()) streams.Machine().StderrLine(line);
        return kScriptCommandLine;
    }
    const ScriptCommandLine& line = parsed.line;
    std::vector<std::string> paths;
    for (const std::string& word : line.files) paths.push_back(streams.PathOf(word));
    switch (line.command) {
    case ScriptCommand::Print: return Print(streams, paths.front(), line.json);
    case ScriptCommand::Check: return Check(streams, paths, line.verbose);
    case ScriptCommand::Set: return ChangeDefinitionFile(streams, paths.front(), line.settings);
    case ScriptCommand::Apply: return Apply(streams, paths.front());
    }
    return kScriptCommandLine;
}

}  // namespace vx
