// What page 0 is to look like on a terminal, worked out from the code
// page, the palette and the terminal's line-drawing table apart from the
// screen writer's own tables, and where an emulator's screen differs from
// it.
#pragma once

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>

#include "emulator/emulated_terminal.h"
#include "pc/cp437.h"
#include "pc/platform.h"
#include "terminal/terminfo.h"

namespace vx::test {

// What libvterm shows for a byte sent with the VT100 line-drawing set
// selected.
inline char32_t LineDrawingShown(unsigned char b) {
    static const char32_t kSet[] = {U'◆', U'▒', U'␉', U'␌', U'␍', U'␊', U'°', U'±', U'␤', U'␋', U'┘', U'┐', U'┌', U'└', U'┼', U'⎺',
                                    U'⎻', U'─', U'⎼', U'⎽', U'├', U'┤', U'┴', U'┬', U'│', U'⩽', U'⩾', U'π', U'≠', U'£', U'·'};
    if (b >= 0x60 && b <= 0x7E) return kSet[b - 0x60];
    return b;
}

// What page 0 is to look like on the terminal, cell by cell: the code
// page 437 glyph (in a UTF-8 locale), or its line-drawing form or closest
// ASCII character; the colours and renditions of the PC attribute at the
// terminal's depth.
class Expectation {
public:
    Expectation(const Terminfo& terminal, ColourDepth depth, bool utf8) : t_(terminal), depth_(depth), utf8_(utf8) {}

    EmulatedTerminal::Cell Of(std::uint8_t code, std::uint8_t attribute) const {
        const CellLook look = LookOf(attribute, depth_);
        EmulatedTerminal::Cell cell;
        cell.ch = look.blank ? U' ' : Glyph(code);
        if (depth_ != ColourDepth::Monochrome) {
            cell.foreground = look.foreground;
            cell.background = look.background;
        }
        cell.bold = look.bold && !t_.bold.empty();
        cell.blink = look.blink && !t_.blink.empty();
        cell.reverse = look.reverse && !t_.rev.empty();
        return cell;
    }

private:
    char32_t Glyph(std::uint8_t code) const {
        const char32_t wide = Cp437Glyph(code);
        if (utf8_ || wide < 128) return wide;
        const NarrowGlyph narrow = Cp437NarrowGlyph(code);
        if (narrow.line_drawing != 0 && !t_.smacs.empty() && !t_.rmacs.empty()) {
            for (std::size_t i = 0; i + 1 < t_.acsc.size(); i += 2) {
                const auto b = static_cast<unsigned char>(t_.acsc[i + 1]);
                if (t_.acsc[i] == narrow.line_drawing && b >= 0x20 && b < 0x7F) return LineDrawingShown(b);
            }
        }
        return static_cast<char32_t>(narrow.ascii);
    }

    const Terminfo& t_;
    ColourDepth depth_;
    bool utf8_;
};

inline std::string Describe(const EmulatedTerminal::Cell& c) {
    std::ostringstream s;
    s << "U+" << std::hex << static_cast<unsigned>(c.ch) << std::dec << " fg " << c.foreground << " bg " << c.background
      << (c.bold ? " bold" : "") << (c.blink ? " blink" : "") << (c.reverse ? " reverse" : "");
    return s.str();
}

// Whether a person sees the two cells alike: the glyph, the background,
// reverse video, and the foreground (with bold and blinking) of a cell
// that is not an unreversed blank, or that the cursor stands on.
inline bool SeenAlike(const EmulatedTerminal::Cell& got, const EmulatedTerminal::Cell& want, bool under_cursor = false) {
    if (got == want) return true;
    if (under_cursor || got.ch != U' ' || want.ch != U' ' || got.reverse || want.reverse) return false;
    return got.background == want.background;
}

// Where the emulator differs from page 0 and the cursor; empty when it
// shows them. `skip_bottom_right`: a cell the terminal cannot write. On a
// terminal of 24 rows, rows 1 to 24 of page 0.
inline std::string Differences(const EmulatedTerminal& term, const VideoMemory& video, const HardwareCursor& cursor,
                        const Expectation& expected, bool skip_bottom_right = false) {
    std::ostringstream s;
    int shown = 0;
    const int rows = std::min(term.rows(), kScreenRows);
    for (int row = 1; row <= rows && shown < 4; ++row) {
        for (int column = 1; column <= kScreenColumns && shown < 4; ++column) {
            if (skip_bottom_right && row == rows && column == kScreenColumns) continue;
            const auto want = expected.Of(video.Char(row, column), video.Attr(row, column));
            const auto got = term.At(row - 1, column - 1);
            const bool under_cursor = cursor.visible && row == cursor.row && column == cursor.column;
            if (!SeenAlike(got, want, under_cursor)) {
                s << "cell " << row << "," << column << " (code " << int(video.Char(row, column)) << ", attribute "
                  << int(video.Attr(row, column)) << "): " << Describe(got) << ", wanted " << Describe(want) << "; ";
                ++shown;
            }
        }
    }
    // Beyond the screen, on a larger terminal: nothing drawn, and one look
    // throughout (the one the terminal was cleared in), so that no erase
    // of the screen's own cells carries a colour past them.
    std::optional<EmulatedTerminal::Cell> beyond;
    int beyond_row = 0, beyond_column = 0;
    for (int row = 0; row < term.rows() && shown < 4; ++row) {
        for (int column = 0; column < term.columns(); ++column) {
            if (row < kScreenRows && column < kScreenColumns) continue;
            const EmulatedTerminal::Cell cell = term.At(row, column);
            if (cell.ch != U' ') {
                s << "drawn beyond the screen at " << row + 1 << "," << column + 1 << "; ";
                ++shown;
                break;
            }
            if (!beyond) {
                beyond = cell;
                beyond_row = row;
                beyond_column = column;
            } else if (cell.background != beyond->background || cell.reverse != beyond->reverse) {
                s << "a look beyond the screen at " << row + 1 << "," << column + 1 << ": " << Describe(cell) << ", at "
                  << beyond_row + 1 << "," << beyond_column + 1 << ": " << Describe(*beyond) << "; ";
                ++shown;
                break;
            }
        }
    }
    if (term.cursor_visible() != cursor.visible) s << "cursor " << (term.cursor_visible() ? "shown" : "hidden") << "; ";
    if (cursor.visible && cursor.row <= rows && (term.CursorRow() != cursor.row - 1 || term.CursorColumn() != cursor.column - 1)) {
        s << "cursor at " << term.CursorRow() + 1 << "," << term.CursorColumn() + 1 << ", wanted " << cursor.row << ","
          << cursor.column << "; ";
    }
    return s.str();
}

}  // namespace vx::test
