// End-to-end test support: the built program run in a real terminal
// emulator, tmux, on a private server, with its screen, colours, cursor and
// bells read back and keys sent in as the terminal sends them.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_program.h"
#include "support/session.h"

namespace vx::e2e {

// Generous: a loaded two-core CI machine may take its time to start a
// server or to draw; a test that passes never waits this long.
constexpr std::chrono::seconds kDeadline{20};

// The frame's top and bottom rows of the two key pages, as the terminal
// shows them in UTF-8.
inline std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}
inline const std::string kTitleRow =
    "╔" + Repeat("═", 15) + "[ Valdrix v1.0 Sysop Definable Menu Utility ]" + Repeat("═", 18) + "╗";
inline const std::string kBottomRow =
    "╚" + Repeat("═", 17) + "[ ESC To Save Data Or SHIFT F1 For Help ]" + Repeat("═", 20) + "╝";

// Runs a program (tmux, stty) to its end; what it wrote to standard
// output, and in `status` how it ended, as waitpid gives it.
inline std::string RunProgram(const std::vector<std::string>& argv, int* status = nullptr) {
    test::ChildProgram p;
    p.program = argv.at(0);
    p.arguments.assign(argv.begin() + 1, argv.end());
    p.capture_error = false;
    test::ChildOutcome outcome = test::RunChild(p);
    if (status) *status = outcome.wait_status;
    return std::move(outcome.out);
}

inline bool HaveTmux() {
    int status = 0;
    RunProgram({"tmux", "-V"}, &status);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One cell of the terminal as tmux holds it.
struct Cell {
    std::string text;     // the character, UTF-8
    int foreground = -1;  // -1: the terminal's default colour
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

// The rows of `capture-pane -e`: characters with the renditions its SGR
// sequences give them (which run on from one line to the next).
inline std::vector<std::vector<Cell>> ParseEscapedCapture(const std::string& capture) {
    std::vector<std::vector<Cell>> rows(1);
    Cell state;
    for (std::size_t i = 0; i < capture.size();) {
        const unsigned char c = static_cast<unsigned char>(capture[i]);
        if (c == '\n') {
            rows.emplace_back();
            ++i;
            continue;
        }
        if (c == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < capture.size() && ((capture[j] >= '0' && capture[j] <= '9') || capture[j] == ';')) ++j;
            const std::string params = capture.substr(i + 2, j - i - 2);
            if (j < capture.size() && capture[j] == 'm') {
                std::vector<int> p;
                std::stringstream in(params);
                std::string item;
                while (std::getline(in, item, ';')) p.push_back(item.empty() ? 0 : std::stoi(item));
                if (p.empty()) p.push_back(0);
                for (std::size_t k = 0; k < p.size(); ++k) {
                    const int v = p[k];
                    if (v == 0) state = Cell{};
                    else if (v == 1) state.bold = true;
                    else if (v == 5) state.blink = true;
                    else if (v == 7) state.reverse = true;
                    else if (v == 22) state.bold = false;
                    else if (v == 25) state.blink = false;
                    else if (v == 27) state.reverse = false;
                    else if (v >= 30 && v <= 37) state.foreground = v - 30;
                    else if (v == 39) state.foreground = -1;
                    else if (v >= 40 && v <= 47) state.background = v - 40;
                    else if (v == 49) state.background = -1;
                    else if (v >= 90 && v <= 97) state.foreground = v - 90 + 8;
                    else if (v >= 100 && v <= 107) state.background = v - 100 + 8;
                    else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
                        (v == 38 ? state.foreground : state.background) = p[k + 2];
                        k += 2;
                    }
                }
            }
            i = j + 1;
            continue;
        }
        std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        Cell cell = state;
        cell.text = capture.substr(i, length);
        rows.back().push_back(cell);
        i += length;
    }
    return rows;
}

// The rows of the terminal the tests run in: 25, or what VALDRIX_E2E_ROWS
// says (24: the size most terminals open at).
inline int TerminalRows() {
    const char* rows = std::getenv("VALDRIX_E2E_ROWS");
    return rows != nullptr && std::string(rows) == "24" ? 24 : 25;
}

// Skips a test that is about row 25 where the terminal has no row 25.
#define VX_SKIP_WITHOUT_ROW_25()                                                        \
    if (::vx::e2e::TerminalRows() < 25) GTEST_SKIP() << "about row 25, which a terminal of 24 rows does not show"

struct TmuxOptions {
    std::string term = "tmux-256color";
    std::string lang = "C.UTF-8";
    int width = 80;
    int height = TerminalRows();
    std::string environment;  // more shell assignments, exported
    // Run as a job of a shell with job control, which brings it back to
    // the foreground (as `fg` does) each time it stops and a file "go"
    // appears.
    bool job_control = false;
};

// The built program running as a child of the process `parent` (a process
// id as text), not yet reaped; 0 when there is none.
inline pid_t ProgramChildOf(const std::string& parent) {
    if (parent.empty()) return 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos || line.find("(valdrix)") == std::string::npos) continue;
        std::stringstream rest(line.substr(close + 2));
        std::string state, parent_pid;
        rest >> state >> parent_pid;
        if (parent_pid == parent && state != "Z") return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}

// What the tests read of a session's screen, for a session that shows it
// as Rows(), Screen() and Cells(): a row, a cell, and the waits, each of
// which looks again every 20 ms until what it waits for holds, or
// kDeadline has passed, and says whether it came.
template <typename Session>
class ScreenLooks {
public:
    std::string Row(int row) const {  // 1-based
        const auto rows = Shown().Rows();
        return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row - 1)] : std::string();
    }
    // A cell, row and column 1-based.
    Cell CellAt(int row, int column) const {
        const auto cells = Shown().Cells();
        if (row < 1 || row > static_cast<int>(cells.size())) return {};
        const auto& r = cells[static_cast<std::size_t>(row - 1)];
        if (column < 1 || column > static_cast<int>(r.size())) return {};
        return r[static_cast<std::size_t>(column - 1)];
    }

    bool WaitFor(const std::function<bool()>& ready) const {
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < until) {
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ready();
    }
    bool WaitForText(const std::string& text) const {
        return WaitFor([&] { return Shown().Screen().find(text) != std::string::npos; });
    }
    bool WaitForRow(int row, const std::string& text) const {
        return WaitFor([&] { return Row(row).find(text) != std::string::npos; });
    }

private:
    const Session& Shown() const { return static_cast<const Session&>(*this); }
};

// The program run in a tmux pane by a small shell script that records the
// terminal's modes before and after it and reports its exit status as
// "[exit N]" on the line where the shell goes on.
class TmuxSession : public ScreenLooks<TmuxSession> {
public:
    TmuxSession(const test::ScratchDir& dir, const std::string& arguments, const TmuxOptions& options = {})
        : dir_(dir.path()) {
        // What an earlier session in the same directory left.
        for (const char* name : {"bells", "stty.before", "stty.after"}) std::filesystem::remove(dir / name);
        static std::atomic<int> count{0};
        socket_ = "valdrix-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
        const std::string conf = dir / "tmux.conf";
        std::ofstream(conf) << "set -g default-terminal tmux-256color\n"
                               "set -g default-shell /bin/bash\n"
                               "set -g status off\n"
                               // Should the test die without a word, the
                               // server does not outlive it by long: its
                               // own timer ends it, no process waiting
                               // beside it that would outlive the test.
                               "run-shell -b -d 300 -C kill-server\n"
                               "set -g history-limit 100\n"
                               "set -g monitor-bell on\n"
                               "set -g bell-action any\n"
                               "set -g visual-bell off\n"
                               "set -sg escape-time 0\n"
                               "set-hook -g alert-bell 'run-shell \"echo >> "
                            << dir_ << "/bells\"'\n";
        // HOME is the scratch directory: edits a session's end keeps when
        // the directory beside the file is gone never reach the real one.
        const std::string setup = "cd '" + dir_ + "' && unset NO_COLOR ESCDELAY TMUX LC_ALL LC_CTYPE && export HOME='" +
                                  dir_ + "' TERM='" + options.term + "' LANG='" + options.lang + "' " + options.environment +
                                  " && ulimit -c 0 && stty -g > stty.before; ";
        const std::string run = "'" + std::string(VALDRIX_BINARY) + "' " + arguments + "; st=$?; ";
        const std::string resume = options.job_control
                                       ? "while [ $st -gt 128 ] && [ -n \"$(jobs -p)\" ]; do "
                                         "while [ ! -e go ]; do sleep 0.02; done; rm -f go; fg > /dev/null; st=$?; done; "
                                       : "";
        const std::string script = (options.job_control ? "set -m; " : "") + setup + run + resume +
                                   "echo \"[exit $st]\"; stty -g > stty.after; exec sleep 3600";
        Tmux({"-f", conf, "new-session", "-d", "-s", "s", "-x", std::to_string(options.width), "-y",
              std::to_string(options.height), script});
    }
    ~TmuxSession() {
        const std::string socket_path = Format("#{socket_path}");
        const pid_t program = RunningProgram();
        const pid_t shell = PidOf("#{pane_pid}");
        const pid_t server = PidOf("#{pid}");
        Tmux({"kill-server"});
        // The program hung up on ends after it: what it still writes (the
        // edits it keeps) lands before the scratch directory goes. The
        // pane's shell and the server end too: nothing of the session
        // outlives it.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (const pid_t pid : {program, shell, server}) {
            while (pid > 0 && ProcessAlive(pid) && std::chrono::steady_clock::now() < give_up) ::usleep(10 * 1000);
        }
        if (!socket_path.empty()) std::filesystem::remove(socket_path);
    }
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    std::string Tmux(std::vector<std::string> args, int* status = nullptr) const {
        args.insert(args.begin(), {"tmux", "-u", "-L", socket_});
        return RunProgram(args, status);
    }

    // The pane's rows as text, without trailing blanks.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        std::stringstream in(Tmux({"capture-pane", "-p", "-t", "s"}));
        std::string line;
        while (std::getline(in, line)) rows.push_back(line);
        return rows;
    }
    std::string Screen() const { return Tmux({"capture-pane", "-p", "-t", "s"}); }
    std::vector<std::vector<Cell>> Cells() const {
        return ParseEscapedCapture(Tmux({"capture-pane", "-e", "-N", "-p", "-t", "s"}));
    }

    std::string Format(const std::string& format) const {
        std::string value = Tmux({"display-message", "-p", "-t", "s", format});
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }
    // The terminal cursor: 1-based row and column, and whether it shows.
    int CursorRow() const { return std::stoi(Format("#{cursor_y}")) + 1; }
    int CursorColumn() const { return std::stoi(Format("#{cursor_x}")) + 1; }
    bool CursorShown() const { return Format("#{cursor_flag}") == "1"; }
    std::string PaneTty() const { return Format("#{pane_tty}"); }

    void Keys(std::initializer_list<std::string> keys) const {
        std::vector<std::string> args{"send-keys", "-t", "s"};
        args.insert(args.end(), keys.begin(), keys.end());
        Tmux(args);
    }
    void Type(const std::string& text) const { Tmux({"send-keys", "-t", "s", "-l", text}); }
    // Bytes exactly as given, as a terminal of another type would send them.
    void Bytes(const std::string& bytes) const {
        std::vector<std::string> args{"send-keys", "-t", "s", "-H"};
        for (unsigned char b : bytes) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", b);
            args.push_back(hex);
        }
        Tmux(args);
    }

    // The screen has stopped changing: two looks a moment apart agree.
    bool WaitForStill() const {
        return WaitFor([&] {
            const std::string before = Tmux({"capture-pane", "-e", "-N", "-p", "-t", "s"});
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            return Tmux({"capture-pane", "-e", "-N", "-p", "-t", "s"}) == before;
        });
    }
    // The run has ended and the shell gone on.
    bool WaitForExit(int status = 0) const {
        return WaitForText("[exit " + std::to_string(status) + "]") &&
               WaitFor([&] { return !File("stty.after").empty(); });
    }

    // The process id of the running program; 0 when there is none.
    pid_t ProgramPid() const {
        pid_t found = 0;
        WaitFor([&] { return (found = RunningProgram()) > 0; });
        return found;
    }

    int Bells() const {
        std::ifstream in(dir_ + "/bells");
        int n = 0;
        std::string line;
        while (std::getline(in, line)) ++n;
        return n;
    }

    std::string File(const std::string& name) const { return test::ReadBytes(dir_ + "/" + name); }

private:
    // The program running in the pane (a child of its shell), or 0.
    pid_t RunningProgram() const { return ProgramChildOf(Format("#{pane_pid}")); }
    // A process id the server tells by a format; 0 when it tells none.
    pid_t PidOf(const std::string& format) const {
        const std::string pid = Format(format);
        return !pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos ? static_cast<pid_t>(std::stol(pid)) : 0;
    }

    static bool ProcessAlive(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return false;
        const auto close = line.rfind(')');
        return close != std::string::npos && line.compare(close + 2, 1, "Z") != 0;
    }

    std::string dir_;
    std::string socket_;
};

// CPU time a process has used, in clock ticks.
inline long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::stringstream rest(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

inline char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

}  // namespace vx::e2e
