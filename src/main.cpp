#include <csignal>
#include <cstdio>

#include "control/program_flow.h"
#include "platform/terminal_platform.h"

int main(int argc, char** argv) {
    // A save that meets the file-size limit must fail with an error the
    // report can name, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string why;
    auto terminal = vx::OpenTerminal(why);
    if (!terminal) {
        std::fprintf(stderr, "valdrix: %s\n", why.c_str());
        return 0;
    }
    return vx::RunValdrix(*terminal, vx::CommandTailFrom(argc, argv));
}
