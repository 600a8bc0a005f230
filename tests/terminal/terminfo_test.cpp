#include "terminal/terminfo.h"

#include <gtest/gtest.h>

#include <string>

#include "support/terminals.h"

namespace vx {
namespace {

using test::CompiledEntries;
using test::LoadEntry;

TEST(Terminfo, ParametersUsedOnlyWhenNumbersAloneExpandThem) {
    struct Case {
        const char* text;
        int parameters;
        int used;
    };
    const Case cases[] = {
        {"\x1b[%i%p1%d;%p2%dH", 2, 2},
        {"\x1b[%p1%d q", 1, 1},
        {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 1, 1},
        {"\x1b=%p1%' '%+%c%p2%' '%+%c", 2, 2},
        {"\x1b[%p1%03d;%p2%:-2dH", 2, 2},
        {"\x1b[%p1%.2xG", 1, 1},
        {"\x1b[H\x1b[2J", 0, 0},
        {"%p1%Pa%ga%d", 1, 1},
        {"100%%", 0, 0},
        // A text where a number is given: read as an address.
        {"\x1b[%p1%s;%p2%dH", 2, -1},
        {"\x1b[%p1%ld", 1, -1},
        {"\x1b[%p1%:-5sH", 1, -1},
        // A parameter terminfo does not give, and fields of any width.
        {"\x1b[%p3%d;%p1%dH", 2, -1},
        {"\x1b[%p0%dH", 2, -1},
        {"\x1b[%p1%999999dH", 1, -1},
        {"\x1b[%p1%.99999dH", 1, -1},
        // Not terminfo at all.
        {"\x1b[%p1%z", 1, -1},
        {"\x1b[%", 0, -1},
        {"%{12", 0, -1},
        {"%'a", 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParametersUsed(c.text, c.parameters), c.used) << testing::PrintToString(std::string(c.text));
    }
}

TEST(Terminfo, TheEntriesOfTheTerminalTypesLoadWhole) {
    for (const char* name : {"xterm-256color", "xterm", "screen", "tmux-256color", "linux", "rxvt-unicode", "vt220"}) {
        SCOPED_TRACE(name);
        Terminfo t;
        ASSERT_TRUE(LoadEntry(t, name));
        EXPECT_FALSE(t.cup.empty());
        EXPECT_FALSE(t.sgr0.empty());
        EXPECT_TRUE(t.am);
        EXPECT_EQ(t.Expanded(t.cup, 24, 79), "\x1b[25;80H");
    }
    Terminfo vt220;
    ASSERT_TRUE(LoadEntry(vt220, "vt220"));
    // Its line-drawing switch asks for padding: honoured, never sent as text.
    EXPECT_EQ(vt220.smacs, "\x1b(0");
    EXPECT_EQ(vt220.colors, 0);
    Terminfo xterm;
    ASSERT_TRUE(LoadEntry(xterm, "xterm-256color"));
    EXPECT_TRUE(xterm.bce && xterm.xenl);
    EXPECT_EQ(xterm.setaf[14], "\x1b[96m");
    EXPECT_EQ(xterm.setab[4], "\x1b[44m");
    EXPECT_EQ(xterm.Expanded(xterm.Ss, 3), "\x1b[3 q");
    Terminfo none;
    EXPECT_FALSE(LoadEntry(none, "no-such-terminal-type"));
}

// Crafted entries: a string that would read a number as an address is not
// used at all, whatever else the entry holds.
TEST(Terminfo, HostileStringsAreNeverExpanded) {
    const CompiledEntries entries(
        "vx-hostile-cup|cursor address with a text parameter,\n"
        "\tam, cols#80, lines#25, cup=\\E[%p1%s;%p2%sH, clear=\\E[H\\E[2J, sgr0=\\E[m,\n"
        "vx-hostile-style|xterm with a hostile cursor style and colours,\n"
        "\tSs=\\E[%p1%s q, setaf=\\E[3%p1%sm, hpa=\\E[%p1%99999999dG, use=xterm-256color,\n");
    ASSERT_TRUE(entries.compiled());
    Terminfo cup;
    ASSERT_TRUE(LoadEntry(cup, "vx-hostile-cup"));
    EXPECT_TRUE(cup.cup.empty());
    EXPECT_EQ(cup.clear, "\x1b[H\x1b[2J");
    Terminfo style;
    ASSERT_TRUE(LoadEntry(style, "vx-hostile-style"));
    EXPECT_TRUE(style.Ss.empty());
    EXPECT_TRUE(style.hpa.empty());
    EXPECT_TRUE(style.setaf[0].empty());
    EXPECT_EQ(style.Expanded(style.cup, 0, 0), "\x1b[1;1H");
}

// An entry with only the older colour strings, which number the colours
// in the PC's order: each ANSI colour is asked for by its PC number (red is
// 4 there, blue 1, brown 6, cyan 3); the bright ones keep the exchange.
TEST(Terminfo, TheOlderColourStringsTakeThePcOrder) {
    const CompiledEntries entries(
        "vx-pc-colours|colours by setf and setb only,\n"
        "\tam, cols#80, lines#25, colors#16, cup=\\E[%i%p1%d;%p2%dH, sgr0=\\E[m,\n"
        "\tsetf=\\E[3%p1%dm, setb=\\E[4%p1%dm,\n");
    ASSERT_TRUE(entries.compiled());
    Terminfo t;
    ASSERT_TRUE(LoadEntry(t, "vx-pc-colours"));
    EXPECT_EQ(t.cr, "\r") << "no cr in the entry: the carriage return itself";
    const char* const foregrounds[16] = {"0", "4", "2", "6", "1", "5", "3", "7", "8", "12", "10", "14", "9", "13", "11", "15"};
    for (int ansi = 0; ansi < 16; ++ansi) {
        EXPECT_EQ(t.setaf[static_cast<std::size_t>(ansi)], std::string("\x1b[3") + foregrounds[ansi] + "m") << ansi;
        if (ansi < 8) {
            EXPECT_EQ(t.setab[static_cast<std::size_t>(ansi)], std::string("\x1b[4") + foregrounds[ansi] + "m") << ansi;
        }
    }
}

}  // namespace
}  // namespace vx
