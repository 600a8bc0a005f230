// Signals while the terminal is in use. The handlers only note what came
// and wake the platform through a pipe; the platform acts on it when the
// program next asks for a key, where it is safe to draw and to end.
#pragma once

#include <termios.h>

#include <string>

namespace vx {

struct TerminalSignals {
    int end_signal = 0;   // SIGHUP, SIGTERM, SIGQUIT, ...: end without saving
    int interrupts = 0;   // SIGINT from outside: break events
    bool stop = false;    // SIGTSTP from outside
    bool resumed = false; // SIGCONT
    bool resized = false; // SIGWINCH
};

// Installs the handlers (signals ignored when the program started stay
// ignored) and the wake-up pipe. Broken pipes on standard output give an
// error instead of ending the process.
void CatchTerminalSignals();
// Puts back what the signals did before.
void ReleaseTerminalSignals();

// The read end of the wake-up pipe: readable once a signal has come.
int SignalWakeFd();

// What came since the last call; empties the wake-up pipe.
TerminalSignals TakeTerminalSignals();

// The signal that ends the run, without taking it: the first end signal
// that came, else SIGINT when an interrupt came since the last
// TakeTerminalSignals; 0 when neither came.
int PendingEndSignal();

// Stops the process as SIGTSTP would (the terminal already put back);
// returns once it is continued.
void StopForSuspend();

// What a crash (SIGSEGV, SIGABRT, ...) does before the process dies: puts
// `modes` back on `fd` and writes `bytes` (the terminal's resets) to
// `out_fd`. Set while the terminal is in program mode, cleared after.
void SetCrashRestore(int fd, const termios& modes, int out_fd, const std::string& bytes);
void ClearCrashRestore();

}  // namespace vx
