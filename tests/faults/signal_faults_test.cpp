// The run told to end from outside while a value is being typed: the built
// program runs on a pseudo-terminal as an unprivileged user, F1 starts the
// entry of a definition (or ESC that of the menu title), some text is
// typed, then SIGHUP, SIGTERM, SIGQUIT or SIGINT arrives, Ctrl-C is typed,
// or the terminal goes away. The run must end with status 0, the
// definition file untouched and the terminal's modes exactly as they were
// before the program started. An edit made before (F1, a text, Enter) is
// kept in NAME.save after a hangup or a termination, with a line on
// standard error once the terminal is back; a quit or a break keeps
// nothing, and nothing else is ever left beside the file.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "file/kept_edits.h"
#include "support/child_run.h"
#include "support/child_program.h"
#include "support/session.h"

namespace vx {
namespace {

using namespace std::chrono_literals;

constexpr const char* kF1 = "\x1bOP";  // xterm's F1: the definition of slot 1
constexpr const char* kF2 = "\x1bOQ";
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

using test::kNobody;
using test::kNoGroup;

// The user the program runs as: nobody when the tests run as the superuser.
bool DropsToNobody() { return ::geteuid() == 0; }

// The program as nobody can run it: a copy in a directory of its own, since
// the build may lie where nobody cannot go (under /root, say).
const std::string& Program() {
    static const std::string* const program = [] {
        if (!DropsToNobody()) return new std::string(VALDRIX_BINARY);
        static test::ScratchDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const std::string copy = dir / "valdrix";
        std::filesystem::copy_file(VALDRIX_BINARY, copy);
        ::chmod(copy.c_str(), 0755);
        return new std::string(copy);
    }();
    return *program;
}

pid_t StartOnTerminal(const Terminal& terminal, const std::string& path, const std::string& home) {
    test::ChildProgram p;
    p.program = Program();
    p.name = "valdrix";
    p.arguments = {path};
    p.own_session = true;
    p.terminal = terminal.slave;
    p.close_in_child = {terminal.master};
    p.set_environment = {{"TERM", "xterm"}, {"HOME", home}};
    p.unset_environment = {"TMUX"};
    p.in_child = [] { return !DropsToNobody() || test::BecomeNobody(); };
    return test::StartChild(p);
}

// A scratch directory the program's user owns.
void GiveToTheUser(const std::string& dir) {
    if (DropsToNobody() && ::chown(dir.c_str(), kNobody, kNoGroup) != 0) ADD_FAILURE() << "chown " << dir;
}

// Waits for the program to end (killing it when it does not); the exit
// status, or -1.
int WaitForEnd(Terminal& terminal, pid_t pid, bool drain) {
    const auto give_up = std::chrono::steady_clock::now() + kGiveUp;
    int status = 0;
    for (;;) {
        if (drain) terminal.Drain();
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        if (std::chrono::steady_clock::now() > give_up) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        ::usleep(10 * 1000);
    }
    if (drain) terminal.Drain();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

enum class End { Signal, TerminalClosed, CtrlC };

struct SignalCase {
    const char* name;
    const char* start_entry;  // the key that starts the entry typed into
    const char* entry_shown;  // a text that shows the entry has started
    End end;
    int signal_number;        // with End::Signal
    bool edit_first;          // F1, a text and Enter come first (the entry is then F2's)
    bool kept;                // the edit is kept in NAME.save
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class EndFromOutside : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndFromOutside, DuringAFieldEditLosesNothingAndRestoresTheTerminal) {
    const SignalCase& c = GetParam();
    test::ScratchDir dir;
    test::ScratchDir home;
    GiveToTheUser(dir.path());
    GiveToTheUser(home.path());
    const std::string path = dir / "menu.def";
    const std::string original = test::DefinitionFileOf("Signal Title");
    test::WriteBytes(path, original);
    GiveToTheUser(path);

    Terminal terminal;
    ASSERT_GE(terminal.master, 0);
    const termios before = terminal.Modes();
    const pid_t pid = StartOnTerminal(terminal, path, home.path());
    ASSERT_GT(pid, 0);

    const bool editing = terminal.ReadUntil(kPage);
    // The edit is made once F2's entry shows the text typed into it.
    if (editing && c.edit_first) terminal.Send(std::string(kF1) + "Kept1\r");
    if (editing) terminal.Send(c.edit_first ? kF2 : c.start_entry);
    // A key typed straight after a lone ESC would read as Alt with it.
    const bool entry = editing && terminal.ReadUntil(c.entry_shown);
    if (entry) terminal.Send("Zqxjv");
    const bool typed = entry && terminal.ReadUntil("Zqxjv");
    const termios during = terminal.Modes();
    switch (c.end) {
    case End::TerminalClosed:
        // The far end goes away: the terminal hangs up on the program.
        ::close(terminal.master);
        terminal.master = -1;
        break;
    case End::CtrlC:
        terminal.Send("\x03");
        break;
    case End::Signal:
        ::kill(pid, c.signal_number);
        break;
    }
    // A break ends the line entry; the report then waits for a key.
    const bool breaks = c.end == End::CtrlC || c.signal_number == SIGINT;
    if (breaks && terminal.ReadUntil("Hit any key to return to system")) terminal.Send("k");
    const bool hang_up = c.end == End::TerminalClosed;
    const int status = WaitForEnd(terminal, pid, !hang_up);
    const termios after = terminal.Modes();

    EXPECT_TRUE(editing) << "the editor page never showed: " << PrintableText(terminal.received);
    EXPECT_TRUE(entry) << "the entry never started: " << PrintableText(terminal.received);
    EXPECT_TRUE(typed) << "the typed text never showed: " << PrintableText(terminal.received);
    ASSERT_NE(status, 126) << "could not become an unprivileged user";
    ASSERT_NE(status, -1) << "the run did not end";
    EXPECT_EQ(status, 0) << "status (1000 + a signal: ended by that signal)";
    // A terminal that has gone away has no modes left to restore.
    if (!hang_up) {
        EXPECT_FALSE(SameModes(before, during)) << "the program never set the terminal's modes";
        EXPECT_TRUE(SameModes(before, after)) << "terminal modes not restored";
    }
    EXPECT_EQ(test::ReadBytes(path), original);
    std::set<std::string> expected = {"menu.def"};
    if (c.kept) expected.insert("menu.def.save");
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) found.insert(entry.path().filename());
    EXPECT_EQ(found, expected) << "beside the file";
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
    const std::string notice = KeptEditsNotice(path + ".save");
    if (c.kept) {
        std::string kept = original;
        kept.replace(kept.find("Def 1"), 5, "Kept1");
        EXPECT_EQ(test::ReadBytes(path + ".save"), kept);
        struct stat st {};
        ASSERT_EQ(::stat((path + ".save").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, DropsToNobody() ? kNobody : ::geteuid());
        EXPECT_EQ(st.st_mode & 07777 & ~0644u, 0u) << "wider than the file's mode";
        // Said on the terminal once it is back: after the last escape
        // sequence the program sent.
        if (!hang_up) {
            const std::size_t at = terminal.received.rfind(notice);
            ASSERT_NE(at, std::string::npos) << PrintableText(terminal.received);
            EXPECT_EQ(terminal.received.find('\x1b', at), std::string::npos) << "the terminal was not back yet";
        }
    } else {
        EXPECT_EQ(PrintableText(terminal.received).find("valdrix:"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndFromOutside,
    ::testing::Values(SignalCase{"Hangup", kF1, kPage, End::Signal, SIGHUP, false, false},
                      SignalCase{"Terminate", kF1, kPage, End::Signal, SIGTERM, false, false},
                      SignalCase{"Quit", kF1, kPage, End::Signal, SIGQUIT, false, false},
                      SignalCase{"TerminateWhileTheTitleIsTyped", kEsc, kTitlePrompt, End::Signal, SIGTERM, false, false},
                      SignalCase{"TerminalClosed", kF1, kPage, End::TerminalClosed, 0, false, false},
                      SignalCase{"HangupAfterAnEdit", kF1, kPage, End::Signal, SIGHUP, true, true},
                      SignalCase{"TerminateAfterAnEdit", kF1, kPage, End::Signal, SIGTERM, true, true},
                      SignalCase{"TerminalClosedAfterAnEdit", kF1, kPage, End::TerminalClosed, 0, true, true},
                      SignalCase{"QuitAfterAnEdit", kF1, kPage, End::Signal, SIGQUIT, true, false},
                      SignalCase{"InterruptAfterAnEdit", kF1, kPage, End::Signal, SIGINT, true, false},
                      SignalCase{"CtrlCAfterAnEdit", kF1, kPage, End::CtrlC, 0, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO or a device given as the file is refused at once: the report, the
// key it waits for, the end, and the terminal as it was; the FIFO is never
// opened (a writer waiting on it would see a reader).
TEST(NotARegularFile, IsRefusedAtOnceOnTheTerminal) {
    test::ScratchDir dir;
    test::ScratchDir home;
    GiveToTheUser(dir.path());
    const std::string fifo = dir / "menu.def";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        Terminal terminal;
        ASSERT_GE(terminal.master, 0);
        const termios before = terminal.Modes();
        const pid_t pid = StartOnTerminal(terminal, path, home.path());
        ASSERT_GT(pid, 0);
        const bool reported = terminal.ReadUntil("Hit any key to return to system");
        if (reported) terminal.Send("k");
        const int status = WaitForEnd(terminal, pid, true);
        EXPECT_TRUE(reported) << PrintableText(terminal.received);
        EXPECT_NE(PrintableText(terminal.received).find("Path/File access error in module VALDRIX"), std::string::npos);
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(SameModes(before, terminal.Modes())) << "terminal modes not restored";
    }
    // Nobody opened the FIFO to read: a writer that does not wait finds no reader.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_LT(writer, 0);
    EXPECT_EQ(errno, ENXIO);
    if (writer >= 0) ::close(writer);
}

}  // namespace
}  // namespace vx
