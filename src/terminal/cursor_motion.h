// The cursor motion: how the terminal's cursor is brought to a cell by the
// fewest bytes, and where writing a glyph leaves it.
//
// The candidates are the absolute move (cup, or home for the top left),
// the relative moves from where the cursor stands or from the row's start
// after a carriage return (one-step motions repeated, the motions that
// take a count, hpa and vpa), and writing again the few cells on the way.
// Each costs its bytes, and, when the cell to be written there is known,
// the bytes of the pen change that cell will need after it.
#pragma once

#include <string>

#include "terminal/writer_state.h"

namespace vx {

// A motion with one number, added to `out` (expanded once, for numbers
// below MotionCache::kNumbers); nothing when the terminal has none.
void AddMotion(WriterState& w, MotionCache::Motion which, int n, std::string& out);

// A cell's rendition, character set and glyph at the cursor `s`, and the
// cursor one column on (or held at the last column, or wrapped, as the
// terminal does).
void AddGlyph(const WriterState& w, TerminalState& s, const ShownCell& cell, std::string& out);

// Brings the cursor to (row, column), 0-based, by the cheapest candidate,
// into `w.out`. `target`, when given, is the cell to be written there.
// Cells written again on the way are recorded in `w.shown`.
void AddMove(WriterState& w, int row, int column, const ShownCell* target);

}  // namespace vx
