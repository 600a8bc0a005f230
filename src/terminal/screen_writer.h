// Page 0 on a terminal, written by the program itself over the terminal's
// terminfo description: a copy of what the terminal shows and, for each
// update, only the bytes that bring the terminal from that to page 0 and
// the hardware cursor now.
//
// An update sends the changed cells only (terminal/cell_diff), reaching
// each run of them by the shortest of the cursor motions the terminal has
// (terminal/cursor_motion), changes the rendition only where a cell needs
// another one (terminal/pen; it is kept from one update to the next), and
// erases a run of blanks where the terminal can and it is shorter. The
// screen stays on the terminal's main screen and at its top left; nothing
// is drawn beyond the 80 x 25 cells, and the terminal's bottom-right cell
// is written without making it scroll. A terminal of 24 rows shows rows 1
// to 24: row 25 only ever holds the function-key line, which is not seen
// there. While the terminal is smaller than 80 x 24 it shows a notice of
// the size needed and the way out instead (terminal/size_notice).
//
// The writer only makes bytes; the terminal session sends them, one write
// for each update.
#pragma once

#include <string>

#include "pc/cp437.h"
#include "pc/platform.h"
#include "terminal/shell_position.h"
#include "terminal/size_notice.h"
#include "terminal/terminal_glyphs.h"
#include "terminal/terminfo.h"
#include "terminal/writer_state.h"

namespace vx {

class ScreenWriter {
public:
    // Sets the writer up for a terminal, its glyphs chosen for `charset`,
    // in monochrome when `no_color`. Nothing is sent yet.
    void Start(const Terminfo& terminal, const Charset& charset, bool no_color);

    // The terminal's size now (as it claims it; any size costs nothing
    // more): everything is drawn again at the next update.
    void SetTerminalSize(int rows, int columns);

    // Nothing the terminal shows is known any more (it was stopped, or
    // something else wrote to it): the next update sets it up again
    // (keypad, line-drawing set, cursor visibility and style) and draws
    // every cell.
    void Forget();

    // The bytes of one update: owed bells, the set-up when due, and what
    // brings the terminal to page 0 and the cursor. While the terminal is
    // too small, the notice of the size needed instead.
    void WriteUpdate(const VideoMemory& video, const HardwareCursor& cursor);

    // The bytes that leave the terminal as it was found (LeaveBytes). The
    // writer then knows nothing of the terminal.
    void WriteLeave(const VideoMemory& video, const HardwareCursor& cursor);

    // The way out for the screen the terminal shows, without changing the
    // writer: what the end of the run and a stop send, and a crash. The
    // shell goes on below the last screen (ShellPosition), or below the
    // size notice while that shows.
    std::string LeaveBytes(const VideoMemory& video, const HardwareCursor& cursor) const;
    // ... with the shell's position given.
    std::string LeaveBytes(ScreenPosition shell) const;

    // Rings the terminal's bell with the next update.
    void OweBell() { ++state_.bells; }

    // The bytes made and not yet sent, handed over; the writer keeps none.
    std::string TakeBytes();

    // The terminal is smaller than 80 x 24: its notice shows.
    bool TooSmall() const { return state_.too_small; }
    // The rows of page 0 the terminal shows: 24 or 25.
    int ShownRows() const { return vx::ShownRows(state_); }
    ColourDepth Depth() const { return state_.depth; }

private:
    WriterState state_;
};

}  // namespace vx
