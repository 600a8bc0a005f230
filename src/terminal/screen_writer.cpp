#include "terminal/screen_writer.h"

#include <algorithm>

#include "terminal/cell_diff.h"
#include "terminal/pen.h"
#include "terminal/way_in_and_out.h"

namespace vx {

void ScreenWriter::Start(const Terminfo& terminal, const Charset& charset, bool no_color) {
    WriterState& w = state_;
    if (w.terminal != nullptr && w.terminal != &terminal) w.motions = MotionCache{};
    w.terminal = &terminal;
    w.glyphs = ChooseGlyphs(charset, terminal.acsc, !terminal.smacs.empty() && !terminal.rmacs.empty());
    w.depth = DepthOf(terminal, no_color);
    const AttributeLooks looks = LooksOf(terminal, w.depth);
    w.looks = looks.looks;
    w.blank_attribute = looks.blank;
    SetTerminalSize(kScreenRows, kScreenColumns);
    Forget();
}

void ScreenWriter::SetTerminalSize(int rows, int columns) {
    WriterState& w = state_;
    w.rows = std::clamp(rows, 0, 99999);
    w.columns = std::clamp(columns, 0, 99999);
    w.too_small = ScreenTooSmall(w.rows, w.columns);
    w.repaint = true;
    w.notice_shown = false;
    w.now.at_known = false;
}

void ScreenWriter::Forget() {
    WriterState& w = state_;
    w.repaint = true;
    w.set_up = false;
    w.notice_shown = false;
    w.visibility = Visibility::Unknown;
    w.style = -1;
    w.now = TerminalState{};
}

void ScreenWriter::WriteUpdate(const VideoMemory& video, const HardwareCursor& cursor) {
    WriterState& w = state_;
    AddWayIn(w);
    const Visibility visibility = VisibilityFor(w, cursor);
    if (visibility == Visibility::Hidden) HideCursor(w);
    if (w.too_small) {
        if (!w.notice_shown) DrawSizeNotice(w);
        return;
    }
    TakeWanted(w, video);
    if (w.repaint) ClearAll(w);
    const int cursor_row = std::clamp(cursor.row, 1, vx::ShownRows(w)) - 1;
    const int cursor_column = std::clamp(cursor.column, 1, kScreenColumns) - 1;
    const bool seen = visibility != Visibility::Hidden;
    w.cursor_cell = seen ? static_cast<int>(CellIndex(cursor_row, cursor_column)) : -1;
    WriteChangedCells(w);
    if (seen) ShowCursor(w, cursor_row, cursor_column, visibility, cursor.shape);
}

std::string ScreenWriter::LeaveBytes(ScreenPosition shell) const { return vx::LeaveBytes(state_, shell); }

std::string ScreenWriter::LeaveBytes(const VideoMemory& video, const HardwareCursor& cursor) const {
    return LeaveBytes(state_.too_small ? ScreenPosition{kSizeNoticeLines + 1, 1} : ShellPosition(video, cursor, ShownRows()));
}

void ScreenWriter::WriteLeave(const VideoMemory& video, const HardwareCursor& cursor) {
    state_.out += LeaveBytes(video, cursor);
    Forget();
}

std::string ScreenWriter::TakeBytes() {
    std::string bytes = state_.out;
    state_.out.clear();
    return bytes;
}

}  // namespace vx
