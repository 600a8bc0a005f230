// The console's control events, noted for the run: Ctrl-C and Ctrl-Break
// (the break), and the console window closed, the user logging off or the
// machine shutting down (an end from outside, as a hangup is on a
// terminal). The handler runs on a thread of its own; it only counts what
// came and wakes the wait for keys, and the platform acts on it.
#pragma once

#include <windows.h>

namespace vx {

struct ConsoleControlEvents {
    int interrupts = 0;  // Ctrl-C
    int breaks = 0;      // Ctrl-Break
    bool ended = false;  // closed, logged off, shut down
};

// Installs the handler; the event it sets when something comes.
HANDLE CatchConsoleControl();
void ReleaseConsoleControl();

// What came since the last look (the end stays noted).
ConsoleControlEvents TakeConsoleControl();
bool ConsoleEndPending();

// The run has done what an end from outside asks (the edits kept, the
// console put back): a closing console may go now.
void ConsoleEndServed();

}  // namespace vx
