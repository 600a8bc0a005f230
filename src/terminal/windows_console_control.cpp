#include "terminal/windows_console_control.h"

#include <atomic>

namespace vx {

namespace {

// The handler's flags: process-wide, as the handler must reach them.
std::atomic<int> g_interrupts{0};
std::atomic<int> g_breaks{0};
std::atomic<bool> g_ended{false};
HANDLE g_wake = nullptr;
HANDLE g_served = nullptr;

// The console ends the process when the handler of a closing console
// returns (and at the latest after five seconds): it waits for the run to
// keep the edits not saved and put the console back, a little less long.
constexpr DWORD kClosingWait = 4500;

BOOL WINAPI OnControl(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
        ++g_interrupts;
        break;
    case CTRL_BREAK_EVENT:
        ++g_breaks;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        g_ended = true;
        if (g_wake) ::SetEvent(g_wake);
        if (g_served) ::WaitForSingleObject(g_served, kClosingWait);
        return TRUE;
    default:
        return FALSE;
    }
    if (g_wake) ::SetEvent(g_wake);
    return TRUE;
}

}  // namespace

HANDLE CatchConsoleControl() {
    if (!g_wake) g_wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!g_served) g_served = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnControl, TRUE);
    return g_wake;
}

void ReleaseConsoleControl() { ::SetConsoleCtrlHandler(OnControl, FALSE); }

ConsoleControlEvents TakeConsoleControl() {
    ConsoleControlEvents e;
    e.interrupts = g_interrupts.exchange(0);
    e.breaks = g_breaks.exchange(0);
    e.ended = g_ended.load();
    return e;
}

bool ConsoleEndPending() { return g_ended.load(); }

void ConsoleEndServed() {
    if (g_served) ::SetEvent(g_served);
}

}  // namespace vx
