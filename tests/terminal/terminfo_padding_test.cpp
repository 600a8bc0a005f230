// Padding in terminfo strings: honoured as tputs honours it, up to a few
// milliseconds a string, and never a wait while the bytes are being made.
#include "terminal/terminfo_padding.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "terminal/terminfo.h"
#include "support/terminals.h"

namespace vx {
namespace {

TEST(CapPadding, DelaysCutToTheLimitInOrder) {
    struct Case {
        const char* text;
        int limit;
        const char* capped;
    } cases[] = {
        {"\x1b[H", 500, "\x1b[H"},
        {"\x1b[H$<5>", 500, "\x1b[H$<5>"},
        {"\x1b[%i%p1%d;%p2%dH$<9999999/>", 500, "\x1b[%i%p1%d;%p2%dH$<50/>"},
        {"$<99999999999999999999999>x", 500, "$<50>x"},
        {"a$<30>b$<30>c$<30>d", 500, "a$<30>b$<20>cd"},
        {"$<2.5*>$<.5/>", 500, "$<2.5>$<0.5/>"},
        {"$<2.75>", 500, "$<2.7>"},
        {"$<0>x", 500, "x"},
        // No pad character: every delay removed.
        {"\x1b[K$<3*>\x1b[J$<5/>", 0, "\x1b[K\x1b[J"},
        // Not delays: sent as text by tputs, kept as they are.
        {"$<abc>", 500, "$<abc>"},
        {"$<5", 500, "$<5"},
        {"$$<", 500, "$$<"},
        {"$", 500, "$"},
    };
    for (const Case& c : cases) EXPECT_EQ(CapPadding(c.text, c.limit), c.capped) << c.text;
}

// A terminal whose every address asks for hours of padding: with no pad
// character tputs would sleep that long for each one (before the first
// screen, some 75 times, deaf to signals).
constexpr const char* kSlowEntries =
    "vx-slow-npc|addresses padded for hours and no pad character,\n"
    "\tam, npc, cols#80, lines#25,\n"
    "\tbel=^G, clear=\\E[H\\E[2J$<9999999/>, cr=\\r, cup=\\E[%i%p1%d;%p2%dH$<9999999/>,\n"
    "\tel=\\E[K$<20*/>, sgr0=\\E[m,\n"
    "vx-slow-pad|addresses padded for hours with NUL padding,\n"
    "\tam, cols#80, lines#25,\n"
    "\tbel=^G, clear=\\E[H\\E[2J$<9999999/>, cr=\\r, cup=\\E[%i%p1%d;%p2%dH$<9999999/>,\n"
    "\tel=\\E[K$<20*/>, sgr0=\\E[m,\n";

// A pseudo-terminal at 38400 baud, whose speed the entry's padding is
// reckoned from.
class Pty {
public:
    Pty() {
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        termios modes{};
        ::tcgetattr(slave_, &modes);
        ::cfsetospeed(&modes, B38400);
        ::cfsetispeed(&modes, B38400);
        ::tcsetattr(slave_, TCSANOW, &modes);
    }
    ~Pty() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    int fd() const { return slave_; }

private:
    int master_ = -1;
    int slave_ = -1;
};

TEST(TerminfoPadding, NoPadCharacterMeansNoDelayAtAll) {
    const test::CompiledEntries entries(kSlowEntries);
    ASSERT_TRUE(entries.compiled());
    const Pty pty;
    ASSERT_GE(pty.fd(), 0);
    Terminfo t;
    ASSERT_TRUE(t.Load("vx-slow-npc", pty.fd()));
    EXPECT_EQ(t.Expanded(t.cup, 2, 3), "\x1b[3;4H");
    EXPECT_EQ(t.clear, "\x1b[H\x1b[2J");
    EXPECT_EQ(t.el, "\x1b[K");
}

TEST(TerminfoPadding, PadCharactersUpToTheLimit) {
    const test::CompiledEntries entries(kSlowEntries);
    ASSERT_TRUE(entries.compiled());
    const Pty pty;
    ASSERT_GE(pty.fd(), 0);
    Terminfo t;
    ASSERT_TRUE(t.Load("vx-slow-pad", pty.fd()));
    // 50 ms at 38400 baud: some 213 NULs (a character is taken as 9 bits),
    // where hours were asked for.
    const std::size_t most = 50 * 38400 / 9000 + 1;
    for (const std::string& padded : {t.Expanded(t.cup, 2, 3), t.clear}) {
        const std::string text = padded.substr(0, padded.find('\0'));
        const std::size_t pads = padded.size() - text.size();
        EXPECT_GT(pads, 0u) << "a mandatory delay within the limit is honoured";
        EXPECT_LE(pads, most);
        EXPECT_EQ(std::count(padded.begin(), padded.end(), '\0'), static_cast<long>(pads));
    }
    EXPECT_EQ(t.Expanded(t.cup, 2, 3).substr(0, 6), "\x1b[3;4H");
    // A delay within the limit is honoured whole: 20 ms, some 85 NULs.
    EXPECT_EQ(t.el.size(), 3u + 20 * 38400 / 9000);
}

}  // namespace
}  // namespace vx
