/*
 * Checks DrawBox by filling video memory with a known byte, drawing, and comparing what memory
 * holds afterwards. A Box is given as two corners (row, column, row, column), then style, frame
 * attribute, fill and page. The tests go from a whole page picture to small shapes, then to fills,
 * and end with frames that lie partly or wholly outside video memory. Since the background byte
 * differs from what the frames write, both missing and stray cells show up in a comparison.
 */
#include "screen/frame.h"

#include <gtest/gtest.h>

#include "screen/placed_text.h"
#include "support/session.h"
#include "support/snapshot.h"

namespace vx {
namespace {

class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        // Characters and attributes share this array, so one fill sets both. Tests that draw
        // several frames repeat it before each new picture.
        p.video.bytes.fill('.');  // every cell '.', attribute 46: untouched cells show
    }
    // The characters of rows 1 to `rows`, columns 1 to `columns`.
    std::vector<std::string> Region(int rows, int columns) const {
        std::vector<std::string> out;
        // Row gives the full 80 columns; cutting it keeps the expected pictures small.
        for (int row = 1; row <= rows; ++row) out.push_back(p.Row(row).substr(0, static_cast<std::size_t>(columns)));
        return out;
    }
    ScriptedPlatform p;
    // Initialised from p, which therefore must be declared before it.
    ScreenContext screen{p};
};

TEST_F(Frame, EditorPageFrame) {
    // An arbitrary place away from the frame's corners, so that a DrawBox that moved the hardware
    // cursor would be noticed at the end of the test.
    p.cursor[0].row = 9;
    p.cursor[0].column = 33;
    // Fill 0 leaves the inside alone, so the dots of the background must still be there, as must
    // rows 24 and 25 below the frame.
    DrawBox(screen, Box{1, 1, 23, 80, 2, 14, 0, 0});
    EXPECT_EQ(test::TextPicture(p.video), test::Picture(R"(
╔══════════════════════════════════════════════════════════════════════════════╗
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
║..............................................................................║
╚══════════════════════════════════════════════════════════════════════════════╝
................................................................................
................................................................................
)"));
    // The map turns attribute 14 into f and the background's 46 into a dot. Only the border cells
    // may have changed their attribute.
    EXPECT_EQ(test::AttributePicture(p.video, {{14, 'f'}, {'.', '.'}}), test::Picture(R"(
ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
f..............................................................................f
ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
................................................................................
................................................................................
)"));
    EXPECT_EQ(p.cursor[0].row, 9);
    EXPECT_EQ(p.cursor[0].column, 33);
}

TEST_F(Frame, CornersInAnyOrderGiveTheSameFrame) {
    DrawBox(screen, Box{1, 1, 5, 10, 1, 14, 0, 0});
    // One row and two columns more than the 5 by 10 frame, so cells drawn past its edges would
    // show too.
    const auto expected = Region(6, 12);
    // The first order swaps both corners, the second only the columns, the third only the rows.
    // Together with the frame above these are the four ways to name the same rectangle.
    const std::vector<std::array<std::int16_t, 4>> orders = {{5, 10, 1, 1}, {1, 10, 5, 1}, {5, 1, 1, 10}};
    for (const auto& c : orders) {
        // Without this the frame of the previous round would still be there, and a DrawBox that
        // drew nothing would pass.
        p.video.bytes.fill('.');
        DrawBox(screen, Box{c[0], c[1], c[2], c[3], 1, 14, 0, 0});
        EXPECT_EQ(Region(6, 12), expected);
    }
}

// Shapes and styles: the characters drawn in the top-left corner region.
TEST_F(Frame, ShapesAndStyles) {
    struct Case {
        std::int16_t style, row2, column2;
        std::vector<std::string> region;  // rows 1 to 4, columns 1 to 5
    };
    // Flat shapes come first: one cell is just the top-left corner, one row is the top edge with
    // its two corners, and one column is the left edge with its two corners. Styles 1 to 4 choose
    // line characters: single, double, double across with single sides, single across with double
    // sides. Other styles draw the whole border with one character, the low byte of the number:
    // 219 gives \xDB. Style 257 is 256 + 1 and gives character 1, not the lines of style 1, so the
    // style must be compared before it is cut to a byte.
    const std::vector<Case> cases = {
        {1, 1, 1, {"\xDA....", ".....", ".....", "....."}},
        {1, 1, 4, {"\xDA\xC4\xC4\xBF.", ".....", ".....", "....."}},
        {1, 3, 1, {"\xDA....", "\xB3....", "\xC0....", "....."}},
        {1, 3, 2, {"\xDA\xBF...", "\xB3\xB3...", "\xC0\xD9...", "....."}},
        {2, 2, 3, {"\xC9\xCD\xBB..", "\xC8\xCD\xBC..", ".....", "....."}},
        {3, 3, 3, {"\xD5\xCD\xB8..", "\xB3.\xB3..", "\xD4\xCD\xBE..", "....."}},
        {4, 3, 3, {"\xD6\xC4\xB7..", "\xBA.\xBA..", "\xD3\xC4\xBD..", "....."}},
        {219, 3, 3, {"\xDB\xDB\xDB..", "\xDB.\xDB..", "\xDB\xDB\xDB..", "....."}},
        {257, 2, 2, {"\x01\x01...", "\x01\x01...", ".....", "....."}},
    };
    for (const Case& c : cases) {
        p.video.bytes.fill('.');
        DrawBox(screen, Box{1, 1, c.row2, c.column2, c.style, 14, 0, 0});
        // The message names style and far corner, because the same style occurs with several
        // shapes.
        EXPECT_EQ(Region(4, 5), c.region) << "style " << c.style << " to " << c.row2 << "," << c.column2;
    }
}

TEST_F(Frame, FillOnlyWithANonZeroLowByte) {
    // 256 is not zero, but its low byte is, so it has to behave like 0 and leave the inside as it
    // was.
    for (const std::int16_t fill : {0, 256}) {
        p.video.bytes.fill('.');
        DrawBox(screen, Box{1, 1, 4, 4, 2, 14, fill, 0});
        EXPECT_EQ(p.Row(2).substr(0, 4), "\xBA..\xBA") << fill;
    }
    // The fill value is the attribute of the inside, whose cells become blanks; the frame keeps
    // its own attribute, as the last two checks show.
    DrawBox(screen, Box{1, 1, 4, 4, 2, 14, 7, 0});
    EXPECT_EQ(p.Row(2).substr(0, 4), "\xBA  \xBA");
    EXPECT_EQ(p.video.Attr(2, 2), 7);
    EXPECT_EQ(p.video.Attr(2, 1), 14);
}

TEST_F(Frame, NothingLandsOutsideTheFourPages) {
    // Pages count from 0, so 3 is the last one and both 4 and -1 lie outside. The copy covers the
    // whole array, so a write that wrapped round into another page would be found.
    const auto before = p.video.bytes;
    DrawBox(screen, Box{1, 1, 25, 80, 2, 14, 7, 4});
    DrawBox(screen, Box{1, 1, 25, 80, 2, 14, 7, -1});
    EXPECT_EQ(p.video.bytes, before);
    DrawBox(screen, Box{20, 1, 32767, 32767, 2, 14, 7, 3});  // runs off the fourth page
    // The last byte before the fourth page: a position that overflowed and came out too low could
    // land here or earlier. The corner check below shows that the part of the frame on the page is
    // still drawn.
    EXPECT_EQ(p.video.bytes[kPageBytes * 3 - 1], '.');
    EXPECT_EQ(p.video.Char(20, 1, 3), 0xC9);
}

// A frame that starts before the first page: what lies before it is passed
// over, the rest lands where the cells follow on in memory. A frame far
// before video memory, with every run as long as it can be, writes nothing
// and is done at once.
TEST_F(Frame, FramesStartingBeforeTheFirstPage) {
    // Rows 1 and 2 get the sides and row 3 the bottom edge. Nothing moves down to make up for the
    // lost top row.
    DrawBox(screen, Box{0, 1, 3, 5, 1, 14, 0, 0});  // its top row is row 0
    EXPECT_EQ(Region(4, 6), (std::vector<std::string>{"\xB3...\xB3.", "\xB3...\xB3.", "\xC0\xC4\xC4\xC4\xD9.",
                                                       "......"}));
    p.video.bytes.fill('.');
    const auto before = p.video.bytes;
    // -32768 is the lowest value of a std::int16_t, so the cell positions need a wider type:
    // multiplied by the size of a page, it no longer fits in 16 bits.
    DrawBox(screen, Box{1, 1, -1, -1, 2, 14, 7, -32768});
    EXPECT_EQ(p.video.bytes, before);
}

}  // namespace
}  // namespace vx
