/*
 * Turns signals into flags that ordinary code collects later, with a byte in a pipe to end a wait
 * in poll. Catching saves each earlier action and releasing puts it back. Crashes are the
 * exception: their handler acts at once, from a restore prepared beforehand in plain static data,
 * and then lets the signal take its default course.
 */
#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace vx {

namespace {

// Shared between the handlers and ordinary code, hence volatile sig_atomic_t. Taking the signals
// resets the others but not end_signal, which stays set once an end was asked for.
volatile std::sig_atomic_t end_signal = 0;
volatile std::sig_atomic_t interrupts = 0;
volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t resumed = 0;
volatile std::sig_atomic_t resized = 0;

int wake_pipe[2] = {-1, -1};

// The crash restore, read by a signal handler: plain data only.
volatile std::sig_atomic_t crash_restore_set = 0;
int crash_fd = -1;
int crash_out_fd = -1;
termios crash_modes{};
char crash_bytes[256];
std::size_t crash_length = 0;

// Saves errno because a handler can run between a failed call and the test of its errno. A failed
// write to a full pipe does no harm: the pipe is readable already.
void Wake() {
    const int saved = errno;
    const char byte = 0;
    if (wake_pipe[1] >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);
    }
    errno = saved;
}

void OnEnd(int signo) {
    if (end_signal == 0) end_signal = signo;
    Wake();
}
void OnInterrupt(int) {
    interrupts = interrupts + 1;
    Wake();
}
void OnStop(int) {
    stop_requested = 1;
    Wake();
}
void OnContinue(int) {
    resumed = 1;
    Wake();
}
void OnResize(int) {
    resized = 1;
    Wake();
}

void OnCrash(int signo) {
    // TCSANOW does not wait for pending output, which might never drain in a crash.
    if (crash_restore_set) {
        ::tcsetattr(crash_fd, TCSANOW, &crash_modes);
        [[maybe_unused]] const ssize_t n = ::write(crash_out_fd, crash_bytes, crash_length);
    }
    // The handler was installed to run once: the signal now does what it
    // does by default.
    std::signal(signo, SIG_DFL);
    ::raise(signo);
}

struct Caught {
    int signo;
    void (*handler)(int);
    bool unless_ignored;  // leave it ignored if it was when the program started
    bool once;            // a crash: back to the default action after the handler
};

const std::array<Caught, 19> kCaught{{
    {SIGHUP, OnEnd, true, false},       {SIGTERM, OnEnd, true, false},     {SIGQUIT, OnEnd, true, false},
    {SIGALRM, OnEnd, true, false},      {SIGUSR1, OnEnd, true, false},     {SIGUSR2, OnEnd, true, false},
    {SIGINT, OnInterrupt, true, false}, {SIGTSTP, OnStop, true, false},    {SIGCONT, OnContinue, false, false},
    {SIGWINCH, OnResize, false, false}, {SIGSEGV, OnCrash, false, true},   {SIGBUS, OnCrash, false, true},
    {SIGFPE, OnCrash, false, true},     {SIGILL, OnCrash, false, true},    {SIGABRT, OnCrash, false, true},
    {SIGTRAP, OnCrash, false, true},    {SIGSYS, OnCrash, false, true},    {SIGXCPU, OnCrash, false, true},
    {SIGPIPE, SIG_IGN, true, false},
}};

// Runs parallel to kCaught: entry i holds the earlier action of the signal in row i, so both
// arrays need the same length.
std::array<struct sigaction, 19> previous{};
bool caught = false;

void MakePipe() {
    if (::pipe(wake_pipe) != 0) {
        // Without a pipe the flags still work; Wake and the draining loop skip a descriptor of -1.
        wake_pipe[0] = wake_pipe[1] = -1;
        return;
    }
    // Non-blocking at both ends: a handler cannot hang on a full pipe, and the draining loop stops
    // once the pipe is empty.
    for (int fd : wake_pipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

}  // namespace

void CatchTerminalSignals() {
    if (caught) return;
    MakePipe();
    for (std::size_t i = 0; i < kCaught.size(); ++i) {
        const Caught& c = kCaught[i];
        struct sigaction now {};
        ::sigaction(c.signo, nullptr, &previous[i]);
        // The earlier action is recorded before this skip, so releasing can go through all rows
        // alike.
        if (c.unless_ignored && previous[i].sa_handler == SIG_IGN) continue;
        now.sa_handler = c.handler;
        sigemptyset(&now.sa_mask);
        // For a crash, SA_NODEFER leaves the signal unblocked in its handler, so the raise there
        // takes effect at once.
        now.sa_flags = SA_RESTART | (c.once ? SA_RESETHAND | SA_NODEFER : 0);
        ::sigaction(c.signo, &now, nullptr);
    }
    caught = true;
}

void ReleaseTerminalSignals() {
    if (!caught) return;
    // The actions go back before the pipe closes, so no handler of ours writes to a closed or
    // reused descriptor.
    for (std::size_t i = 0; i < kCaught.size(); ++i) ::sigaction(kCaught[i].signo, &previous[i], nullptr);
    for (int& fd : wake_pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    caught = false;
}

int SignalWakeFd() { return wake_pipe[0]; }

TerminalSignals TakeTerminalSignals() {
    if (wake_pipe[0] >= 0) {
        char sink[64];
        // Drained before the flags are read: a signal that comes later leaves its byte behind, and
        // the next wait returns at once.
        while (::read(wake_pipe[0], sink, sizeof sink) > 0) {
        }
    }
    TerminalSignals s;
    s.end_signal = end_signal;
    s.interrupts = interrupts;
    interrupts = 0;
    s.stop = stop_requested != 0;
    stop_requested = 0;
    s.resumed = resumed != 0;
    resumed = 0;
    s.resized = resized != 0;
    resized = 0;
    return s;
}

int PendingEndSignal() {
    if (end_signal != 0) return end_signal;
    // Reads the count without resetting it, so the interrupt is still there for
    // TakeTerminalSignals.
    return interrupts > 0 ? SIGINT : 0;
}

void StopForSuspend() {
    // SIGTSTP needs its default action for a moment, as our handler would only note the signal and
    // the process would run on.
    struct sigaction stop_default {}, ours {};
    stop_default.sa_handler = SIG_DFL;
    sigemptyset(&stop_default.sa_mask);
    ::sigaction(SIGTSTP, &stop_default, &ours);
    ::raise(SIGTSTP);
    // Continued: SIGTSTP is ours again.
    ::sigaction(SIGTSTP, &ours, nullptr);
}

void SetCrashRestore(int fd, const termios& modes, int out_fd, const std::string& bytes) {
    // Cleared first and set last, so the handler skips the restore while the fields are half
    // written.
    crash_restore_set = 0;
    crash_fd = fd;
    crash_out_fd = out_fd;
    crash_modes = modes;
    // At most 256 bytes are kept: of 300, the last 44 are left out.
    crash_length = std::min(bytes.size(), sizeof crash_bytes);
    std::memcpy(crash_bytes, bytes.data(), crash_length);
    crash_restore_set = 1;
}

void ClearCrashRestore() { crash_restore_set = 0; }

}  // namespace vx
