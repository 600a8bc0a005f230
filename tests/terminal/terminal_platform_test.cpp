// The terminal platform on a pseudo-terminal: what it does with keys while
// the terminal is too small for the screen.
#include "terminal/terminal_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "support/printers.h"

namespace vx {
namespace {

class OnPseudoTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("LINES");
        ::unsetenv("COLUMNS");
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        Resize(25, 80);
        std::string why;
        platform = OpenTerminalOn(slave, "xterm-256color", why);
        ASSERT_NE(platform, nullptr) << why;
        platform->SaveBreakSetting();  // as the program starts: Ctrl-C is a character
    }
    void TearDown() override {
        platform.reset();
        Received();
        ::close(master);
        ::close(slave);
    }

    void Resize(int rows, int columns) const {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ::ioctl(master, TIOCSWINSZ, &size);
        // The test is not the terminal's foreground process: the signal
        // the terminal would send comes from here.
        ::raise(SIGWINCH);
    }
    void Type(const std::string& bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // The bytes have reached the terminal's input before going on.
        pollfd p{slave, POLLIN, 0};
        ::poll(&p, 1, 5000);
    }
    // Whatever input waits at the terminal, read and dropped.
    void DrainInput() const {
        char buffer[256];
        const int flags = ::fcntl(slave, F_GETFL);
        ::fcntl(slave, F_SETFL, flags | O_NONBLOCK);
        while (::read(slave, buffer, sizeof buffer) > 0) {
        }
        ::fcntl(slave, F_SETFL, flags);
    }
    // The next key waiting; none (255, 255) when nothing waits, so that a
    // missing key fails the test instead of waiting for ever.
    KeyEvent Next() const { return platform->KeyPending() ? platform->TakeKey() : KeyEvent{255, 255}; }
    std::string Received() const {
        std::string bytes;
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
        return bytes;
    }

    int master = -1;
    int slave = -1;
    std::unique_ptr<Platform> platform;
};

// Keys that come while the notice shows are dropped with a bell; keys
// that were already waiting when the terminal shrank stay. When the size
// is back, everything is drawn again.
TEST_F(OnPseudoTerminal, KeysWhileTooSmallAreDroppedAndThoseBeforeStay) {
    platform->Flush();
    EXPECT_NE(Received().find("\x1b[H\x1b[2J"), std::string::npos);

    Type("ab");
    Resize(20, 70);
    platform->KeyPending();  // where the platform takes note of the new size
    platform->Flush();
    EXPECT_NE(Received().find("Valdrix needs a terminal of at least 80 x 24; this one is 70 x 20."), std::string::npos);

    Type("q\x1bq\r");
    EXPECT_EQ(Next(), (KeyEvent{'a', 0}));
    EXPECT_EQ(Next(), (KeyEvent{'b', 0}));
    EXPECT_FALSE(platform->KeyPending());
    EXPECT_GE(platform->bells, 1);
    platform->Flush();
    EXPECT_NE(Received().find('\a'), std::string::npos);

    Resize(25, 80);
    platform->KeyPending();
    platform->Flush();
    EXPECT_NE(Received().find("\x1b[H\x1b[2J"), std::string::npos) << "drawn again";
    Type("z");
    EXPECT_EQ(Next(), (KeyEvent{'z', 0}));
}

// Ctrl-C while the notice shows, or an interrupt from outside, is the
// notice's way out: where the program next waits for a key the run ends
// from outside as an interrupt ends it (without saving), keys waiting or
// not, and no bell rings for it. At full size Ctrl-C is a key as any.
TEST_F(OnPseudoTerminal, CtrlCAtTheNoticeEndsTheRun) {
    struct Case {
        const char* name;
        bool from_outside;
        bool keys_waiting;
    };
    for (const Case& c : {Case{"Ctrl-C", false, false}, Case{"Ctrl-C behind waiting keys", false, true},
                          Case{"an interrupt from outside", true, false}}) {
        SCOPED_TRACE(c.name);
        Resize(25, 80);
        platform->KeyPending();
        platform->Flush();
        Received();
        if (c.keys_waiting) Type("ab");
        Resize(20, 70);
        platform->KeyPending();
        platform->Flush();
        const std::string notice = Received();
        EXPECT_NE(notice.find("Make it larger, or press Ctrl-C to leave without saving."), std::string::npos)
            << testing::PrintToString(notice);
        const int bells = platform->bells;
        if (c.from_outside) {
            ::raise(SIGINT);
        } else {
            Type("x\x03");
        }
        int ended_by = 0;
        try {
            platform->TakeKey();
        } catch (const OutsideEnd& end) {
            ended_by = end.signal_number;
        }
        EXPECT_EQ(ended_by, SIGINT);
        EXPECT_EQ(platform->bells, bells);
        // The run ends: the terminal restored, the shell below the notice.
        platform->RestoreConsole();
        const std::string out = Received();
        EXPECT_NE(out.find("\x1b[3;1H\x1b[J"), std::string::npos) << testing::PrintToString(out);
        // A fresh machine for the next case.
        platform.reset();
        std::string why;
        platform = OpenTerminalOn(slave, "xterm-256color", why);
        ASSERT_NE(platform, nullptr) << why;
        platform->SaveBreakSetting();
        DrainInput();
    }
    // At full size Ctrl-C is a character as any other.
    Resize(25, 80);
    platform->KeyPending();
    Type("\x03");
    EXPECT_EQ(Next(), (KeyEvent{3, 0}));
}

// Continued after a stop that did not come through SIGTSTP (a SIGSTOP
// from outside): whatever ran meanwhile may have changed the terminal, so
// its modes, keypad and cursor-key modes, rendition and cursor visibility
// are all set again, and every cell drawn anew.
TEST_F(OnPseudoTerminal, AContinueWithoutAStopOfItsOwnSetsTheTerminalUpAgain) {
    platform->Flush();
    const std::string first = Received();
    ASSERT_NE(first.find("\x1b[?1h\x1b="), std::string::npos) << testing::PrintToString(first);
    termios modes{};
    ASSERT_EQ(::tcgetattr(slave, &modes), 0);
    ASSERT_EQ(modes.c_lflag & ECHO, 0u);
    // What a shell would leave: line editing and echo on.
    modes.c_lflag |= ECHO | ICANON;
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &modes), 0);

    ::raise(SIGCONT);
    platform->KeyPending();
    platform->Flush();
    const std::string again = Received();
    const std::size_t clear = again.find("\x1b[H\x1b[2J");
    ASSERT_NE(clear, std::string::npos) << testing::PrintToString(again);
    EXPECT_NE(again.find("\x1b[?1h\x1b="), std::string::npos) << "keypad and cursor-key modes";
    EXPECT_NE(again.find("\x1b[?25l"), std::string::npos) << "the cursor hidden";
    EXPECT_LT(again.find("\x1b(B\x1b["), clear) << "the rendition reset before anything is drawn";
    ASSERT_EQ(::tcgetattr(slave, &modes), 0);
    EXPECT_EQ(modes.c_lflag & (ECHO | ICANON), 0u);
}

}  // namespace
}  // namespace vx
