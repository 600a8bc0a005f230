// End-to-end test support: valdrix.exe of the Windows build run under
// Wine in a Windows console of its own, through the console driver
// (tools/windows/console_driver): the console's cells, attributes and
// cursor read back, keys written in as the console's key records, the
// command line passed exactly as cmd passes it.
//
// VALDRIX_WINDOWS_BINARY names valdrix.exe, VALDRIX_CONSOLE_DRIVER the
// driver (console_driver.exe of the same build); WINEPREFIX the Wine prefix.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"
#include "pc/cp437.h"
#include "support/child_program.h"
#include "support/session.h"
#include "support/utf8.h"
#include "support/wine.h"

namespace vx::e2e {

inline std::string WindowsBinary() {
    const char* exe = std::getenv("VALDRIX_WINDOWS_BINARY");
    return exe != nullptr ? exe : "";
}
inline std::string ConsoleDriverBinary() {
    const char* exe = std::getenv("VALDRIX_CONSOLE_DRIVER");
    return exe != nullptr ? exe : "";
}

// What is missing for sessions through the console driver; empty when
// nothing is.
inline std::string ConsoleDriverMissing() {
    if (WindowsBinary().empty() || !std::filesystem::exists(WindowsBinary())) {
        return "VALDRIX_WINDOWS_BINARY names no valdrix.exe";
    }
    if (ConsoleDriverBinary().empty() || !std::filesystem::exists(ConsoleDriverBinary())) {
        return "VALDRIX_CONSOLE_DRIVER names no console driver";
    }
    if (!test::HaveWine()) return "wine is not installed";
    return "";
}

// What keeps the console from raising its own event ("c" for Ctrl-C,
// "break" for Ctrl-Break) for the processes in it, found in a console with
// only the driver in it; empty when nothing does. Wine's raises Ctrl-C
// only.
std::string ConsoleEventMissing(const std::string& event);

// A command line as a POSIX shell takes it: the words (quotes and
// backslashes taken away, $'...' with its escapes) and the files named
// for standard input, output and error.
struct ShellCommandLine {
    std::vector<std::string> words;
    std::string input, output, error;
};

inline ShellCommandLine ParseShellCommandLine(const std::string& line) {
    ShellCommandLine parsed;
    std::string* target = nullptr;  // the redirection the next word names
    std::string word;
    bool have_word = false;
    auto end_word = [&] {
        if (!have_word) return;
        if (target != nullptr) {
            *target = word;
            target = nullptr;
        } else {
            parsed.words.push_back(word);
        }
        word.clear();
        have_word = false;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            end_word();
        } else if ((c == '<' || c == '>') && !have_word) {
            target = c == '<' ? &parsed.input : &parsed.output;
        } else if (c == '>' && have_word && (word == "1" || word == "2")) {
            target = word == "2" ? &parsed.error : &parsed.output;
            word.clear();
            have_word = false;
        } else if (c == '\'') {
            const auto close = line.find('\'', i + 1);
            word += line.substr(i + 1, close - i - 1);
            have_word = true;
            i = close;
        } else if (c == '$' && i + 1 < line.size() && line[i + 1] == '\'') {
            for (i += 2; i < line.size() && line[i] != '\''; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    const char e = line[++i];
                    if (e == 'x') {
                        word += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                        i += 2;
                    } else {
                        word += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
                    }
                } else {
                    word += line[i];
                }
            }
            have_word = true;
        } else if (c == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                word += line[i];
            }
            have_word = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            have_word = true;
        } else {
            word += c;
            have_word = true;
        }
    }
    end_word();
    return parsed;
}

// The program's process as Linux sees it: Wine runs each Windows process
// as one, named for its file without ".exe", in the directory the Windows
// process is in. The one of that name in `directory`; 0 when none runs.
inline pid_t WineProcessIn(const std::string& directory, const std::string& name) {
    std::error_code ignored;
    const auto wanted = std::filesystem::canonical(directory, ignored);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) continue;
        if (line.substr(open + 1, close - open - 1) != name || line[close + 2] == 'Z') continue;
        if (std::filesystem::read_symlink(entry.path() / "cwd", ignored) == wanted) {
            return static_cast<pid_t>(std::stol(pid));
        }
    }
    return 0;
}

// The program in a Windows console, through the console driver under Wine.
// The command line is given as the tmux sessions give it, in the shell's
// words; the program gets them joined by single blanks after its name (the
// tail the POSIX build makes of its arguments), and the files named by <,
// > and 2> as its standard handles, as cmd gives them. A command line of
// its own, passed exactly, is `exact_command_line` (what cmd passes on: the
// program's name and the tail, without the redirections, which still come
// from `arguments`).
class ConsoleDriverSession {
public:
    ConsoleDriverSession(const test::ScratchDir& dir, const std::string& arguments, const TmuxOptions& options,
                         const std::optional<std::string>& exact_command_line = std::nullopt)
        : dir_(dir.path()) {
        test::PrepareWinePrefix();
        test::ChildProgram p;
        p.program = "wine";
        p.arguments = {ConsoleDriverBinary()};
        p.directory = dir_;
        driver_ = test::StartChildWithPipes(p, to_driver_, from_driver_);
        if (driver_ <= 0) {
            ADD_FAILURE() << "cannot start the console driver";
            return;
        }
        const ShellCommandLine shell = ParseShellCommandLine(arguments);
        std::string line = "valdrix";
        for (const std::string& word : shell.words) line += " " + word;
        if (exact_command_line) line = *exact_command_line;
        Must("program " + test::WindowsPathOf(WindowsBinary()));
        Must("directory " + test::WindowsPathOf(dir_));
        // Edits a session's end keeps when the directory beside the file
        // is gone go to the home directory: the scratch directory's.
        Must("environment USERPROFILE=" + test::WindowsPathOf(dir_));
        Must("environment HOME=" + test::WindowsPathOf(dir_));
        std::stringstream assignments(options.environment);
        for (std::string assignment; assignments >> assignment;) Must("environment " + assignment);
        const std::pair<const char*, const std::string*> redirects[] = {
            {"input", &shell.input}, {"output", &shell.output}, {"error", &shell.error}};
        for (const auto& [which, file] : redirects) {
            if (file->empty()) continue;
            Must(std::string(which) + " " + (*file == "/dev/null" ? "NUL" : test::WindowsPathOf(dir_ + "/" + *file)));
        }
        Must("size " + std::to_string(options.width) + " " + std::to_string(options.height));
        modes_before_ = Must("modes");
        Must("start " + line);
    }
    ~ConsoleDriverSession() {
        if (driver_ <= 0) return;
        Ask("quit");
        ::close(to_driver_);
        ::close(from_driver_);
        // The driver ends the program and itself; Wine's processes are
        // given a little while, then ended.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (::waitpid(driver_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > give_up) {
                ::kill(driver_, SIGKILL);
                ::waitpid(driver_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ConsoleDriverSession(const ConsoleDriverSession&) = delete;
    ConsoleDriverSession& operator=(const ConsoleDriverSession&) = delete;

    // One command and its answer ("ok ..." or "error ..."); the lines that
    // came before the answer in `lines`.
    std::string Ask(const std::string& command, std::vector<std::string>* lines = nullptr) const {
        const std::string out = command + "\n";
        if (::write(to_driver_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return "error no driver";
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        for (;;) {
            const auto end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (line.rfind("ok", 0) == 0 || line.rfind("error", 0) == 0) return line;
                if (lines) lines->push_back(line);
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "error the driver did not answer " + command;
            pollfd fd{from_driver_, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[65536];
            const ssize_t n = ::read(from_driver_, buffer, sizeof buffer);
            if (n <= 0) return "error the driver ended";
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // A command that must succeed: what follows "ok".
    std::string Must(const std::string& command, std::vector<std::string>* lines = nullptr) const {
        const std::string answer = Ask(command, lines);
        if (answer.rfind("ok", 0) != 0) {
            ADD_FAILURE() << "console driver: " << command << ": " << answer;
            return "";
        }
        return answer.size() > 3 ? answer.substr(3) : "";
    }

    // The window's cells: the characters in UTF-8, the attributes as the
    // ANSI colours a terminal would show them in (the PC's colour order).
    std::vector<std::vector<Cell>> Cells() const {
        std::vector<std::string> lines;
        Must("screen", &lines);
        std::vector<std::vector<Cell>> rows;
        for (const std::string& line : lines) {
            std::stringstream in(line);
            std::string word, number, hex;
            in >> word >> number >> hex;
            std::vector<Cell> row;
            for (std::size_t i = 0; i + 8 <= hex.size(); i += 8) {
                Cell cell;
                const auto unit = static_cast<char32_t>(std::stoul(hex.substr(i, 4), nullptr, 16));
                const unsigned attribute = static_cast<unsigned>(std::stoul(hex.substr(i + 4, 4), nullptr, 16));
                cell.text = unit == 0 ? std::string(" ") : test::Utf8Of(unit);
                cell.foreground = AnsiColour(static_cast<int>(attribute & 15));
                cell.background = AnsiColour(static_cast<int>((attribute >> 4) & 15));
                row.push_back(cell);
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }
    // The window's rows as text, without trailing blanks.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (const auto& cells : Cells()) {
            std::string text;
            for (const Cell& c : cells) text += c.text;
            while (!text.empty() && text.back() == ' ') text.pop_back();
            rows.push_back(text);
        }
        return rows;
    }

    struct CursorState {
        int row = 0, column = 0;
        bool shown = false;
    };
    CursorState Cursor() const {
        std::stringstream in(Must("cursor"));
        CursorState c;
        int shown = 0;
        in >> c.row >> c.column >> shown;
        c.shown = shown != 0;
        return c;
    }

    void Keys(std::initializer_list<std::string> keys) const {
        std::string command = "keys";
        for (const std::string& k : keys) command += " " + k;
        Must(command);
    }
    void Type(const std::string& text) const { Must("type " + text); }
    // The console's own Ctrl-C event, raised from outside the program.
    void Interrupt() const { Must("control c"); }
    void Resize(int columns, int rows) const { Must("size " + std::to_string(columns) + " " + std::to_string(rows)); }
    // The window of `rows` rows at row `top` (0-based) of a screen buffer of
    // `buffer_rows`, as a console keeps the lines that scrolled away.
    void Resize(int columns, int rows, int buffer_rows, int top) const {
        Must("size " + std::to_string(columns) + " " + std::to_string(rows) + " " + std::to_string(buffer_rows) + " " +
             std::to_string(top));
    }
    // The program held (its main thread suspended) and let go again.
    void Hold() const { Must("suspend"); }
    void Release() const { Must("resume"); }

    int Bells() const {
        const std::string n = Must("bells");
        return n.empty() ? -1 : std::stoi(n);
    }

    // The program's exit code once it has ended; nothing while it runs.
    std::optional<int> ExitCode() const {
        const std::string state = Must("exitcode");
        if (state.empty() || state == "running") return std::nullopt;
        return std::stoi(state);
    }
    // The run has ended: its exit code and the console's settings then
    // noted, and "[exit N]" written on the console where the shell would
    // go on; whether it ended with `status`.
    bool WaitForExit(int status, const std::function<bool(const std::function<bool()>&)>& wait_for) {
        if (!ended_) {
            if (!wait_for([&] { return ExitCode().has_value(); })) return false;
            exit_code_ = *ExitCode();
            modes_after_ = Must("modes");
            Must("echo [exit " + std::to_string(exit_code_) + "]");
            ended_ = true;
        }
        return exit_code_ == status;
    }
    std::string ModesBefore() const { return modes_before_; }
    // The colour of written text the console had before the run.
    int AttributeBefore() const {
        const auto at = modes_before_.find("attribute ");
        return at == std::string::npos ? 7 : std::stoi(modes_before_.substr(at + 10, 4), nullptr, 16);
    }
    std::string ModesAfter() const { return modes_after_; }

    pid_t ProgramPid() const { return WineProcessIn(dir_, "valdrix"); }

private:
    std::string dir_;
    pid_t driver_ = -1;
    int to_driver_ = -1;
    int from_driver_ = -1;
    mutable std::string pending_;
    std::string modes_before_;
    std::string modes_after_;
    bool ended_ = false;
    int exit_code_ = -1;
};

// An argument as the C library of a Windows program takes it from its
// command line: quoted when it holds blanks or tabs or is empty, with the
// backslashes before a quote doubled.
inline std::string QuotedArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

struct RunWithoutConsole {
    int status = -1;  // the exit code; -1 when the run did not end
    std::string out, err;
};

// valdrix.exe run in `dir` with no console at all (DETACHED_PROCESS), its
// arguments quoted as cmd is given them, standard input NUL and standard
// output and error caught in files outside `dir`.
inline RunWithoutConsole RunWindowsProgramWithoutConsole(const std::string& dir, const std::vector<std::string>& arguments) {
    test::PrepareWinePrefix();
    test::ScratchDir caught;
    std::string line = "valdrix";
    for (const std::string& a : arguments) line += " " + QuotedArgument(a);
    const std::string script = "program " + test::WindowsPathOf(WindowsBinary()) + "\ndirectory " +
                               test::WindowsPathOf(dir) + "\nno-console\noutput " + test::WindowsPathOf(caught / "out") +
                               "\nerror " + test::WindowsPathOf(caught / "err") + "\nstart " + line +
                               "\nwait-exit 20000\nquit\n";
    test::WriteBytes(caught / "commands", script);
    test::ChildProgram p;
    p.program = "sh";
    p.arguments = {"-c", "wine \"$0\" < \"$1\"", ConsoleDriverBinary(), caught / "commands"};
    p.directory = caught.path();
    p.capture_error = false;
    const std::string answers = test::RunChild(p).out;
    RunWithoutConsole run;
    const auto at = answers.find("ok exited ");
    if (at != std::string::npos) run.status = std::stoi(answers.substr(at + 10));
    run.out = test::ReadBytes(caught / "out");
    run.err = test::ReadBytes(caught / "err");
    return run;
}

inline std::string ConsoleEventMissing(const std::string& event) {
    test::PrepareWinePrefix();
    test::ScratchDir dir;
    test::ChildProgram p;
    p.program = "sh";
    p.arguments = {"-c", "printf 'size 80 25\\ncontrol " + event + "\\nquit\\n' | wine \"$0\"", ConsoleDriverBinary()};
    p.directory = dir.path();
    p.capture_error = false;
    const std::string answers = test::RunChild(p).out;
    std::stringstream lines(answers);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n == 1) return line.rfind("ok", 0) == 0 ? "" : "\"control " + event + "\" answers \"" + line + "\"";
    }
    return "the console driver answered \"" + answers + "\"";
}

}  // namespace vx::e2e
