#include <gtest/gtest.h>

#include <string>

#include "terminal/terminal_input.h"
#include "terminal/shell_position.h"

namespace vx {
namespace {

void Put(VideoMemory& v, int row, int column, const std::string& text, std::uint8_t attribute) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        v.PutCell(VideoMemory::CellOffset(0, row, column + static_cast<int>(i)), static_cast<std::uint8_t>(text[i]),
                  attribute);
    }
}

HardwareCursor At(int row, int column) {
    HardwareCursor c;
    c.row = row;
    c.column = column;
    return c;
}

// Where the shell goes on after the run: never over the last screen.
TEST(ShellPosition, BelowTheLastScreenAndAtTheCursorWhenItIsBelow) {
    VideoMemory v = VideoMemory::Blank();
    Put(v, 1, 1, "\xc9\xcd\xcd\xbb", 14);
    Put(v, 5, 1, "\xc8\xcd\xcd\xbc", 14);
    // The writing screen: the cursor left at row 7, below the frame.
    EXPECT_EQ(ShellPosition(v, At(7, 1)).row, 7);
    EXPECT_EQ(ShellPosition(v, At(7, 9)).column, 9);
    // A cursor on or above the last row of text goes below it.
    EXPECT_EQ(ShellPosition(v, At(5, 30)).row, 6);
    EXPECT_EQ(ShellPosition(v, At(5, 30)).column, 1);
    EXPECT_EQ(ShellPosition(v, At(1, 1)).row, 6);
    // Text nobody can see counts for nothing; a coloured background does.
    Put(v, 9, 10, "*Break*", 0);
    Put(v, 10, 10, "   ", 0x07);
    EXPECT_EQ(ShellPosition(v, At(7, 1)).row, 7);
    Put(v, 12, 1, "  ", 0x4E);
    EXPECT_EQ(ShellPosition(v, At(7, 1)).row, 13);
    // Text on row 25: the shell goes on past the screen.
    Put(v, 25, 80, "9", 7);
    EXPECT_EQ(ShellPosition(v, At(1, 1)).row, 26);
    // On a terminal of 24 rows row 25 is not seen: it counts for nothing,
    // and a cursor there stands on row 24.
    EXPECT_EQ(ShellPosition(v, At(1, 1), 24).row, 13);
    EXPECT_EQ(ShellPosition(v, At(25, 5), 24).row, 24);
    Put(v, 24, 1, "x", 7);
    EXPECT_EQ(ShellPosition(v, At(1, 1), 24).row, 25);
}

TEST(EscapeDelay, FromTheEnvironmentInMilliseconds) {
    EXPECT_EQ(EscapeDelayFrom(nullptr), kDefaultEscapeDelay);
    EXPECT_EQ(EscapeDelayFrom(""), kDefaultEscapeDelay);
    EXPECT_EQ(EscapeDelayFrom("250").count(), 250);
    EXPECT_EQ(EscapeDelayFrom("0").count(), 0);
    EXPECT_EQ(EscapeDelayFrom("fast"), kDefaultEscapeDelay);
    EXPECT_EQ(EscapeDelayFrom("-5"), kDefaultEscapeDelay);
    EXPECT_EQ(EscapeDelayFrom("10ms"), kDefaultEscapeDelay);
}

}  // namespace
}  // namespace vx
