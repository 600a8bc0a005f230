#include <cstdio>

#include "run/face_choice.h"
#include "run/program_flow.h"
#include "run/usage_and_version.h"
#include "run/windows_command_tail.h"
#include "terminal/windows_console_platform.h"

int main(int argc, char** argv) {
    // --help or --version alone: the text, and nothing else is done.
    if (const auto asked = vx::InformationAsked(argc, argv); asked != vx::Information::None) {
        return vx::PrintInformation(asked);
    }
    // --print, --check, --set, --apply: the script face, with no console.
    if (vx::IsScriptCommandLine(argc, argv)) return vx::RunScriptFace(vx::WindowsCommandWords());
    std::string why;
    auto console = vx::OpenConsole(why);
    if (!console) {
        std::fprintf(stderr, "valdrix: %s\n", why.c_str());
        return vx::kExitFailed;
    }
    int status = vx::kExitDone;
    try {
        status = vx::RunValdrix(*console, vx::WindowsCommandTail());
    } catch (...) {
        // A fault of the program itself: the console is put back before
        // the process ends with it.
        console->RestoreConsole();
        throw;
    }
    console.reset();
    return status;
}
