// The exit statuses of the script face: those of the editor's runs.
#pragma once

namespace vx {

enum ScriptExit : int {
    kScriptDone = 0,         // printed, every file good, saved
    kScriptFailed = 1,       // a file that does not load, a file not good, a refused value, a save that failed
    kScriptCommandLine = 2,  // a command line the script face does not understand
};

}  // namespace vx
