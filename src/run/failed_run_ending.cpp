#include "run/failed_run_ending.h"

#include "screen/keyboard.h"

namespace vx {

void EndFailedRun(ScreenContext& screen) {
    Platform& m = screen.platform;
    // Every file operation closes the files it opened before it returns,
    // on a failure too, so there is nothing to close here. The one
    // descriptor a run keeps from a load to the next save, the definition
    // file's directory (a path descriptor, which reads and writes nothing),
    // goes with the session.
    if (m.StdinIsConsole() && m.StdoutIsConsole()) {
        m.ConsoleOut("\r\n");
        m.ConsoleOut("Hit any key to return to system");
        // A pause, then the type-ahead dropped: a key pressed before the
        // report could be read does not end the wait. Faithful to the
        // original: the pause is a count of 200,000 steps rather than a
        // time, so it lasts as long as the machine takes to count them; the
        // volatile store keeps the compiler from leaving the steps out.
        [[maybe_unused]] volatile int pause_step = 0;
        for (int step = 0; step < 200 * 1000; ++step) pause_step = step;
        DiscardHeldKey(screen);
        m.DiscardTypeAhead();
        m.TakeKey();
        m.ConsoleOut("\r\n");
    }
    m.RestoreConsole();
}

}  // namespace vx
