#include "run/face_choice.h"

#include "run/program_flow.h"
#include "run/usage_and_version.h"
#include "script/script_command_line.h"
#include "script/script_exit.h"
#include "script/script_run.h"
#include "script/script_streams.h"

namespace vx {

// Both faces end with the same statuses.
static_assert(int{kScriptDone} == int{kExitDone} && int{kScriptFailed} == int{kExitFailed} &&
              int{kScriptCommandLine} == int{kExitCommandLine});

bool IsScriptCommandLine(int argc, const char* const* argv) {
    if (argc < 2 || !StartsScriptCommandLine(argv[1])) return false;
    return argc > 2 || !NameExists(argv[1]);
}

std::vector<std::string> CommandWordsFrom(int argc, const char* const* argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    return words;
}

int RunScriptFace(const std::vector<std::string>& words) {
    const std::unique_ptr<ScriptStreams> streams = OpenScriptStreams();
    return RunScript(words, *streams);
}

}  // namespace vx
