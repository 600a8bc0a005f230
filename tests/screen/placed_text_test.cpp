/*
 * Checks that PrintAt writes text into video memory as character and attribute bytes at a given
 * page, row and column. Cells count as one run in memory, so text flows past column 80 into the
 * next row, and whatever falls outside the four pages is dropped. The memory is filled with a
 * known byte first, so untouched cells can be recognized.
 */
#include "screen/placed_text.h"

#include <gtest/gtest.h>

#include "support/session.h"

namespace vx {
namespace {

class PlacedText : public ::testing::Test {
protected:
    // Fills attribute bytes as well as characters, so an untouched cell reads '.' in AttrRow too.
    void SetUp() override { p.video.bytes.fill('.'); }
    ScriptedPlatform p;
    ScreenContext screen{p};
};

TEST_F(PlacedText, WritesCellsInTheAttributesLowByte) {
    PrintAt(screen, "[ ESC To Save Data Or SHIFT F1 For Help ]", 0, 23, 19, 78);
    EXPECT_EQ(p.Row(23), std::string(18, '.') + "[ ESC To Save Data Or SHIFT F1 For Help ]" + std::string(21, '.'));
    EXPECT_EQ(p.AttrRow(23), std::string(18, '.') + std::string(41, 78) + std::string(21, '.'));
    // 256 + 14 does not fit in a byte; only the low byte, 14, is stored.
    PrintAt(screen, "y", 0, 1, 1, 256 + 14);
    EXPECT_EQ(p.video.Attr(1, 1), 14);
}

TEST_F(PlacedText, WrapsOntoTheNextRowAndStopsAtAZeroByte) {
    PrintAt(screen, "0123456789", 0, 3, 75, 7);
    EXPECT_EQ(p.Row(3).substr(74), "012345");
    EXPECT_EQ(p.Row(4).substr(0, 5), "6789.");
    // The explicit length 5 gets the zero byte and "cd" into the string.
    PrintAt(screen, std::string("ab\0cd", 5), 0, 5, 1, 7);
    EXPECT_EQ(p.Row(5).substr(0, 4), "ab..");
}

TEST_F(PlacedText, PagesOutsideZeroToThreeWriteNothing) {
    const auto before = p.video.bytes;
    for (const std::int16_t page : {4, 255, -1}) PrintAt(screen, "text", page, 1, 1, 7);
    PrintAt(screen, "", 0, 1, 1, 7);
    EXPECT_EQ(p.video.bytes, before);
    PrintAt(screen, "text", 1, 1, 1, 7);
    EXPECT_EQ(p.video.Char(1, 1, 1), 't');
}

TEST_F(PlacedText, NothingBeyondTheFourthPage) {
    const std::string long_text(5000, 'z');
    PrintAt(screen, long_text, 3, 25, 1, 7);
    EXPECT_EQ(p.video.bytes[kVideoBytes - 2], 'z');
    PrintAt(screen, "x", 0, -32768, -32768, 7);  // before the first page
    PrintAt(screen, "x", 3, 32767, 32767, 7);
    EXPECT_EQ(p.video.Char(1, 1), '.');
}

// Cells that lie before the first page are passed over, and the rest of the
// text lands where the cells follow on in memory.
TEST_F(PlacedText, ATextStartingBeforeTheFirstPageGoesOnIntoIt) {
    struct Case {
        std::int16_t row, column;
        std::string text, row1;  // the first 12 cells of row 1
    };
    // Column -1 lies two cells before column 1, so "01" is lost. From row 0, column 75, six cells
    // pass before row 1 and "6789" remains.
    const std::vector<Case> cases = {
        {1, -1, "0123456789", "23456789...."},
        {1, 0, "0123456789", "123456789..."},
        {0, 1, std::string(80, '-') + "abc", "abc........."},
        {0, 75, "0123456789", "6789........"},
    };
    for (const Case& c : cases) {
        p.video.bytes.fill('.');
        PrintAt(screen, c.text, 0, c.row, c.column, 7);
        EXPECT_EQ(p.Row(1).substr(0, 12), c.row1) << c.row << "," << c.column;
        EXPECT_EQ(p.video.Attr(1, 1), c.row1[0] == '.' ? '.' : 7);
    }
}

}  // namespace
}  // namespace vx
