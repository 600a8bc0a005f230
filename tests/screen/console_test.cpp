/*
 * Checks the text console on a scripted platform: calls such as ClearScreen and PrintLine change
 * both the console state in the ScreenContext (row, column, attribute) and the cells of the
 * platform's video memory, and the tests read back both. State carries over from call to call, so
 * the expected rows depend on the order of the calls inside a test. The last two tests go round
 * the ScreenContext for output and drive the platform's own teletype, which works from the
 * hardware cursor instead.
 */
#include "screen/console.h"

#include <gtest/gtest.h>

#include "screen/frame.h"
#include "screen/placed_text.h"
#include "support/session.h"

namespace vx {
namespace {

class Console : public ::testing::Test {
protected:
    ScriptedPlatform p;
    // Built from p, so p has to stay declared above it: members are initialised in the order they
    // are declared.
    ScreenContext screen{p};
};

TEST_F(Console, ClearScreenUsesTheConsoleAttribute) {
    SetConsoleColor(screen, 10);
    ClearScreen(screen);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(p.Row(row), std::string(80, ' '));
        // The count comes first in this constructor: 80 characters of value 10, the attribute, and
        // not text. Row 25 is included, so a clear covers it too while the key line is off.
        EXPECT_EQ(p.AttrRow(row), std::string(80, 10));
    }
    EXPECT_EQ(screen.console.row, 1);
    EXPECT_EQ(screen.console.column, 1);
    SetConsoleColor(screen, 15);
    EXPECT_EQ(p.video.Attr(5, 5), 10);  // cells keep their attributes
}

TEST_F(Console, ColourAttribute) {
    // Colours 0 to 15 are the attribute itself; from 16 on, 16 is taken off and 128 added, so 31
    // gives 15 + 128 = 143.
    const std::vector<std::pair<int, int>> cases = {{7, 7}, {10, 10}, {15, 15}, {16, 128}, {31, 128 + 15}};
    for (const auto& [foreground, attribute] : cases) {
        SetConsoleColor(screen, foreground);
        EXPECT_EQ(screen.console.attribute, attribute) << foreground;
    }
}

TEST_F(Console, OutOfRangeValuesAreIllegalFunctionCalls) {
    // The values lie just outside the limits: colours end at 31, rows run from 1 to 25, columns
    // end at 80.
    const std::vector<std::function<void()>> calls = {
        [this] { SetConsoleColor(screen, 32); }, [this] { SetConsoleColor(screen, -1); },
        [this] { LocateCursor(screen, 0, 1); },  [this] { LocateCursor(screen, 26, 1); },
        [this] { LocateCursor(screen, 1, 81); },
    };
    for (const auto& call : calls) {
        try {
            call();
            // Records the failure and goes on, so one call that fails to throw does not hide the
            // results of the calls after it.
            ADD_FAILURE() << "no failure raised";
        } catch (const Failure& f) {
            EXPECT_EQ(f.error, 5);
        }
    }
}

TEST_F(Console, PrintLineWrapsAndScrollsTheTextAreaOnly) {
    ClearScreen(screen);
    // Odd values of i print the word, so rows 2, 4, 6, 8 and 10 hold it and the odd rows stay
    // blank. Ten line ends take the cursor from row 1 to row 11.
    for (int i = 0; i < 10; ++i) PrintLine(screen, i % 2 ? "text" : "");
    EXPECT_EQ(screen.console.row, 11);
    EXPECT_EQ(screen.console.column, 1);
    EXPECT_EQ(p.Row(1), std::string(80, ' '));
    EXPECT_EQ(p.Row(2).substr(0, 5), "text ");

    // Exactly 80 characters: one row, the line end moves down once.
    PrintLine(screen, std::string(80, 'x'));
    EXPECT_EQ(p.Row(11), std::string(80, 'x'));
    EXPECT_EQ(screen.console.row, 12);

    // A text longer than the room left starts on the next row.
    LocateCursor(screen, 13, 75);
    PrintLine(screen, "0123456789");
    EXPECT_EQ(p.Row(13), std::string(80, ' '));
    EXPECT_EQ(p.Row(14).substr(0, 11), "0123456789 ");

    // Row 24 scrolls rows 1 to 24; row 25 stays.
    p.video.PutCell(VideoMemory::CellOffset(0, 25, 1), 'K', 7);
    LocateCursor(screen, 24, 1);
    PrintLine(screen, "bottom");
    // The word from row 2 is now on row 1, which shows that the area moved up by exactly one row.
    EXPECT_EQ(p.Row(1).substr(0, 4), "text");
    EXPECT_EQ(p.Row(23).substr(0, 6), "bottom");
    EXPECT_EQ(p.Row(24), std::string(80, ' '));
    EXPECT_EQ(p.video.Char(25, 1), 'K');
    EXPECT_EQ(screen.console.row, 24);
}

TEST_F(Console, FunctionKeyLine) {
    ClearScreen(screen);
    SwitchKeyLine(screen);
    std::string expected(80, ' ');
    // Each key has 8 columns, so the label of key n starts at index (n - 1) * 8. Key 10 starts at
    // 72 and needs two characters, hence the separate replace below.
    for (int n = 1; n <= 9; ++n) expected[static_cast<std::size_t>((n - 1) * 8)] = static_cast<char>('0' + n);
    expected.replace(72, 2, "10");
    EXPECT_EQ(p.Row(25), expected);
    ClearScreen(screen);
    EXPECT_EQ(p.Row(25), expected);  // stays on across screens
    SwitchKeyLine(screen);
    EXPECT_EQ(p.Row(25), std::string(80, ' '));
}

TEST_F(Console, DirectWritersLeaveTheConsoleAlone) {
    SetConsoleColor(screen, 11);
    LocateCursor(screen, 7, 12);
    // A copy, so that later changes to the live state would show in the comparison.
    const ConsoleState before = screen.console;
    DrawBox(screen, Box{1, 1, 23, 80, 2, 14, 7, 0});
    PrintAt(screen, "some text", 0, 7, 40, 12);
    EXPECT_EQ(screen.console.row, before.row);
    EXPECT_EQ(screen.console.column, before.column);
    EXPECT_EQ(screen.console.attribute, before.attribute);
    EXPECT_EQ(p.cursor[0].row, 7);
    EXPECT_EQ(p.cursor[0].column, 12);
}

// The operating system's console output: a PC teletype at the hardware
// cursor, keeping each cell's attribute.
TEST_F(Console, TeletypeOutput) {
    SetConsoleColor(screen, 12);
    ClearScreen(screen);
    // Two cells are left before the end of the page: a and b fill them, and c forces the wrap.
    p.cursor[0].row = 25;
    p.cursor[0].column = 79;
    p.ConsoleOut("abc");
    // The wrap past column 80 of row 25 scrolled the whole page.
    EXPECT_EQ(p.video.Char(24, 79), 'a');
    EXPECT_EQ(p.video.Char(24, 80), 'b');
    EXPECT_EQ(p.video.Char(25, 1), 'c');
    EXPECT_EQ(p.video.Attr(25, 1), 12);
    // The carriage return goes to column 1 and the line feed keeps the cursor on row 25. The
    // backspace at column 1 stays there, so x lands in column 1 and leaves the cursor in column 2.
    p.ConsoleOut("\r\n\a\bx");
    EXPECT_EQ(p.cursor[0].row, 25);
    EXPECT_EQ(p.cursor[0].column, 2);
    EXPECT_EQ(p.video.Char(25, 1), 'x');
    EXPECT_EQ(p.bells, 1);
}

// A hardware cursor set off the screen: the teletype draws on the nearest
// cell of the screen and reads nothing outside video memory.
TEST_F(Console, TeletypeWithTheCursorOffTheScreen) {
    struct Case {
        int row, column;
        int drawn_row, drawn_column;  // where the x shows afterwards
    };
    // Row 30, column 90 becomes 25, 80; the x drawn there fills the last cell, the page scrolls,
    // and the x shows on row 24. Row 200 starts with a line feed, which must also begin from row
    // 25.
    for (const Case& c : {Case{0, 0, 1, 1}, Case{-5, 40, 1, 40}, Case{30, 90, 24, 80}, Case{200, 1, 25, 1}}) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        ScriptedPlatform fresh;
        fresh.cursor[0].row = c.row;
        fresh.cursor[0].column = c.column;
        fresh.ConsoleOut(c.row == 200 ? "\nx" : "x");
        EXPECT_EQ(fresh.video.Char(c.drawn_row, c.drawn_column), 'x');
        EXPECT_GE(fresh.cursor[0].row, 1);
        EXPECT_LE(fresh.cursor[0].row, 25);
        EXPECT_GE(fresh.cursor[0].column, 1);
        EXPECT_LE(fresh.cursor[0].column, 80);
    }
}

}  // namespace
}  // namespace vx
