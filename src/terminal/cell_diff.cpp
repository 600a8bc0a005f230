#include "terminal/cell_diff.h"

#include <string>

#include "terminal/cursor_motion.h"
#include "terminal/pen.h"

namespace vx {

namespace {

// Blanks in a run longer than this are weighed for erasing with ech.
constexpr int kShortestEchRun = 5;
// ... and erased only where ech is this much shorter than the spaces: a
// motion past the run usually follows, as the cursor stays where the
// erase began.
constexpr int kEchMargin = 4;

// The look most blanks of page 0 have: the one to clear the screen in.
PackedLook CommonBlankLook(const WriterState& w) {
    std::array<std::uint16_t, 1u << 12> counts{};
    PackedLook common = w.looks[kPlainAttribute];
    std::uint16_t most = 0;
    for (const ShownCell& cell : w.wanted) {
        if (cell.glyph != kBlankGlyph) continue;
        const std::uint16_t n = ++counts[cell.look & 0x0FFF];
        if (n > most) {
            most = n;
            common = cell.look;
        }
    }
    return common;
}

bool AtCursor(const WriterState& w, int row, int column) { return static_cast<int>(CellIndex(row, column)) == w.cursor_cell; }

// Blanks that differ from what is shown only where nobody sees it are
// taken as they are shown.
void KeepUnseenDifferences(WriterState& w, int rows) {
    for (int i = 0; i < rows * kScreenColumns; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (i != w.cursor_cell && BlanksAlike(w.shown[at], w.wanted[at])) w.wanted[at] = w.shown[at];
    }
}

// A run of blanks like `want` from `column` on: where it ends, and how
// many cells up to its last changed one.
struct BlankRun {
    int end;
    int spaces;
};

BlankRun RunOfBlanks(const WriterState& w, int row, int column, const ShownCell& want) {
    auto alike = [&](int c) {
        const ShownCell& cell = w.wanted[CellIndex(row, c)];
        return cell == want || (!AtCursor(w, row, c) && BlanksAlike(cell, want));
    };
    int end = column;
    int last_changed = column;
    while (end < kScreenColumns && alike(end)) {
        if (w.shown[CellIndex(row, end)] != w.wanted[CellIndex(row, end)]) last_changed = end;
        ++end;
    }
    return {end, last_changed - column + 1};
}

// Erases from `column` to `end` with `erase` in the pen of `want`.
void Erase(WriterState& w, int row, int column, int end, const ShownCell& want, const std::string& erase) {
    AddMove(w, row, column, &want);
    AddPen(w.Term(), w.now, want.look, w.out);
    w.out += erase;
    for (int c = column; c < end; ++c) w.shown[CellIndex(row, c)] = want;
}

// The changed blanks like `want` from `column` on, erased in one go where
// that is shorter than writing them: the column after the erased ones, or
// `column` where writing them wins.
int EraseBlanks(WriterState& w, int row, int column, const ShownCell& want) {
    const Terminfo& t = w.Term();
    const BlankRun run = RunOfBlanks(w, row, column, want);
    if (run.end == kScreenColumns && w.columns == kScreenColumns && !t.el.empty() &&
        static_cast<int>(t.el.size()) < run.spaces) {
        Erase(w, row, column, kScreenColumns, want, t.el);
        return kScreenColumns;
    }
    if (t.ech.empty() || run.spaces < kShortestEchRun) return column;
    std::string erase;
    AddMotion(w, MotionCache::kEch, run.spaces, erase);
    if (static_cast<int>(erase.size()) + kEchMargin >= run.spaces) return column;
    Erase(w, row, column, column + run.spaces, want, erase);
    return column + run.spaces;
}

// The terminal's bottom-right cell where writing it would scroll (auto
// margins without xenl): written with the margins off, or written one
// cell to the left and pushed into place by inserting its neighbour, or
// else left as it is.
void WriteBottomRight(WriterState& w, int row, int column) {
    const Terminfo& t = w.Term();
    const ShownCell want = w.wanted[CellIndex(row, column)];
    TerminalState& s = w.now;
    if (!t.rmam.empty() && !t.smam.empty()) {
        AddMove(w, row, column, &want);
        w.out += t.rmam;
        const Glyph& g = w.glyphs.glyphs[want.glyph];
        AddPen(t, s, want.look, w.out);
        AddLineDrawing(t, s, g.line_drawing, w.out);
        w.out.append(g.bytes.data(), g.length);
        w.out += t.smam;
    } else if ((!t.smir.empty() && !t.rmir.empty()) || !t.ich1.empty() || !t.ich.empty()) {
        const ShownCell left = w.wanted[CellIndex(row, column - 1)];
        AddMove(w, row, column - 1, &want);
        AddGlyph(w, s, want, w.out);
        AddMove(w, row, column - 1, &left);
        const Glyph& g = w.glyphs.glyphs[left.glyph];
        AddPen(t, s, left.look, w.out);
        AddLineDrawing(t, s, g.line_drawing, w.out);
        if (!t.smir.empty() && !t.rmir.empty()) {
            w.out += t.smir;
            w.out.append(g.bytes.data(), g.length);
            w.out += t.rmir;
        } else {
            if (!t.ich1.empty()) {
                w.out += t.ich1;
            } else {
                t.Expand(w.out, t.ich, 1);
            }
            w.out.append(g.bytes.data(), g.length);
        }
        s.column = column;
        w.shown[CellIndex(row, column - 1)] = left;
    }
    w.shown[CellIndex(row, column)] = want;
}

// Writes the cell at (row, column), which differs from what the terminal
// shows, or the run of blanks it begins: the column to go on from.
int WriteChangedCell(WriterState& w, int row, int column, bool bottom_right_scrolls) {
    ShownCell want = w.wanted[CellIndex(row, column)];
    if (want.glyph == kBlankGlyph && Erasable(w.Term(), want.look)) {
        const int after = EraseBlanks(w, row, column, want);
        if (after != column) return after;
    }
    if (want.glyph == kBlankGlyph && !AtCursor(w, row, column)) {
        want.look = BlankLookWithPen(w.now, want.look);
        w.wanted[CellIndex(row, column)] = want;
    }
    if (bottom_right_scrolls && row == ShownRows(w) - 1 && column == kScreenColumns - 1) {
        WriteBottomRight(w, row, column);
        return column + 1;
    }
    AddMove(w, row, column, &want);
    AddGlyph(w, w.now, want, w.out);
    w.shown[CellIndex(row, column)] = want;
    return column + 1;
}

}  // namespace

void TakeWanted(WriterState& w, const VideoMemory& video) {
    for (std::size_t i = 0; i < w.wanted.size(); ++i) {
        const std::uint8_t code = video.bytes[2 * i];
        const std::uint8_t attribute = video.bytes[2 * i + 1];
        ShownCell cell;
        cell.glyph = w.blank_attribute[attribute] ? kBlankGlyph : w.glyphs.same_as[code];
        cell.look = w.looks[attribute];
        w.wanted[i] = cell;
    }
}

void ClearAll(WriterState& w) {
    const Terminfo& t = w.Term();
    const PackedLook blank = CommonBlankLook(w);
    AddPen(t, w.now, Erasable(t, blank) ? blank : PackedLook{0}, w.out);
    bool cleared = false;
    if (!t.clear.empty()) {
        w.out += t.clear;
        w.now.row = w.now.column = 0;
        w.now.at_known = true;
        w.now.wrap_pending = false;
        cleared = true;
    } else if (!t.ed.empty()) {
        AddMove(w, 0, 0, nullptr);
        w.out += t.ed;
        cleared = true;
    }
    const ShownCell erased{kBlankGlyph, static_cast<PackedLook>(w.now.pen & ~kRenditions)};
    w.shown.fill(cleared ? erased : ShownCell{});
    w.repaint = false;
}

void WriteChangedCells(WriterState& w) {
    const Terminfo& t = w.Term();
    const int rows = ShownRows(w);
    KeepUnseenDifferences(w, rows);
    const bool bottom_right_scrolls = t.am && !t.xenl && w.rows == rows && w.columns == kScreenColumns;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < kScreenColumns;) {
            if (w.shown[CellIndex(row, column)] == w.wanted[CellIndex(row, column)]) {
                ++column;
            } else {
                column = WriteChangedCell(w, row, column, bottom_right_scrolls);
            }
        }
    }
}

}  // namespace vx
