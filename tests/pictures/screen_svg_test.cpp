// Video memory as a picture: each glyph over its cell's background in the
// cell's colours, text escaped for XML, cells whose text cannot show left
// out, and the cursor where it is shown.
#include "tools/pictures/screen_svg.h"

#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace vx {
namespace {

void Put(VideoMemory& video, int row, int column, std::uint8_t ch, std::uint8_t attr) {
    video.PutCell(VideoMemory::CellOffset(0, row, column), ch, attr);
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(ScreenSvg, GlyphsOverTheirBackgroundsInTheirColours) {
    VideoMemory video;  // all zero: blank cells, black on black
    Put(video, 1, 1, '<', 14);
    Put(video, 1, 2, '&', 14);
    Put(video, 1, 3, 205, 14);  // the double horizontal line
    Put(video, 2, 3, 'X', 0);   // a blanked field: nothing shows
    Put(video, 2, 5, 'A', 0x4E);
    Put(video, 3, 80, 'Z', 0x8F);  // blinking bright white: shown steadily
    HardwareCursor cursor;
    cursor.visible = true;
    cursor.row = 2;
    cursor.column = 3;
    const std::string svg = pictures::ScreenSvg(video, cursor, "A <test>");

    EXPECT_NE(svg.find("<title>A &lt;test&gt;</title>"), std::string::npos);
    EXPECT_NE(svg.find(" fill=\"#FFFF55\">&lt;&amp;\u2550</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(" fill=\"#FFFFFF\">Z</text>"), std::string::npos) << svg;
    EXPECT_EQ(svg.find(">X<"), std::string::npos) << svg;
    EXPECT_EQ(Count(svg, "<text"), 3) << svg;

    // The red background of the one cell, and its glyph at the same place.
    std::smatch rect, glyph;
    ASSERT_TRUE(std::regex_search(svg, rect, std::regex("<rect x=\"([0-9.]+)\" y=\"([0-9.]+)\"[^>]*fill=\"#AA0000\"")));
    ASSERT_TRUE(std::regex_search(svg, glyph, std::regex("<text x=\"([0-9.]+)\"[^>]*fill=\"#FFFF55\">A<")));
    EXPECT_EQ(rect[1], glyph[1]);

    // The cursor on a cell whose own colour would hide it: light grey.
    EXPECT_NE(svg.find("fill=\"#AAAAAA\"/>\n</svg>"), std::string::npos) << svg;
    cursor.visible = false;
    EXPECT_EQ(Count(pictures::ScreenSvg(video, cursor, "t"), "<rect"), 2);  // the screen and the red cell
}

}  // namespace
}  // namespace vx
