// What the screen writer keeps between updates: its copy of what the
// terminal shows (glyph and look of every cell, where its cursor stands,
// its rendition and character set, its cursor's visibility and style), the
// terminal's size, the look of every attribute, and the bytes made and not
// yet sent. The writer's parts (the pen, the cursor motion, the cell diff,
// the way in and out) all work on it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/cp437.h"
#include "pc/platform.h"
#include "pc/size_rule.h"
#include "terminal/terminal_glyphs.h"
#include "terminal/terminfo.h"

namespace vx {

// A look as the terminal shows it, packed: the foreground in bits 0 to 3
// and the background in bits 4 to 7 (ANSI colour numbers) when kLookColour
// is set, else the terminal's own colours; and the renditions.
using PackedLook = std::uint16_t;
constexpr PackedLook kLookBold = 1u << 8;
constexpr PackedLook kLookBlink = 1u << 9;
constexpr PackedLook kLookReverse = 1u << 10;
constexpr PackedLook kLookColour = 1u << 11;
constexpr PackedLook kRenditions = kLookBold | kLookBlink | kLookReverse;

// The glyph code of a blank cell, whatever code stands in video memory.
constexpr std::uint8_t kBlankGlyph = ' ';

// A cell as the terminal shows it: the glyph (the lowest code shown
// alike; 0 when not known) and its look.
struct ShownCell {
    std::uint8_t glyph = 0;
    PackedLook look = 0;
    bool operator==(const ShownCell&) const = default;
};

enum class LineDrawingState { Off, On, Unknown };

// Where the bytes sent so far leave the terminal.
struct TerminalState {
    int row = 0;  // 0-based
    int column = 0;
    bool at_known = false;
    bool wrap_pending = false;  // column 80 written: the column is not certain (a wrap held back)
    PackedLook pen = 0;
    bool pen_known = false;
    LineDrawingState line_drawing = LineDrawingState::Unknown;
};

using ScreenCells = std::array<ShownCell, kScreenRows * kScreenColumns>;

// The index of a cell (0-based row and column) in ScreenCells.
constexpr std::size_t CellIndex(int row, int column) { return static_cast<std::size_t>(row * kScreenColumns + column); }

// The terminal's motions, expanded once when first needed: the cursor
// address of every cell, and the motions that take one number (hpa, vpa,
// cuf, cub, cud, cuu, ech) for numbers below 128.
struct MotionCache {
    enum Motion { kHpa, kVpa, kCuf, kCub, kCud, kCuu, kEch, kMotions };
    static constexpr int kNumbers = 128;
    std::array<std::string, kScreenRows * kScreenColumns> cup;
    std::array<std::array<std::string, kNumbers>, kMotions> one;
};

// Cursor visibility as the terminal was last told it.
enum class Visibility { Unknown = -1, Hidden = 0, Normal = 1, VeryVisible = 2 };

struct WriterState {
    const Terminfo* terminal = nullptr;
    GlyphTable glyphs;
    ColourDepth depth = ColourDepth::Monochrome;
    std::array<PackedLook, 256> looks{};      // the look of every attribute
    std::array<bool, 256> blank_attribute{};  // attributes whose glyphs do not show

    int rows = kScreenRows;  // the terminal's size
    int columns = kScreenColumns;
    bool too_small = false;

    ScreenCells shown{};
    ScreenCells wanted{};  // page 0 as the terminal is to show it (during an update)
    int cursor_cell = -1;  // the cell the cursor is to stand on (during an update); -1 hidden
    bool repaint = true;   // the terminal's cells are not known: clear and draw all
    TerminalState now;
    Visibility visibility = Visibility::Unknown;
    int style = -1;           // the cursor style last set with Ss; -1 none or not known
    bool style_used = false;  // the run has set a style
    bool set_up = false;      // keypad transmit mode and the line-drawing set sent
    bool notice_shown = false;
    int bells = 0;  // owed to the next update

    MotionCache motions;
    std::string out;  // bytes made and not yet sent

    const Terminfo& Term() const { return *terminal; }
};

// The rows of page 0 the terminal shows: 24 or 25.
inline int ShownRows(const WriterState& w) { return ShownRowsOf(w.rows); }

}  // namespace vx
