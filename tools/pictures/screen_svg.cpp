#include "tools/pictures/screen_svg.h"

#include <array>
#include <cstdio>

#include "pc/cp437.h"

namespace vx::pictures {

namespace {

// The PC's colours, 0 to 15, as the colour adapters show them.
constexpr std::array<const char*, 16> kPalette{
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

// A cell as wide as a glyph of the font and as high as its whole line, so
// that the box glyphs of neighbouring cells join; glyphs are placed cell by
// cell, so another monospace font keeps the grid too.
constexpr double kFontSize = 16;
constexpr double kCellWidth = 9.63;
constexpr double kCellHeight = 18.63;
constexpr double kBaseline = 14.85;  // from the cell's top
constexpr double kMargin = 8;

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

double CellX(int column) { return kMargin + (column - 1) * kCellWidth; }
double CellY(int row) { return kMargin + (row - 1) * kCellHeight; }

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendEscaped(std::string& out, char32_t c) {
    switch (c) {
    case U'&': out += "&amp;"; break;
    case U'<': out += "&lt;"; break;
    case U'>': out += "&gt;"; break;
    default: AppendUtf8(out, c);
    }
}

// Foreground and background of an attribute. Bit 7 is blink on the colour
// adapters; a picture shows the text steadily.
int Foreground(std::uint8_t attribute) { return attribute & 15; }
int Background(std::uint8_t attribute) { return (attribute >> 4) & 7; }

}  // namespace

std::string ScreenSvg(const VideoMemory& video, const HardwareCursor& cursor, std::string_view title) {
    const double width = 2 * kMargin + kScreenColumns * kCellWidth;
    const double height = 2 * kMargin + kScreenRows * kCellHeight;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(width) + "\" height=\"" +
                      Number(height) + "\" viewBox=\"0 0 " + Number(width) + " " + Number(height) + "\">\n";
    svg += "<title>";
    for (char c : title) AppendEscaped(svg, static_cast<unsigned char>(c));
    svg += "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";

    // Backgrounds other than black, one rectangle for each run of a colour.
    svg += "<g shape-rendering=\"crispEdges\">\n";
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns;) {
            const int colour = Background(video.Attr(row, column));
            int end = column;
            while (end <= kScreenColumns && Background(video.Attr(row, end)) == colour) ++end;
            if (colour != 0) {
                svg += "<rect x=\"" + Number(CellX(column)) + "\" y=\"" + Number(CellY(row)) + "\" width=\"" +
                       Number((end - column) * kCellWidth) + "\" height=\"" + Number(kCellHeight) + "\" fill=\"" +
                       kPalette[static_cast<std::size_t>(colour)] + "\"/>\n";
            }
            column = end;
        }
    }
    svg += "</g>\n";

    // The glyphs: one text for each run of visible glyphs of one colour,
    // starting at its first cell and held to the width of its cells, so
    // that a font of another width keeps the grid. A blank, or a glyph in
    // its own background colour, shows nothing.
    svg += "<g font-family=\"'DejaVu Sans Mono', Menlo, Consolas, 'Liberation Mono', monospace\" font-size=\"" +
           Number(kFontSize) + "\">\n";
    const auto visible = [&video](int row, int column) {
        const std::uint8_t attribute = video.Attr(row, column);
        return Cp437Glyph(video.Char(row, column)) != U' ' && Foreground(attribute) != Background(attribute);
    };
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns;) {
            if (!visible(row, column)) {
                ++column;
                continue;
            }
            const int colour = Foreground(video.Attr(row, column));
            std::string glyphs;
            int end = column;
            for (; end <= kScreenColumns && visible(row, end) && Foreground(video.Attr(row, end)) == colour; ++end) {
                AppendEscaped(glyphs, Cp437Glyph(video.Char(row, end)));
            }
            svg += "<text x=\"" + Number(CellX(column)) + "\" y=\"" + Number(CellY(row) + kBaseline) + "\"";
            if (end - column > 1) {
                svg += " textLength=\"" + Number((end - column) * kCellWidth) + "\" lengthAdjust=\"spacingAndGlyphs\"";
            }
            svg += " fill=\"" + std::string(kPalette[static_cast<std::size_t>(colour)]) + "\">" + glyphs + "</text>\n";
            column = end;
        }
    }
    svg += "</g>\n";

    // The hardware cursor in the colour of its cell's text (light grey on a
    // cell whose text would not show): the bottom scan lines, or the lower
    // half of the cell as a block in insert mode.
    if (cursor.visible) {
        const double cursor_height = cursor.shape == CursorShape::Block ? kCellHeight / 2 : 2;
        const std::uint8_t attribute = video.Attr(cursor.row, cursor.column);
        const int colour = Foreground(attribute) == Background(attribute) ? 7 : Foreground(attribute);
        svg += "<rect x=\"" + Number(CellX(cursor.column)) + "\" y=\"" +
               Number(CellY(cursor.row) + kCellHeight - cursor_height) + "\" width=\"" + Number(kCellWidth) +
               "\" height=\"" + Number(cursor_height) + "\" fill=\"" +
               kPalette[static_cast<std::size_t>(colour)] + "\"/>\n";
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace vx::pictures
