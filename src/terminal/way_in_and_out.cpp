#include "terminal/way_in_and_out.h"

#include <algorithm>

#include "terminal/cursor_motion.h"
#include "terminal/pen.h"

namespace vx {

namespace {

// DECSCUSR styles: a blinking block, a blinking underline, and the
// terminal's configured style (0; xterm takes it as a blinking block).
constexpr int kBlinkingBlock = 1;
constexpr int kBlinkingUnderline = 3;
constexpr const char* kConfiguredStyle = "\x1b[0 q";

// From the start of `row` (0-based, where the cursor stands) to the end
// of the terminal, every cell erased in the default rendition just set:
// the shell starts on its own colours, not on the PC's black blanks. No
// text lies there (the shell's position is below the last of it), and
// the rows above, the last screen, are not touched.
void AddEraseBelow(const WriterState& w, std::string& out, int row) {
    const Terminfo& t = w.Term();
    if (!t.ed.empty()) {
        out += t.ed;
        return;
    }
    if (t.el.empty()) return;
    // Row by row, down to the last row the program drew on.
    const int last = std::min(std::max(w.rows, 1), kScreenRows) - 1;
    for (int r = row; r <= last; ++r) {
        if (r != row) t.Expand(out, t.cup, r, 0);
        out += t.el;
    }
    if (last > row) t.Expand(out, t.cup, row, 0);
}

}  // namespace

void AddWayIn(WriterState& w) {
    const Terminfo& t = w.Term();
    for (; w.bells > 0; --w.bells) w.out += t.bel.empty() ? std::string("\a") : t.bel;
    if (w.set_up) return;
    if (w.glyphs.uses_line_drawing) w.out += t.enacs;
    w.out += t.smkx;
    w.set_up = true;
}

Visibility VisibilityFor(const WriterState& w, const HardwareCursor& cursor) {
    if (w.too_small || !cursor.visible) return Visibility::Hidden;
    const Terminfo& t = w.Term();
    // The block cursor is the very visible one where the terminal has no
    // styles to set it by.
    return cursor.shape == CursorShape::Block && t.Ss.empty() && !t.cvvis.empty() ? Visibility::VeryVisible
                                                                                    : Visibility::Normal;
}

void HideCursor(WriterState& w) {
    if (w.visibility == Visibility::Hidden) return;
    w.out += w.Term().civis;
    w.visibility = Visibility::Hidden;
}

void ShowCursor(WriterState& w, int row, int column, Visibility visibility, CursorShape shape) {
    const Terminfo& t = w.Term();
    AddMove(w, row, column, nullptr);
    if (visibility != w.visibility) {
        // cvvis alone does not always undo civis (screen's only changes
        // the cursor's blinking): the cursor is made visible first.
        if (visibility == Visibility::Normal || w.visibility != Visibility::Normal) w.out += t.cnorm;
        if (visibility == Visibility::VeryVisible) w.out += t.cvvis;
        w.visibility = visibility;
        w.style = -1;
    }
    if (t.Ss.empty()) return;
    // Blinking underline, or blinking block, as the PC cursor blinks.
    const int style = shape == CursorShape::Block ? kBlinkingBlock : kBlinkingUnderline;
    if (style == w.style) return;
    t.Expand(w.out, t.Ss, style);
    w.style = style;
    w.style_used = true;
}

std::string LeaveBytes(const WriterState& w, ScreenPosition shell) {
    const Terminfo& t = w.Term();
    std::string out;
    if (w.now.line_drawing != LineDrawingState::Off && !t.smacs.empty()) out += t.rmacs;
    AddSgr(out, t.sgr0);
    if (w.depth != ColourDepth::Monochrome) AddSgr(out, t.op);
    out += t.rmkx;
    out += t.cnorm;
    // The cursor's style as the user had it, where the run changed it:
    // the entry's own reset, else the configured style, on most terminals.
    if (w.style_used) out += t.Se.empty() ? std::string(kConfiguredStyle) : t.Se;
    // The rows the shell's line may be on: those of the screen shown, or
    // under the size notice those the terminal has.
    const int rows = w.too_small ? std::max(w.rows, 1) : ShownRows(w);
    int row = shell.row - 1;  // 0-based
    if (shell.row <= rows) {
        t.Expand(out, t.cup, row, 0);
    } else {
        // The shell's line lies below the last row shown (25, or 24 on a
        // terminal of 24 rows): the screen scrolls by that one line (or,
        // on a taller terminal, the cursor only goes down).
        row = rows - 1;
        t.Expand(out, t.cup, row, 0);
        out += t.ind.empty() ? std::string("\n") : t.ind;
    }
    AddEraseBelow(w, out, row);
    const int column = std::clamp(shell.column, 1, kScreenColumns) - 1;
    if (shell.row <= rows && column > 0) t.Expand(out, t.cup, row, column);
    return out;
}

}  // namespace vx
