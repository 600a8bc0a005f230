// The command line of the script face:
//
//   valdrix --print [--json] FILE
//   valdrix --check [--verbose] FILE...
//   valdrix --set FIELD=TEXT [--set FIELD=TEXT ...] FILE
//   valdrix --apply FILE          (the changes in the JSON form on standard input)
//
// The options may come in any order, before or after the files; "--"
// ends them, so that every word after it is a file. --set takes the next
// word, or what follows "--set=" in its own. FIELD is "title" or a key
// name with ".definition" or ".command" (field_names.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/field_changes.h"

namespace vx {

enum class ScriptCommand { Print, Check, Set, Apply };

struct ScriptCommandLine {
    ScriptCommand command = ScriptCommand::Print;
    bool json = false;     // --print --json
    bool verbose = false;  // --check --verbose
    std::vector<FieldChange> settings;  // the --set words, in their order
    std::vector<std::string> files;     // as given
};

// The command line, or what is wrong with it.
struct ParsedScriptCommandLine {
    ScriptCommandLine line;
    std::string fault;  // empty when the words are understood
};
ParsedScriptCommandLine ParseScriptCommandLine(const std::vector<std::string>& words);

// Whether a command line whose first word this is belongs to the script
// face: one of its options.
bool StartsScriptCommandLine(std::string_view first_word);

// The lines that follow a fault of the command line on standard error.
std::vector<std::string> ScriptUsageLines();

}  // namespace vx
