// The cell diff: page 0 as the terminal is to show it, set against the
// writer's copy of what it shows, and the bytes for the cells that differ.
//
// Cells that show alike (the same glyph bytes, blanks whose differences
// nobody sees) are not sent; a run of blanks is erased where that is
// shorter than writing it; the terminal's bottom-right cell is written
// without making it scroll.
#pragma once

#include "pc/platform.h"
#include "terminal/writer_state.h"

namespace vx {

// Page 0 as the terminal is to show it, into `w.wanted`: glyphs that do
// not show as blanks.
void TakeWanted(WriterState& w, const VideoMemory& video);

// Clears the whole terminal in the look most blanks of `w.wanted` have,
// where the terminal can erase in it (else in its own colours); every cell
// is then known to be that blank, or, where it cannot clear, not known.
void ClearAll(WriterState& w);

// Writes every cell of `w.wanted` that differs from what the terminal
// shows, row by row. A blank that differs only where nobody sees it (away
// from the cursor at `w.cursor_cell`, -1 when it is hidden) is left as it
// is.
void WriteChangedCells(WriterState& w);

}  // namespace vx
