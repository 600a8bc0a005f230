#include <clocale>
#include <csignal>
#include <cstdio>

#include "run/face_choice.h"
#include "run/program_flow.h"
#include "run/start_up.h"
#include "run/usage_and_version.h"
#include "terminal/terminal_platform.h"

int main(int argc, char** argv) {
    // --help or --version alone: the text, and nothing else is done.
    if (const auto asked = vx::InformationAsked(argc, argv); asked != vx::Information::None) {
        return vx::PrintInformation(asked);
    }
    // --print, --check, --set, --apply: the script face, with no terminal.
    if (vx::IsScriptCommandLine(argc, argv)) return vx::RunScriptFace(vx::CommandWordsFrom(argc, argv));
    // A save that meets the file-size limit must fail with an error the
    // report can name, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // The character set of the terminal, for the glyphs and typed
    // characters; nothing else follows the locale.
    std::setlocale(LC_CTYPE, "");
    std::string why;
    auto terminal = vx::OpenTerminal(why);
    if (!terminal) {
        std::fprintf(stderr, "valdrix: %s\n", why.c_str());
        return vx::kExitFailed;
    }
    int status = vx::kExitDone;
    try {
        status = vx::RunValdrix(*terminal, vx::CommandTailFrom(argc, argv));
    } catch (...) {
        // A fault of the program itself: the terminal is put back before
        // the process ends with it.
        terminal->RestoreConsole();
        throw;
    }
    terminal.reset();
    return status;
}
