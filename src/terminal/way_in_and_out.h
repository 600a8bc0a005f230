// The way into the terminal and out of it: the set-up an update sends
// first (the line-drawing set enabled, keypad transmit mode), the cursor
// hidden or shown in the PC's style, and the bytes that leave the
// terminal as it was found.
#pragma once

#include <string>

#include "pc/platform.h"
#include "terminal/shell_position.h"
#include "terminal/writer_state.h"

namespace vx {

// Owed bells, and the set-up where the terminal is not (or no longer
// known to be) set up.
void AddWayIn(WriterState& w);

// How the cursor is to be seen: hidden while the terminal is too small.
Visibility VisibilityFor(const WriterState& w, const HardwareCursor& cursor);

// Hides the cursor, unless it is known to be hidden.
void HideCursor(WriterState& w);

// Puts the cursor at (row, column), 0-based, seen as `visibility`, in the
// PC's style (a blinking underline, or a blinking block) where the
// terminal sets styles.
void ShowCursor(WriterState& w, int row, int column, Visibility visibility, CursorShape shape);

// The bytes that leave the terminal as it was found: the line-drawing set
// and the rendition reset after the last cell, keypad transmit mode off,
// the cursor visible in the terminal's own style (the entry's Se where the
// run set a style; nothing where it never did), at the shell's position
// (past row 25: the screen scrolled by that one line), and everything from
// the start of the shell's row to the end of the terminal erased in the
// default rendition, so that the shell starts on its own colours.
std::string LeaveBytes(const WriterState& w, ScreenPosition shell);

}  // namespace vx
