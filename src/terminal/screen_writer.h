// Page 0 on a terminal, written by the program itself over the terminal's
// terminfo description: a copy of what the terminal shows (glyph and look
// of every cell, where its cursor stands, its rendition, its cursor's
// visibility and style) and, for each update, only the bytes that bring
// the terminal from that to page 0 and the hardware cursor now.
//
// An update sends the changed cells only, reaching each run of them by the
// shortest of the cursor motions the terminal has (an absolute move, a
// short relative one, or writing again the few unchanged cells between
// two changes), changes the rendition only where a cell needs another one
// (it is kept from one update to the next), and erases a run of blanks
// where the terminal can and it is shorter. The screen stays on the
// terminal's main screen and at its top left; nothing is drawn beyond the
// 80 x 25 cells, and the terminal's bottom-right cell is written without
// making it scroll. A terminal of 24 rows shows rows 1 to 24: row 25 only
// ever holds the function-key line, which is not seen there.
//
// The writer only makes bytes (into `out`); the terminal session sends
// them, one write for each update.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pc/cp437.h"
#include "pc/platform.h"
#include "terminal/shell_position.h"
#include "terminal/terminal_glyphs.h"
#include "terminal/terminfo.h"

namespace vx {

// The fewest rows a terminal may have: on 24, row 25 is not shown.
constexpr int kFewestRows = 24;

// A look as the terminal shows it, packed: the foreground in bits 0 to 3
// and the background in bits 4 to 7 (ANSI colour numbers) when kLookColour
// is set, else the terminal's own colours; and the renditions.
using PackedLook = std::uint16_t;
constexpr PackedLook kLookBold = 1u << 8;
constexpr PackedLook kLookBlink = 1u << 9;
constexpr PackedLook kLookReverse = 1u << 10;
constexpr PackedLook kLookColour = 1u << 11;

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

// The terminal's motions, expanded once when first needed: the cursor
// address of every cell, and the motions that take one number (hpa, vpa,
// cuf, cub, cud, cuu, ech) for numbers below 128.
struct MotionCache {
    enum Motion { kHpa, kVpa, kCuf, kCub, kCud, kCuu, kEch, kMotions };
    static constexpr int kNumbers = 128;
    std::array<std::string, kScreenRows * kScreenColumns> cup;
    std::array<std::array<std::string, kNumbers>, kMotions> one;
};

struct ScreenWriter {
    const Terminfo* terminal = nullptr;
    GlyphTable glyphs;
    ColourDepth depth = ColourDepth::Monochrome;
    std::array<PackedLook, 256> looks{};   // the look of every attribute
    std::array<bool, 256> blank_attribute{};  // attributes whose glyphs do not show

    int rows = kScreenRows;  // the terminal's size
    int columns = kScreenColumns;
    bool too_small = false;

    ScreenCells shown{};
    ScreenCells wanted{};  // page 0 as the terminal is to show it (during an update)
    int cursor_cell = -1;  // the cell the cursor is to stand on (during an update); -1 hidden
    bool repaint = true;   // the terminal's cells are not known: clear and draw all
    TerminalState now;
    int visibility = -1;      // of the cursor: 0 hidden, 1 normal, 2 very visible; -1 not known
    int style = -1;           // the cursor style last set with Ss; -1 none or not known
    bool style_used = false;  // the run has set a style
    bool set_up = false;      // keypad transmit mode and the line-drawing set sent
    bool notice_shown = false;
    int bells = 0;            // owed to the next update

    MotionCache motions;
    std::string out;  // bytes made and not yet sent
};

// Makes a writer for a terminal, its glyphs chosen for `charset`, in
// monochrome when `no_color`. Nothing is sent yet.
void StartWriter(ScreenWriter& w, const Terminfo& terminal, const Charset& charset, bool no_color);

// The terminal's size now (as it claims it; any size costs nothing more):
// everything is drawn again at the next update.
void SetTerminalSize(ScreenWriter& w, int rows, int columns);

// Nothing the terminal shows is known any more (it was stopped, or
// something else wrote to it): the next update sets it up again (keypad,
// line-drawing set, cursor visibility and style) and draws every cell.
void ForgetTerminal(ScreenWriter& w);

// The bytes of one update into `w.out`: owed bells, the set-up when due,
// and what brings the terminal to page 0 and the cursor. While the
// terminal is too small, the notice of the size needed instead.
void WriteUpdate(ScreenWriter& w, const VideoMemory& video, const HardwareCursor& cursor);

// The bytes that leave the terminal as it was found, into `w.out`: the
// line-drawing set and the rendition reset after the last cell, keypad
// transmit mode off, the cursor visible in the terminal's own style (the
// entry's Se where the run set a style; nothing where it never did), at
// the shell's position (past row 25: the screen scrolled by that one
// line). The writer then knows nothing of the terminal.
void WriteLeave(ScreenWriter& w, const VideoMemory& video, const HardwareCursor& cursor);

// The same bytes for the screen the terminal shows, without changing the
// writer: what a crash sends. The shell goes on below the last screen
// (ShellPosition), or below the size notice while that shows.
std::string LeaveBytes(const ScreenWriter& w, const VideoMemory& video, const HardwareCursor& cursor);
// ... with the shell's position given.
std::string LeaveBytes(const ScreenWriter& w, ScreenPosition shell);

// Rings the terminal's bell with the next update.
inline void OweBell(ScreenWriter& w) { ++w.bells; }

// The rows of page 0 the terminal shows: 24 or 25.
int ShownRows(const ScreenWriter& w);

// The notice shown while the terminal is smaller than 80 x 24, fitted to
// its width.
std::string SizeNotice(int rows, int columns);

}  // namespace vx
