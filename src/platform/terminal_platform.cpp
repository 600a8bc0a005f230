#include "platform/terminal_platform.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/terminal_input.h"
#include "platform/terminal_screen.h"
#include "platform/terminal_signals.h"

namespace vx {

namespace {

// The real terminal. The screen is page 0 drawn through curses; keys are
// read from the terminal's descriptor and decoded by the key table of its
// type; signals are noted by their handlers and acted on here, whenever
// the program asks for a key.
class TerminalPlatform final : public Platform {
public:
    TerminalPlatform(int in_fd, int out_fd, int own_fd) : own_fd_(own_fd) {
        input_.fd = in_fd;
        out_fd_ = out_fd;
        stdin_is_console_ = ::isatty(0) != 0;
        stdout_is_console_ = ::isatty(1) != 0;
        // The screen the program finds: blank, light grey on black.
        for (int i = 0; i < kVideoBytes; i += 2) {
            video.bytes[static_cast<std::size_t>(i)] = ' ';
            video.bytes[static_cast<std::size_t>(i) + 1] = 7;
        }
    }
    ~TerminalPlatform() override;
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    bool Open(const char* terminal_name, std::string& why);

    bool KeyPending() override;
    KeyEvent TakeKey() override;
    void WaitForInput() override;
    void DiscardTypeAhead() override;
    void CheckOutsideEnd() override;
    bool StdinIsConsole() const override { return stdin_is_console_; }
    bool StdoutIsConsole() const override { return stdout_is_console_; }
    void SaveBreakSetting() override;
    void RestoreConsole() override;
    void Flush() override;

protected:
    void RingBell() override { SoundBell(screen_); }
    void WriteStdout(std::uint8_t ch) override;

private:
    // What the signals asked for since the last look; `may_end` when the
    // program waits for a key, where the run may end or stop.
    void ServiceSignals(bool may_end);
    // Reads and decodes what the terminal sent; owed bells ring.
    void Gather();
    void ApplyProgramModes();
    void RestoreModes();
    void Suspend();
    void Resume();

    TerminalScreen screen_;
    TerminalInput input_;
    int out_fd_ = -1;
    int own_fd_ = -1;  // the controlling terminal, opened here
    bool stdin_is_console_ = false;
    bool stdout_is_console_ = false;
    bool break_off_ = false;
    bool restored_ = false;
    bool stop_pending_ = false;
    termios original_modes_{};
    bool have_original_modes_ = false;
};

bool TerminalPlatform::Open(const char* terminal_name, std::string& why) {
    have_original_modes_ = ::tcgetattr(input_.fd, &original_modes_) == 0;
    // Our handlers first: curses then leaves these signals to us.
    CatchTerminalSignals();
    std::FILE* out = out_fd_ == 1 ? stdout : ::fdopen(::dup(out_fd_), "w");
    std::FILE* in = input_.fd == 0 ? stdin : ::fdopen(::dup(input_.fd), "r");
    screen_.out = out;
    screen_.in = in;
    if (out == nullptr || in == nullptr || !OpenScreen(screen_, terminal_name, out, in, why)) {
        if (why.empty()) why = std::string("cannot use the terminal: ") + std::strerror(errno);
        ReleaseTerminalSignals();
        return false;
    }
    input_.table = KeyTableOf(TerminalTypeOf(terminal_name));
    AddTerminfoKeys(input_.table, [](const char* name) { return TerminfoString(name); });
    if (!screen_.utf8) {
        // One byte a character: what each byte stands for in the locale.
        // A locale of plain ASCII (the C locale) tells nothing: the
        // terminal most likely sends UTF-8, as terminals of today do.
        bool any = false;
        for (int b = 128; b < 256; ++b) {
            wchar_t wc = 0;
            const char byte = static_cast<char>(b);
            std::mbstate_t state{};
            const bool known = std::mbrtowc(&wc, &byte, 1, &state) == 1;
            input_.table.high_bytes[static_cast<std::size_t>(b - 128)] = known ? static_cast<char32_t>(wc) : 0;
            any = any || known;
        }
        input_.table.utf8 = !any;
    }
    input_.escape_delay = EscapeDelayFrom(std::getenv("ESCDELAY"));
    ApplyProgramModes();
    return true;
}

TerminalPlatform::~TerminalPlatform() {
    RestoreConsole();
    CloseScreen(screen_);
    if (screen_.out != nullptr && screen_.out != stdout) std::fclose(screen_.out);
    if (screen_.in != nullptr && screen_.in != stdin) std::fclose(screen_.in);
    ReleaseTerminalSignals();
    if (own_fd_ >= 0) ::close(own_fd_);
}

void TerminalPlatform::ApplyProgramModes() {
    if (!have_original_modes_) return;
    // The modes the terminal had, with every byte taken as it comes: no
    // echo, no line editing, Enter as CR, Ctrl-S, Ctrl-Q and Ctrl-V as
    // characters, and, once the break setting is saved, Ctrl-C, Ctrl-\ and
    // Ctrl-Z too. Output as curses wants it: no LF to CR LF.
    termios modes = original_modes_;
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    if (break_off_) modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    ::tcsetattr(input_.fd, TCSADRAIN, &modes);
    // curses puts these modes back after a stop.
    KeepProgramModes(screen_);
    SetCrashRestore(input_.fd, original_modes_, out_fd_, TerminalResetBytes());
}

void TerminalPlatform::RestoreModes() {
    ClearCrashRestore();
    if (have_original_modes_) ::tcsetattr(input_.fd, TCSADRAIN, &original_modes_);
}

void TerminalPlatform::Gather() {
    GatherInput(input_);
    for (; input_.refused > 0; --input_.refused) Bell();
}

void TerminalPlatform::ServiceSignals(bool may_end) {
    const TerminalSignals s = TakeTerminalSignals();
    // An interrupt from outside is the break, in its place among the keys.
    for (int i = 0; i < s.interrupts; ++i) input_.keys.push_back({0, 0});
    stop_pending_ = stop_pending_ || s.stop;
    if (restored_) return;
    if (s.resumed) Resume();
    if (s.resized) ResizeScreen(screen_);
    if (!may_end) return;
    if (s.end_signal != 0) throw OutsideEnd{s.end_signal};
    if (stop_pending_) Suspend();
}

void TerminalPlatform::Suspend() {
    stop_pending_ = false;
    Flush();
    LeaveScreen(screen_, video, cursor[0]);
    RestoreModes();
    StopForSuspend();
    // Continued. The continue signal itself is this resumption.
    const TerminalSignals after = TakeTerminalSignals();
    for (int i = 0; i < after.interrupts; ++i) input_.keys.push_back({0, 0});
    ReenterScreen(screen_);
    ApplyProgramModes();
}

void TerminalPlatform::Resume() {
    // Continued after a stop that did not come through SIGTSTP: whatever
    // ran meanwhile may have changed the terminal's modes and screen.
    LeaveScreen(screen_, video, cursor[0]);
    ReenterScreen(screen_);
    ApplyProgramModes();
}

bool TerminalPlatform::KeyPending() {
    ServiceSignals(false);
    Gather();
    return !input_.keys.empty();
}

KeyEvent TerminalPlatform::TakeKey() {
    for (;;) {
        ServiceSignals(true);
        Gather();
        if (input_.hung_up) throw OutsideEnd{SIGHUP};
        if (!input_.keys.empty()) {
            const KeyEvent key = input_.keys.front();
            input_.keys.pop_front();
            return key;
        }
        Flush();
        WaitForBytes(input_, SignalWakeFd());
    }
}

void TerminalPlatform::WaitForInput() {
    for (;;) {
        ServiceSignals(true);
        Gather();
        if (input_.hung_up) throw OutsideEnd{SIGHUP};
        if (!input_.keys.empty()) return;
        Flush();
        WaitForBytes(input_, SignalWakeFd());
    }
}

void TerminalPlatform::DiscardTypeAhead() { DiscardInput(input_); }

void TerminalPlatform::CheckOutsideEnd() {
    if (restored_) return;
    if (const int signal_number = PendingEndSignal()) throw OutsideEnd{signal_number};
}

void TerminalPlatform::SaveBreakSetting() {
    break_off_ = true;
    ApplyProgramModes();
}

void TerminalPlatform::RestoreConsole() {
    if (restored_) return;
    restored_ = true;
    ShowPage(screen_, video, cursor[0]);
    LeaveScreen(screen_, video, cursor[0]);
    RestoreModes();
}

void TerminalPlatform::Flush() {
    if (!restored_) ShowPage(screen_, video, cursor[0]);
}

void TerminalPlatform::WriteStdout(std::uint8_t ch) {
    while (::write(1, &ch, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::unique_ptr<Platform> OpenTerminal(std::string& why) {
    const bool in_tty = ::isatty(0) != 0;
    const bool out_tty = ::isatty(1) != 0;
    int own_fd = -1;
    if (!in_tty || !out_tty) {
        // Standard input or output is redirected: the screen and the keys
        // go through the controlling terminal.
        own_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (own_fd < 0) {
            why = std::string("no terminal to run on: ") +
                  (in_tty || out_tty ? "" : "standard input and output are not terminals, and ") +
                  "there is no controlling terminal (/dev/tty: " + std::strerror(errno) + ")";
            return nullptr;
        }
    }
    const char* name = std::getenv("TERM");
    if (name == nullptr || *name == '\0') {
        if (own_fd >= 0) ::close(own_fd);
        why = "TERM is not set, so the type of the terminal is not known";
        return nullptr;
    }
    auto terminal = std::make_unique<TerminalPlatform>(in_tty ? 0 : own_fd, out_tty ? 1 : own_fd, own_fd);
    if (!terminal->Open(name, why)) return nullptr;
    return terminal;
}

}  // namespace vx
