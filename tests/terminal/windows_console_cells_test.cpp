#include "terminal/windows_console_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx {
namespace {

ConsoleCells Blank() {
    VideoMemory video;
    for (int i = 0; i < kVideoBytes; i += 2) video.PutCell(i, ' ', 7);
    ConsoleCells cells;
    ConsoleCellsOf(video, cells);
    return cells;
}

void Change(ConsoleCells& cells, int row, int column) {  // 0-based
    cells[static_cast<std::size_t>(row * kScreenColumns + column)].glyph ^= 1;
}

TEST(ConsoleCells, GlyphsGoThroughTheCodePageAndAttributesAsTheyAre) {
    VideoMemory video;
    video.PutCell(VideoMemory::CellOffset(0, 1, 1), 201, 0x1E);  // ╔, yellow on blue
    video.PutCell(VideoMemory::CellOffset(0, 1, 2), 1, 0x9F);    // ☺, the blink bit: a bright background
    video.PutCell(VideoMemory::CellOffset(0, 25, 80), 0, 0x00);  // code 0: a blank
    video.PutCell(VideoMemory::CellOffset(1, 1, 1), 'X', 0x70);  // page 1 is not shown
    ConsoleCells cells;
    ConsoleCellsOf(video, cells);
    EXPECT_EQ(cells[0], (ConsoleCell{0x2554, 0x1E}));
    EXPECT_EQ(cells[1], (ConsoleCell{0x263A, 0x9F}));
    EXPECT_EQ(cells[kScreenRows * kScreenColumns - 1], (ConsoleCell{' ', 0}));
    EXPECT_EQ(cells[2], (ConsoleCell{' ', 0}));  // an untouched cell: code 0, a blank
}

TEST(ConsoleCells, EachRunOfChangedRowsIsOneRectangleOverItsChangedColumns) {
    const ConsoleCells shown = Blank();
    EXPECT_TRUE(ChangedRectangles(shown, shown).empty());

    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> changes;
        std::vector<CellRectangle> expected;
    };
    const Case cases[] = {
        {"one cell", {{4, 10}}, {{4, 10, 4, 10}}},
        {"a run in one row", {{2, 3}, {2, 40}}, {{2, 3, 2, 40}}},
        {"adjacent rows share one rectangle", {{2, 30}, {3, 5}, {4, 60}}, {{2, 5, 4, 60}}},
        {"an unchanged row between starts another", {{0, 0}, {2, 79}}, {{0, 0, 0, 0}, {2, 79, 2, 79}}},
        {"the corners", {{0, 0}, {24, 79}}, {{0, 0, 0, 0}, {24, 79, 24, 79}}},
        {"every row", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1},
                       {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}, {18, 1}, {19, 1}, {20, 1},
                       {21, 1}, {22, 1}, {23, 1}, {24, 78}}, {{0, 1, 24, 78}}},
    };
    for (const Case& c : cases) {
        ConsoleCells wanted = shown;
        for (const auto& [row, column] : c.changes) Change(wanted, row, column);
        const std::vector<CellRectangle> got = ChangedRectangles(shown, wanted);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.expected[i]) << c.what << " #" << i;
    }
}

TEST(ConsoleCells, OnAWindowOf24RowsRow25IsNeitherDrawnNorCounted) {
    ConsoleCells shown{};
    ConsoleCells wanted = shown;
    Change(wanted, 23, 0);  // row 24
    Change(wanted, 24, 3);  // row 25
    const std::vector<CellRectangle> on_24 = ChangedRectangles(shown, wanted, 24);
    ASSERT_EQ(on_24.size(), 1u);
    EXPECT_EQ(on_24[0], (CellRectangle{23, 0, 23, 0}));
    EXPECT_EQ(ChangedRectangles(shown, wanted).back(), (CellRectangle{23, 0, 24, 3}));
}

TEST(ConsoleCells, TooSmallBelow80x24AndTheRowsShown) {
    const struct {
        int rows, columns;
        bool too_small;
        int shown;
    } cases[] = {
        {25, 80, false, 25}, {24, 80, false, 24}, {50, 132, false, 25}, {23, 80, true, 24}, {24, 79, true, 24},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConsoleTooSmall(c.rows, c.columns), c.too_small) << c.columns << " x " << c.rows;
        if (!c.too_small) {
            EXPECT_EQ(ConsoleShownRows(c.rows), c.shown) << c.columns << " x " << c.rows;
        }
    }
}

TEST(ConsoleCells, TheSizeNoticeFitsTheWindow) {
    EXPECT_EQ(ConsoleSizeNotice(20, 79), "Valdrix needs a console of at least 80 x 24; this one is 79 x 20.");
    EXPECT_EQ(ConsoleSizeNotice(20, 65), "Valdrix needs a console of at least 80 x 24; this one is 65 x 20.");
    EXPECT_EQ(ConsoleSizeNotice(20, 64), "Valdrix needs 80 x 24");
    EXPECT_EQ(ConsoleSizeNotice(23, 40), "Valdrix needs 80 x 24");
    EXPECT_EQ(ConsoleSizeNotice(10, 7), "Valdrix");
    EXPECT_EQ(ConsoleSizeNotice(1, 0), "");
}

}  // namespace
}  // namespace vx
