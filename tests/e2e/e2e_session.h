// End-to-end test support: one face for the built program run where a
// user meets it. Two backends: the POSIX build in a real terminal emulator
// (tmux, TmuxSession), and valdrix.exe of the Windows build in a Windows
// console under Wine (the console driver, ConsoleDriverSession), chosen by
// VALDRIX_E2E_BACKEND ("windows-console" for the second). The suite's
// tests are written once against this face and run on both.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/console_driver_session.h"
#include "e2e/tmux_session.h"

namespace vx::e2e {

inline bool OnWindowsConsole() {
    const char* backend = std::getenv("VALDRIX_E2E_BACKEND");
    return backend != nullptr && std::string(backend) == "windows-console";
}

// What the program calls the window it runs in (its size notice, its
// message when it has none).
inline std::string WindowName() { return OnWindowsConsole() ? "console" : "terminal"; }

// What the chosen backend lacks on this machine; empty when nothing.
inline std::string BackendMissing() {
    if (OnWindowsConsole()) return ConsoleDriverMissing();
    return HaveTmux() ? "" : "tmux is not installed";
}

// Skips a test when the backend cannot run here.
#define VX_SKIP_WITHOUT_BACKEND()                                                   \
    if (const std::string why_missing = ::vx::e2e::BackendMissing(); !why_missing.empty()) \
    GTEST_SKIP() << why_missing

// Skips a test of what only a POSIX system has (signals, job control, the
// terminal's modes, terminal types and their descriptions) in the Windows
// console, with the reason.
#define VX_SKIP_ON_WINDOWS_CONSOLE(why) \
    if (::vx::e2e::OnWindowsConsole()) GTEST_SKIP() << "not on the Windows console: " << why

// The program in a session of the chosen backend.
class E2eSession : public ScreenLooks<E2eSession> {
public:
    E2eSession(const test::ScratchDir& dir, const std::string& arguments, const TmuxOptions& options = {}) {
        if (OnWindowsConsole()) {
            console_ = std::make_unique<ConsoleDriverSession>(dir, arguments, options);
        } else {
            tmux_ = std::make_unique<TmuxSession>(dir, arguments, options);
        }
        dir_ = dir.path();
    }
    // The Windows console given a command line of its own, passed exactly
    // (its tail is what the program reads); the terminal the shell's words.
    E2eSession(const test::ScratchDir& dir, const std::string& shell_arguments, const std::string& windows_command_line,
               const TmuxOptions& options = {}) {
        if (OnWindowsConsole()) {
            console_ = std::make_unique<ConsoleDriverSession>(dir, shell_arguments, options, windows_command_line);
        } else {
            tmux_ = std::make_unique<TmuxSession>(dir, shell_arguments, options);
        }
        dir_ = dir.path();
    }
    E2eSession(const E2eSession&) = delete;
    E2eSession& operator=(const E2eSession&) = delete;

    // In a terminal (tmux), not the Windows console.
    bool InTerminal() const { return tmux_ != nullptr; }

    std::vector<std::string> Rows() const { return tmux_ ? tmux_->Rows() : console_->Rows(); }
    std::string Screen() const {
        if (tmux_) return tmux_->Screen();
        std::string screen;
        for (const std::string& row : Rows()) screen += row + "\n";
        return screen;
    }
    std::vector<std::vector<Cell>> Cells() const { return tmux_ ? tmux_->Cells() : console_->Cells(); }

    // The cursor: 1-based row and column, and whether it shows.
    int CursorRow() const { return tmux_ ? tmux_->CursorRow() : console_->Cursor().row; }
    int CursorColumn() const { return tmux_ ? tmux_->CursorColumn() : console_->Cursor().column; }
    bool CursorShown() const { return tmux_ ? tmux_->CursorShown() : console_->Cursor().shown; }

    // Keys by tmux's names (F1, S-F1, M-x, C-c, Home, NPage, ...): the
    // terminal's bytes for them, or the console's key records.
    void Keys(std::initializer_list<std::string> keys) const {
        if (tmux_) {
            tmux_->Keys(keys);
        } else {
            console_->Keys(keys);
        }
    }
    void Type(const std::string& text) const {
        if (tmux_) {
            tmux_->Type(text);
        } else {
            console_->Type(text);
        }
    }
    // An interrupt from outside the program: SIGINT, or the console's
    // Ctrl-C event.
    void Interrupt() const {
        if (tmux_) {
            const pid_t pid = tmux_->ProgramPid();
            if (pid > 0) ::kill(pid, SIGINT);
        } else {
            console_->Interrupt();
        }
    }
    // The terminal window or the console window made this size.
    void Resize(int columns, int rows) const {
        if (tmux_) {
            tmux_->Tmux({"resize-window", "-t", "s", "-x", std::to_string(columns), "-y", std::to_string(rows)});
        } else {
            console_->Resize(columns, rows);
        }
    }

    // The program held where it is, as a program busy elsewhere, and let go:
    // what comes meanwhile (keys, size changes) waits for it. SIGSTOP and
    // SIGCONT, or the program's main thread suspended and resumed.
    void Hold() const {
        if (tmux_) {
            const pid_t pid = tmux_->ProgramPid();
            if (pid > 0) ::kill(pid, SIGSTOP);
            WaitFor([&] { return ProcessState(pid) == 'T'; });
        } else {
            console_->Hold();
        }
    }
    void Release() const {
        if (tmux_) {
            const pid_t pid = tmux_->ProgramPid();
            if (pid > 0) ::kill(pid, SIGCONT);
        } else {
            console_->Release();
        }
    }

    // The screen has stopped changing: two looks a moment apart agree.
    bool WaitForStill() const {
        if (tmux_) return tmux_->WaitForStill();
        return WaitFor([&] {
            const auto before = Cells();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            return SameCells(Cells(), before);
        });
    }
    // The run has ended with `status` and the shell gone on ("[exit N]"
    // on the line where it does).
    bool WaitForExit(int status = 0) const {
        if (tmux_) return tmux_->WaitForExit(status);
        return console_->WaitForExit(status, [&](const std::function<bool()>& ready) { return WaitFor(ready); });
    }

    // The terminal's modes (stty -g) or the console's settings before the
    // run and after it.
    std::string ModesBefore() const { return tmux_ ? tmux_->File("stty.before") : console_->ModesBefore(); }
    std::string ModesAfter() const { return tmux_ ? tmux_->File("stty.after") : console_->ModesAfter(); }

    // The running program's process (the Wine process that runs it in the
    // Windows console); 0 when there is none.
    pid_t ProgramPid() const {
        if (tmux_) return tmux_->ProgramPid();
        pid_t found = 0;
        WaitFor([&] { return (found = console_->ProgramPid()) > 0; });
        return found;
    }

    // A cell in the colours the shell writes in after the run: the
    // terminal's default background, not reversed; the console's own
    // colours, as the run found them.
    bool InShellsColours(const Cell& cell) const {
        if (tmux_) return cell.background == -1 && !cell.reverse;
        const int attribute = console_->AttributeBefore();
        return cell.foreground == AnsiColour(attribute & 15) && cell.background == AnsiColour((attribute >> 4) & 15);
    }

    int Bells() const { return tmux_ ? tmux_->Bells() : console_->Bells(); }

    std::string File(const std::string& name) const { return test::ReadBytes(dir_ + "/" + name); }

    // Text as the program writes it to a file through its system's C
    // library: lines end in CR LF on Windows.
    std::string Lines(const std::string& text) const {
        if (tmux_) return text;
        std::string out;
        for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    }

    // What only the terminal has: tmux itself and what it knows.
    TmuxSession& Terminal() const {
        if (!tmux_) throw std::logic_error("the Windows console has no terminal: skip the test there");
        return *tmux_;
    }
    // What only the Windows console has: the driver and what it knows.
    ConsoleDriverSession& Console() const {
        if (!console_) throw std::logic_error("a terminal is not the Windows console: skip the test there");
        return *console_;
    }
    std::string Tmux(std::vector<std::string> args, int* status = nullptr) const { return Terminal().Tmux(std::move(args), status); }
    std::string Format(const std::string& format) const { return Terminal().Format(format); }
    std::string PaneTty() const { return Terminal().PaneTty(); }
    void Bytes(const std::string& bytes) const { Terminal().Bytes(bytes); }

private:
    static bool SameCells(const std::vector<std::vector<Cell>>& a, const std::vector<std::vector<Cell>>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t r = 0; r < a.size(); ++r) {
            if (a[r].size() != b[r].size()) return false;
            for (std::size_t c = 0; c < a[r].size(); ++c) {
                const Cell& x = a[r][c];
                const Cell& y = b[r][c];
                if (x.text != y.text || x.foreground != y.foreground || x.background != y.background) return false;
            }
        }
        return true;
    }

    std::unique_ptr<TmuxSession> tmux_;
    std::unique_ptr<ConsoleDriverSession> console_;
    std::string dir_;
};

}  // namespace vx::e2e
