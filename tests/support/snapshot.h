// Test support: a page of video memory as pictures, compared with a
// picture written in the test as it would show:
//
//     EXPECT_EQ(TextPicture(p.video), Picture(R"(
//     ╔══════ ... ══════╗
//     ║ F1  -  Def 1    ║
//     ...)"));
//
// The text picture has the 25 rows of the page, each cell as its code page
// 437 glyph in UTF-8 (but for the blanks 0 and 255, drawn as ␀ and ⍽, so
// that the picture tells every byte apart); the attribute picture the same
// rows, each cell as the character a legend gives its attribute ('?' for
// one the legend lacks).
// Both leave out the blanks at the end of a row, and end every row with a
// line feed. A picture written in a test may stop after its last row that
// is not empty: the empty rows below it are understood.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/cp437.h"
#include "pc/platform.h"
#include "support/utf8.h"

namespace vx::test {

// The attribute picture's characters, by attribute.
using Legend = std::vector<std::pair<std::uint8_t, char>>;

// The attributes the program's screens use: light grey on black (the
// screen as found), the frame (yellow on black), the banners (yellow on
// red), labels and messages (bright white), slot texts (light cyan),
// column headers (light red), a line being typed (light green), and the
// blanked field (black on black).
inline const Legend kScreenLegend = {{7, ' '},  {14, 'f'}, {78, 'b'}, {15, 'l'},
                                     {11, 's'}, {12, 'h'}, {10, 'g'}, {0, '0'}};

namespace snapshot_detail {

inline void EndRow(std::string& picture, std::size_t row_start) {
    std::size_t end = picture.size();
    while (end > row_start && picture[end - 1] == ' ') --end;
    picture.resize(end);
    picture += '\n';
}

}  // namespace snapshot_detail

inline std::string TextPicture(const VideoMemory& video, int page = 0) {
    std::string picture;
    for (int row = 1; row <= kScreenRows; ++row) {
        const std::size_t row_start = picture.size();
        for (int column = 1; column <= kScreenColumns; ++column) {
            const std::uint8_t code = video.Char(row, column, page);
            picture += Utf8Of(code == 0 ? U'␀' : code == 255 ? U'⍽' : Cp437Glyph(code));
        }
        snapshot_detail::EndRow(picture, row_start);
    }
    return picture;
}

inline std::string AttributePicture(const VideoMemory& video, const Legend& legend = kScreenLegend, int page = 0) {
    std::string picture;
    for (int row = 1; row <= kScreenRows; ++row) {
        const std::size_t row_start = picture.size();
        for (int column = 1; column <= kScreenColumns; ++column) {
            char shown = '?';
            for (const auto& [attribute, ch] : legend) {
                if (attribute == video.Attr(row, column, page)) shown = ch;
            }
            picture += shown;
        }
        snapshot_detail::EndRow(picture, row_start);
    }
    return picture;
}

// A picture as written in a test: a raw string that starts on the line
// after its opening, so that every row of it lines up, with the empty rows
// after its last one added.
inline std::string Picture(std::string_view drawn) {
    if (!drawn.empty() && drawn.front() == '\n') drawn.remove_prefix(1);
    std::string picture(drawn);
    if (!picture.empty() && picture.back() != '\n') picture += '\n';
    int rows = 0;
    for (char c : picture) rows += c == '\n';
    for (; rows < kScreenRows; ++rows) picture += '\n';
    return picture;
}

}  // namespace vx::test
