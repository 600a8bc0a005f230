#include "terminal/size_notice.h"

#include "terminal/pen.h"

namespace vx {

std::string SizeNotice(int rows, int columns) { return SizeNoticeText("terminal", rows, columns); }

void DrawSizeNotice(WriterState& w) {
    const Terminfo& t = w.Term();
    const PackedLook look = w.looks[kPlainAttribute];
    AddPen(t, w.now, Erasable(t, look) ? look : PackedLook{0}, w.out);
    if (!t.clear.empty()) {
        w.out += t.clear;
    } else {
        t.Expand(w.out, t.cup, 0, 0);
        w.out += t.ed;
    }
    AddPen(t, w.now, look, w.out);
    AddLineDrawing(t, w.now, false, w.out);
    w.out += SizeNotice(w.rows, w.columns);
    if (w.rows >= kSizeNoticeLines) {
        // The second line's last cell would scroll a terminal of two rows
        // that wraps at once (auto margins without xenl): it stays blank.
        const bool last_cell_scrolls = w.rows == kSizeNoticeLines && t.am && !t.xenl;
        t.Expand(w.out, t.cup, 1, 0);
        w.out += SizeNoticeWayOut(w.columns - (last_cell_scrolls ? 1 : 0));
    }
    w.now.at_known = false;
    w.notice_shown = true;
    w.repaint = true;
}

}  // namespace vx
