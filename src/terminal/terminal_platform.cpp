#include "terminal/terminal_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "terminal/screen_writer.h"
#include "terminal/shell_position.h"
#include "terminal/terminal_glyphs.h"
#include "terminal/terminal_input.h"
#include "terminal/terminal_session.h"
#include "terminal/terminal_signals.h"
#include "terminal/terminfo.h"

namespace vx {

namespace {

bool IsBreakKey(const KeyEvent& key) { return key == KeyEvent{0, 0} || key == KeyEvent{3, 0}; }

// A terminal name as a message can show it: printable ASCII as it is,
// every other byte as \xNN, and no longer than a line.
std::string VisibleName(std::string_view name) {
    constexpr std::size_t kLongest = 64;
    std::string shown;
    for (std::size_t i = 0; i < name.size() && i < kLongest; ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b == '\\' || b == '"') {
            shown += '\\';
            shown += static_cast<char>(b);
        } else if (b >= 0x20 && b < 0x7F) {
            shown += static_cast<char>(b);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            shown += hex;
        }
    }
    if (name.size() > kLongest) shown += "...";
    return shown;
}

// The real terminal. Page 0 goes out through the screen writer, one write
// an update, whenever the program asks for a key and none waits; keys are
// read from the terminal's descriptor and decoded by the key table of its
// type; signals are noted by their handlers and acted on here, whenever
// the program asks for a key.
class TerminalPlatform final : public Platform {
public:
    TerminalPlatform(int in_fd, int out_fd, int own_fd, bool stdin_is_console, bool stdout_is_console)
        : own_fd_(own_fd), stdin_is_console_(stdin_is_console), stdout_is_console_(stdout_is_console) {
        input_.fd = in_fd;
        session_.in_fd = in_fd;
        session_.out_fd = out_fd;
    }
    ~TerminalPlatform() override;
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    bool Open(const char* terminal_name, std::string& why);
    void CountWrites(std::atomic<long>* count) { session_.write_count = count; }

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
    void RingBell() override;
    void WriteStdout(std::uint8_t ch) override;

private:
    // What the signals asked for since the last look; `may_end` when the
    // program waits for a key, where the run may end or stop.
    void ServiceSignals(bool may_end);
    // Reads and decodes what the terminal sent; owed bells ring. While
    // the terminal is too small, keys that come are dropped with a bell,
    // and a break among them (Ctrl-C) is the notice's way out.
    void Gather();
    void Send();
    void Measure();
    // Waits until a key event waits in the type-ahead, the terminal
    // brought up to date before each wait.
    void AwaitKey();
    void ApplyProgramModes();
    void KeepCrashRestore();
    // The last screen and the way out in one write, then the terminal's
    // own modes: for a stop and for the end of the run.
    void Leave();
    void Suspend();
    void Resume();

    Terminfo terminfo_;
    ScreenWriter writer_;
    TerminalSession session_;
    TerminalInput input_;
    int own_fd_ = -1;  // the controlling terminal, opened here
    bool stdin_is_console_ = false;
    bool stdout_is_console_ = false;
    bool restored_ = false;
    bool stop_pending_ = false;
    bool drawn_ = false;  // something has been sent
    bool open_ = false;
    // Ctrl-C (or an interrupt) came while the size notice showed: the run
    // ends where it next waits for a key, without saving.
    bool left_at_notice_ = false;
};

bool TerminalPlatform::Open(const char* terminal_name, std::string& why) {
    SaveModes(session_);
    CatchTerminalSignals();
    // The entry is loaded once; it serves the screen and the keys.
    if (!terminfo_.Load(terminal_name, session_.out_fd)) {
        why = UnknownTerminalMessage(terminal_name);
        ReleaseTerminalSignals();
        return false;
    }
    if (terminfo_.cup.empty()) {
        why = "the terminal type \"" + VisibleName(terminal_name) + "\" cannot move the cursor";
        ReleaseTerminalSignals();
        return false;
    }
    open_ = true;
    const char* no_color = std::getenv("NO_COLOR");
    const Charset charset = LocaleCharset();
    writer_.Start(terminfo_, charset, no_color != nullptr && *no_color != '\0');
    Measure();

    input_.table = KeyTableOf(TerminalTypeOf(terminal_name));
    AddTerminfoKeys(input_.table, [this](const char* name) { return terminfo_.String(name); });
    if (session_.have_original) AddEraseCharacter(input_.table, session_.original.c_cc[VERASE]);
    if (!charset.utf8) {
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
    if (open_) ReleaseTerminalSignals();
    if (own_fd_ >= 0) ::close(own_fd_);
}

void TerminalPlatform::Measure() {
    const TerminalSize size = MeasureTerminal(session_.out_fd, terminfo_);
    writer_.SetTerminalSize(size.rows, size.columns);
}

void TerminalPlatform::ApplyProgramModes() {
    EnterProgramModes(session_);
    KeepCrashRestore();
}

void TerminalPlatform::KeepCrashRestore() {
    if (!session_.have_original || restored_) return;
    // What a crash puts right: the way out of the screen last sent.
    SetCrashRestore(session_.in_fd, session_.original, session_.out_fd,
                    drawn_ ? writer_.LeaveBytes(video, cursor[0]) : std::string());
}

void TerminalPlatform::Leave() {
    writer_.WriteUpdate(video, cursor[0]);
    writer_.WriteLeave(video, cursor[0]);
    Send();
    ClearCrashRestore();
    RestoreModes(session_);
}

void TerminalPlatform::Send() {
    std::string bytes = writer_.TakeBytes();
    if (bytes.empty()) return;
    SendToTerminal(session_, bytes);
    drawn_ = true;
    KeepCrashRestore();
}

void TerminalPlatform::Gather() {
    const std::size_t before = input_.keys.size();
    GatherInput(input_);
    for (; input_.refused > 0; --input_.refused) Bell();
    if (writer_.TooSmall() && input_.keys.size() > before) {
        // A key cannot act on a screen the user does not see. Ctrl-C is
        // the way out the notice offers.
        const auto first_new = input_.keys.begin() + static_cast<std::ptrdiff_t>(before);
        if (std::any_of(first_new, input_.keys.end(), IsBreakKey)) left_at_notice_ = true;
        input_.keys.erase(first_new, input_.keys.end());
        if (!left_at_notice_) Bell();
    }
}

void TerminalPlatform::ServiceSignals(bool may_end) {
    const TerminalSignals s = TakeTerminalSignals();
    // An interrupt from outside is the break, in its place among the keys;
    // under the size notice, the notice's way out.
    if (writer_.TooSmall() && s.interrupts > 0) left_at_notice_ = true;
    for (int i = 0; i < s.interrupts && !writer_.TooSmall(); ++i) input_.keys.push_back({0, 0});
    stop_pending_ = stop_pending_ || s.stop;
    if (restored_) return;
    if (s.resumed) Resume();
    if (s.resized) {
        // Keys sent before the size changed are taken at the old size.
        Gather();
        Measure();
    }
    if (!may_end) return;
    if (s.end_signal != 0) throw OutsideEnd{s.end_signal};
    if (stop_pending_) Suspend();
}

void TerminalPlatform::Suspend() {
    stop_pending_ = false;
    // The terminal as at the end of the run.
    Leave();
    StopForSuspend();
    // Continued. The continue signal itself is this resumption.
    const TerminalSignals after = TakeTerminalSignals();
    for (int i = 0; i < after.interrupts; ++i) input_.keys.push_back({0, 0});
    ApplyProgramModes();
    Measure();
}

void TerminalPlatform::Resume() {
    // Continued after a stop that did not come through SIGTSTP: whatever
    // ran meanwhile may have changed the terminal's modes and screen.
    ApplyProgramModes();
    writer_.Forget();
    Measure();
}

bool TerminalPlatform::KeyPending() {
    ServiceSignals(false);
    Gather();
    return !input_.keys.empty();
}

void TerminalPlatform::AwaitKey() {
    for (;;) {
        ServiceSignals(true);
        Gather();
        if (input_.hung_up) throw OutsideEnd{SIGHUP};
        // Left at the size notice: the run ends as a break would end it,
        // the file untouched, but at once (the screen that would say
        // "*Break*" and wait for a key is not seen).
        if (left_at_notice_) throw OutsideEnd{SIGINT};
        if (!input_.keys.empty()) return;
        Flush();
        WaitForBytes(input_, SignalWakeFd());
    }
}

KeyEvent TerminalPlatform::TakeKey() {
    AwaitKey();
    const KeyEvent key = input_.keys.front();
    input_.keys.pop_front();
    return key;
}

void TerminalPlatform::WaitForInput() { AwaitKey(); }

void TerminalPlatform::DiscardTypeAhead() { DiscardInput(input_); }

void TerminalPlatform::CheckOutsideEnd() {
    if (restored_) return;
    if (const int signal_number = PendingEndSignal()) throw OutsideEnd{signal_number};
}

void TerminalPlatform::SaveBreakSetting() {
    session_.break_off = true;
    ApplyProgramModes();
}

void TerminalPlatform::RestoreConsole() {
    if (restored_ || !open_) return;
    restored_ = true;
    Leave();
}

void TerminalPlatform::Flush() {
    if (restored_ || !open_) return;
    writer_.WriteUpdate(video, cursor[0]);
    Send();
}

void TerminalPlatform::RingBell() {
    if (open_ && !restored_) {
        // It goes out with the next update, in the same write.
        writer_.OweBell();
        return;
    }
    std::string bell = terminfo_.bel.empty() ? std::string("\a") : terminfo_.bel;
    SendToTerminal(session_, bell);
}

void TerminalPlatform::WriteStdout(std::uint8_t ch) {
    while (::write(1, &ch, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::string UnknownTerminalMessage(std::string_view terminal_name) {
    return "the terminal type \"" + VisibleName(terminal_name) + "\" is not known here (no terminfo entry; set TERM)";
}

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
    auto terminal = std::make_unique<TerminalPlatform>(in_tty ? 0 : own_fd, out_tty ? 1 : own_fd, own_fd, in_tty, out_tty);
    if (!terminal->Open(name, why)) return nullptr;
    return terminal;
}

std::unique_ptr<Platform> OpenTerminalOn(int fd, const char* terminal_name, std::string& why,
                                         std::atomic<long>* write_count) {
    auto terminal = std::make_unique<TerminalPlatform>(fd, fd, -1, true, true);
    terminal->CountWrites(write_count);
    if (!terminal->Open(terminal_name, why)) return nullptr;
    return terminal;
}

}  // namespace vx
