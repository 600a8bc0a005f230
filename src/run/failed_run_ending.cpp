#include "run/failed_run_ending.h"

#include "screen/keyboard.h"

namespace vx {

void EndFailedRun(ScreenContext& screen) {
    Platform& m = screen.platform;
    // No file is ever kept open between operations, so there is nothing to
    // close here.
    if (m.StdinIsConsole() && m.StdoutIsConsole()) {
        m.ConsoleOut("\r\n");
        m.ConsoleOut("Hit any key to return to system");
        // A pause, then the type-ahead dropped: a key pressed before the
        // report could be read does not end the wait. The pause is the
        // program's own, a count of 200,000 steps rather than a time, so
        // it lasts as long as the machine takes to count them; the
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
