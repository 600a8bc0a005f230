#include "terminal/size_notice.h"

#include <algorithm>
#include <cstdio>

#include "terminal/pen.h"

namespace vx {

std::string SizeNotice(int rows, int columns) {
    char text[160];
    std::snprintf(text, sizeof text, "Valdrix needs a terminal of at least %d x %d; this one is %d x %d.", kScreenColumns,
                  kFewestRows, columns, rows);
    std::string notice = text;
    const auto width = static_cast<std::size_t>(std::max(columns, 0));
    if (notice.size() > width) notice = "Valdrix needs 80 x 24";
    if (notice.size() > width) notice.resize(width);
    return notice;
}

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
    w.now.at_known = false;
    w.notice_shown = true;
    w.repaint = true;
}

}  // namespace vx
