#include "terminal/windows_console_platform.h"

#include <windows.h>

#include <algorithm>
#include <csignal>

#include "terminal/windows_console_control.h"
#include "terminal/windows_console_input.h"
#include "terminal/windows_console_modes.h"
#include "terminal/windows_console_output.h"

namespace vx {

namespace {

// A console closed, the user logging off, the machine shutting down, or
// the console's input gone: the run is told to end from outside, as a
// terminating signal tells it on a POSIX system, and the edits not saved
// are kept.
constexpr int kConsoleEnded = SIGTERM;

bool IsBreakKey(const KeyEvent& key) { return key == KeyEvent{0, 0} || key.ch == 3; }

bool IsConsole(HANDLE h) {
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && h != nullptr && ::GetConsoleMode(h, &mode);
}

// The Windows console. Page 0 goes out as the cells that changed whenever
// the program asks for a key and none waits; key records are read from the
// console's input; the control handler's notes are acted on here.
class WindowsConsolePlatform final : public Platform {
public:
    WindowsConsolePlatform(HANDLE in, HANDLE out, bool own_in, bool own_out, bool stdin_is_console,
                           bool stdout_is_console)
        : own_in_(own_in), own_out_(own_out), stdin_is_console_(stdin_is_console), stdout_is_console_(stdout_is_console) {
        modes_.in = in;
        modes_.out = out;
        input_.in = in;
        screen_.out = out;
        // The screen the program finds: blank, light grey on black.
        for (int i = 0; i < kVideoBytes; i += 2) {
            video.bytes[static_cast<std::size_t>(i)] = ' ';
            video.bytes[static_cast<std::size_t>(i) + 1] = 7;
        }
    }
    ~WindowsConsolePlatform() override {
        RestoreConsole();
        ReleaseConsoleControl();
        if (own_in_) ::CloseHandle(modes_.in);
        if (own_out_) ::CloseHandle(modes_.out);
    }
    WindowsConsolePlatform(const WindowsConsolePlatform&) = delete;
    WindowsConsolePlatform& operator=(const WindowsConsolePlatform&) = delete;

    void Open() {
        SaveConsoleModes(modes_);
        const DWORD found = modes_.cursor.dwSize;
        screen_.normal_size = found > 0 && found < 100 ? found : 25;
        input_.wake = CatchConsoleControl();
        EnterProgramModes(modes_);
        MeasureConsole(screen_);
    }

    bool KeyPending() override {
        Service(false);
        Gather();
        return !input_.keys.empty();
    }
    KeyEvent TakeKey() override {
        for (;;) {
            Service(true);
            Gather();
            EndIfLeftAtNotice();
            if (!input_.keys.empty()) {
                const KeyEvent key = input_.keys.front();
                input_.keys.pop_front();
                return key;
            }
            Flush();
            WaitForConsoleInput(input_);
        }
    }
    void WaitForInput() override {
        for (;;) {
            Service(true);
            Gather();
            EndIfLeftAtNotice();
            if (!input_.keys.empty()) return;
            Flush();
            WaitForConsoleInput(input_);
        }
    }
    void DiscardTypeAhead() override { DiscardConsoleInput(input_); }
    void CheckOutsideEnd() override {
        if (!restored_ && ConsoleEndPending()) throw OutsideEnd{kConsoleEnded};
    }
    bool StdinIsConsole() const override { return stdin_is_console_; }
    bool StdoutIsConsole() const override { return stdout_is_console_; }
    void SaveBreakSetting() override { EnterProgramModes(modes_); }
    void RestoreConsole() override {
        if (restored_) return;
        restored_ = true;
        LeaveConsole(screen_, video, cursor[0], modes_.cursor, modes_.text_attribute);
        RestoreConsoleModes(modes_);
        // A console closing waits for this: it may go now.
        if (ConsoleEndPending()) ConsoleEndServed();
    }
    void Flush() override {
        if (restored_) return;
        UpdateConsole(screen_, video, cursor[0]);
    }

protected:
    void RingBell() override {
        ++screen_.bells;
        if (restored_) UpdateBellsOnly();
    }
    void WriteStdout(std::uint8_t ch) override {
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), &ch, 1, &written, nullptr);
    }

private:
    void UpdateBellsOnly() {
        for (; screen_.bells > 0; --screen_.bells) RingConsoleBell();
    }

    // What the control handler noted: Ctrl-C and Ctrl-Break in their place
    // among the keys (under the size notice, its way out); an end from
    // outside where the run may end.
    void Service(bool may_end) {
        const ConsoleControlEvents e = TakeConsoleControl();
        if (screen_.too_small && e.interrupts + e.breaks > 0) {
            left_at_notice_ = true;
        } else {
            for (int i = 0; i < e.interrupts; ++i) input_.keys.push_back({3, 46});
            for (int i = 0; i < e.breaks; ++i) input_.keys.push_back({0, 0});
        }
        if (restored_) return;
        if (may_end && e.ended) throw OutsideEnd{kConsoleEnded};
    }

    // Reads what the console has; a size change measures the window again.
    // While the window is too small, keys that come are dropped with a
    // bell, and a break among them (Ctrl-C) is the notice's way out. Keys
    // read together with a size change are taken by the size they were
    // typed at: those before it by the size until then (and dropped as
    // well when an earlier change among them gave a size too small), those
    // after it by the new one.
    void Gather() {
        const std::size_t before = input_.keys.size();
        GatherConsoleInput(input_);
        if (input_.failed && !restored_) throw OutsideEnd{kConsoleEnded};
        std::size_t split = input_.keys.size();
        bool drop_before = screen_.too_small;
        if (input_.resized) {
            input_.resized = false;
            split = std::max(before, input_.keys_before_resize);
            drop_before = drop_before || input_.small_before_last_resize;
            input_.small_before_last_resize = false;
            if (!restored_) MeasureConsole(screen_);
        }
        // The later keys first: dropping them leaves the earlier in place.
        bool dropped = screen_.too_small && DropKeys(split, input_.keys.size());
        if (drop_before && DropKeys(before, split)) dropped = true;
        if (dropped && !left_at_notice_) Bell();
    }

    // The keys from `first` to `last` dropped, typed while the notice
    // showed; a break among them leaves the run. Whether any was there.
    bool DropKeys(std::size_t first, std::size_t last) {
        if (first >= last) return false;
        const auto begin = input_.keys.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = input_.keys.begin() + static_cast<std::ptrdiff_t>(last);
        if (std::any_of(begin, end, IsBreakKey)) left_at_notice_ = true;
        input_.keys.erase(begin, end);
        return true;
    }

    // Left at the size notice: the run ends as a break would end it, the
    // file untouched, but at once (the screen that would say "*Break*"
    // and wait for a key is not seen).
    void EndIfLeftAtNotice() const {
        if (left_at_notice_ && !restored_) throw OutsideEnd{SIGINT};
    }

    ConsoleModes modes_;
    ConsoleInput input_;
    ConsoleScreen screen_;
    bool own_in_ = false;
    bool own_out_ = false;
    bool stdin_is_console_ = false;
    bool stdout_is_console_ = false;
    bool restored_ = false;
    // Ctrl-C or Ctrl-Break came while the size notice showed.
    bool left_at_notice_ = false;
};

}  // namespace

std::unique_ptr<Platform> OpenConsole(std::string& why) {
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const bool in_console = IsConsole(in);
    const bool out_console = IsConsole(out);
    bool own_in = false;
    bool own_out = false;
    // Standard input or output redirected: the screen and the keys go
    // through the console itself.
    if (!in_console) {
        in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
        own_in = in != INVALID_HANDLE_VALUE;
    }
    if (!out_console) {
        out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
        own_out = out != INVALID_HANDLE_VALUE;
    }
    if (!IsConsole(in) || !IsConsole(out)) {
        if (own_in) ::CloseHandle(in);
        if (own_out) ::CloseHandle(out);
        why = "no console to run on: standard input and output are not a console, and the process has none";
        return nullptr;
    }
    auto console = std::make_unique<WindowsConsolePlatform>(in, out, own_in, own_out, in_console, out_console);
    console->Open();
    return console;
}

}  // namespace vx
