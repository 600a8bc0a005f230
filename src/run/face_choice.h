// Which face of the program a command line is for. --help and --version
// alone are usage_and_version's; a command line whose first word is an
// option of the script face (--print, --check, --set, --apply, --json,
// --verbose) runs the script face, without a terminal; every other one is
// the editor's, the DOS-style command tail as it always was. A lone word
// that names an existing file stays the editor's, as a file called --help
// does.
#pragma once

#include <string>
#include <vector>

namespace vx {

bool IsScriptCommandLine(int argc, const char* const* argv);

// The program's arguments after its name, as words.
std::vector<std::string> CommandWordsFrom(int argc, const char* const* argv);

// Runs the script face on the process's own streams; returns the exit
// status.
int RunScriptFace(const std::vector<std::string>& words);

}  // namespace vx
