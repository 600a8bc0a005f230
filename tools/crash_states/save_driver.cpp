// One save of a definition file, run non-interactively through the
// program's own session: the file is loaded as at program start, F1 gives
// the first key's definition a new text, and ESC with an empty menu title
// starts the closing routine, which writes the file. Run under strace, this
// is exactly the program's save.
//
//   valdrix_save_driver FILE [TEXT]
//   valdrix_save_driver --features
//
// --features lists what the build's file calls can do, one "NAME 0|1" a
// line (valdrix_features.h), for the crash-state tool to know which roads
// the save can take.
// TEXT (default "Saved by the driver") is typed into the first definition.
// Exits 0 when the run ended in order, 1 when it ended with a fatal report
// (the report on standard error) or in any other way, 2 on wrong use.
// Lines the program writes to standard error are passed on as they come.
#include <cstdio>
#include <string>
#include <string_view>

#include "run/program_flow.h"
#include "pc/scripted_platform.h"
#include "screen/key_text.h"
#include "valdrix_features.h"

namespace {

class Ending : public vx::RunObserver {
public:
    void Ended(vx::RunEnding how) override { ending = how; }
    vx::RunEnding ending = vx::RunEnding::ScriptUsedUp;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--features") {
        std::printf("PORTABLE_POSIX %d\nO_PATH %d\nO_SEARCH %d\nUNNAMED_FILES %d\nLINUX_XATTR %d\nRENAMEAT2 %d\n"
                    "SYNCFS %d\n",
                    VALDRIX_PORTABLE_POSIX, VALDRIX_HAVE_O_PATH, VALDRIX_HAVE_O_SEARCH, VALDRIX_HAVE_UNNAMED_FILES,
                    VALDRIX_HAVE_LINUX_XATTR, VALDRIX_HAVE_RENAMEAT2, VALDRIX_HAVE_SYNCFS);
        return 0;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [TEXT]\n", argv[0]);
        return 2;
    }
    const std::string text = argc == 3 ? argv[2] : "Saved by the driver";
    vx::ScriptedPlatform machine;
    // Standard output stays a console, so the report (if any) goes to
    // video memory and the run does not wait on it: nothing else is typed.
    machine.Key(vx::kF1Key.Event()).Text(text).Key(vx::kEnterKey.Event());
    machine.Key(vx::kEscKey.Event()).Key(vx::kEnterKey.Event());
    Ending ending;
    vx::RunValdrix(machine, argv[1], &ending);
    for (const std::string& line : machine.stderr_lines) std::fprintf(stderr, "%s\n", line.c_str());
    if (ending.ending != vx::RunEnding::Orderly) {
        std::fprintf(stderr, "%s: the run did not end in order (ending %d)\n", argv[0], static_cast<int>(ending.ending));
        return 1;
    }
    return 0;
}
