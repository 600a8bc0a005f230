// The run told to end from outside while a value is being typed: the built
// program runs on a pseudo-terminal, F1 starts the entry of a definition
// (or ESC that of the menu title), some text is typed, then SIGHUP,
// SIGTERM or SIGQUIT arrives, or the terminal goes away. The run must end
// with status 0, the definition file untouched and no temporary file left,
// and the terminal's modes exactly as they were before the program
// started.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/session.h"

namespace vx {
namespace {

using namespace std::chrono_literals;

constexpr const char* kF1 = "\x1bOP";  // xterm's F1: the definition of slot 1
constexpr const char* kEsc = "\x1b";     // the closing routine's title entry
constexpr const char* kPage = "ESC To Save Data";
constexpr const char* kTitlePrompt = "Enter A Menu Title";

// Only stops a hung run from hanging the suite; nothing is timed.
constexpr auto kGiveUp = 60s;

// The printable text of what the program sent, escape sequences left out,
// so that a text drawn in pieces reads as one.
std::string PrintableText(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x1b && i + 1 < bytes.size()) {
            const char kind = bytes[++i];
            if (kind == '[') {
                // CSI: parameters and intermediates, then one final byte.
                while (i + 1 < bytes.size() && !(bytes[i + 1] >= 0x40 && bytes[i + 1] <= 0x7e)) ++i;
                ++i;
            } else if (kind == ']') {
                // OSC: up to BEL or ESC backslash.
                while (i + 1 < bytes.size() && bytes[i + 1] != '\a' && bytes[i + 1] != 0x1b) ++i;
                ++i;
            } else if (kind == '(' || kind == ')' || kind == '#') {
                ++i;
            }
            continue;
        }
        if (b >= 0x20 && b != 0x7f) text.push_back(static_cast<char>(b));
    }
    return text;
}

struct Terminal {
    int master = -1;
    int slave = -1;
    std::string received;

    Terminal() {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) ADD_FAILURE() << "openpty: " << std::strerror(errno);
    }
    ~Terminal() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }

    termios Modes() const {
        termios t{};
        ::tcgetattr(slave, &t);
        return t;
    }

    // Reads what the program sends until its printable text holds `what`;
    // false if the program ended or fell silent for good first.
    bool ReadUntil(const std::string& what) {
        const auto give_up = std::chrono::steady_clock::now() + kGiveUp;
        while (PrintableText(received).find(what) == std::string::npos) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            pollfd fd{master, POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) return false;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    void Send(const std::string& bytes) const {
        if (::write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ADD_FAILURE() << "write";
    }

    // Keeps reading, so that the program never blocks on a full terminal.
    void Drain() {
        char buffer[4096];
        pollfd fd{master, POLLIN, 0};
        while (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
    }
};

bool SameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && ::cfgetispeed(&a) == ::cfgetispeed(&b) &&
           ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

pid_t StartOnTerminal(const Terminal& terminal, const std::string& path) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setsid();
    ::ioctl(terminal.slave, TIOCSCTTY, 0);
    ::dup2(terminal.slave, 0);
    ::dup2(terminal.slave, 1);
    ::dup2(terminal.slave, 2);
    ::close(terminal.master);
    ::close(terminal.slave);
    ::setenv("TERM", "xterm", 1);
    ::unsetenv("TMUX");
    ::execl(VALDRIX_BINARY, "valdrix", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
}

struct SignalCase {
    const char* name;
    const char* start_entry;  // the key that starts the entry typed into
    const char* entry_shown;  // a text that shows the entry has started
    int signal_number;        // 0: the terminal is closed instead
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class EndFromOutside : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndFromOutside, DuringAFieldEditLosesNothingAndRestoresTheTerminal) {
    test::ScratchDir dir;
    const std::string path = dir / "menu.def";
    const std::string original = test::DefinitionFileOf("Signal Title");
    test::WriteBytes(path, original);

    Terminal terminal;
    ASSERT_GE(terminal.master, 0);
    const termios before = terminal.Modes();
    const pid_t pid = StartOnTerminal(terminal, path);
    ASSERT_GT(pid, 0);

    const bool editing = terminal.ReadUntil(kPage);
    if (editing) {
        terminal.Send(GetParam().start_entry);
    }
    // A key typed straight after a lone ESC would read as Alt with it.
    const bool entry = editing && terminal.ReadUntil(GetParam().entry_shown);
    if (entry) terminal.Send("Zqxjv");
    const bool typed = entry && terminal.ReadUntil("Zqxjv");
    const termios during = terminal.Modes();
    const bool hang_up = GetParam().signal_number == 0;
    if (hang_up) {
        // The far end goes away: the terminal hangs up on the program.
        ::close(terminal.master);
        terminal.master = -1;
    } else {
        ::kill(pid, GetParam().signal_number);
    }
    bool ended = false;
    int status = 0;
    {
        const auto give_up = std::chrono::steady_clock::now() + kGiveUp;
        for (;;) {
            if (!hang_up) terminal.Drain();
            const pid_t got = ::waitpid(pid, &status, WNOHANG);
            if (got == pid) {
                ended = true;
                break;
            }
            if (std::chrono::steady_clock::now() > give_up) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            ::usleep(10 * 1000);
        }
    }
    const termios after = terminal.Modes();

    EXPECT_TRUE(editing) << "the editor page never showed: " << PrintableText(terminal.received);
    EXPECT_TRUE(entry) << "the entry never started: " << PrintableText(terminal.received);
    EXPECT_TRUE(typed) << "the typed text never showed: " << PrintableText(terminal.received);
    ASSERT_TRUE(ended) << "the run did not end";
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // A terminal that has gone away has no modes left to restore.
    if (!hang_up) {
        EXPECT_FALSE(SameModes(before, during)) << "the program never set the terminal's modes";
        EXPECT_TRUE(SameModes(before, after)) << "terminal modes not restored";
    }
    EXPECT_EQ(test::ReadBytes(path), original);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a file was left beside it";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndFromOutside,
                         ::testing::Values(SignalCase{"Hangup", kF1, kPage, SIGHUP}, SignalCase{"Terminate", kF1, kPage, SIGTERM},
                                           SignalCase{"Quit", kF1, kPage, SIGQUIT},
                                           SignalCase{"TerminateWhileTheTitleIsTyped", kEsc, kTitlePrompt, SIGTERM},
                                           SignalCase{"TerminalClosed", kF1, kPage, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vx
