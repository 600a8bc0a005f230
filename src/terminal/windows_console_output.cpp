#include "terminal/windows_console_output.h"

#include <algorithm>
#include <string>

#include "pc/size_rule.h"

namespace vx {

namespace {

constexpr int kBlockCursorSize = 100;
constexpr DWORD kBellFrequency = 800;  // Hz
constexpr DWORD kBellMilliseconds = 100;

std::array<CHAR_INFO, kScreenRows * kScreenColumns> ToCharInfo(const ConsoleCells& cells) {
    std::array<CHAR_INFO, kScreenRows * kScreenColumns> out{};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        out[i].Char.UnicodeChar = static_cast<WCHAR>(cells[i].glyph);
        out[i].Attributes = cells[i].attribute;
    }
    return out;
}

void WriteRectangle(ConsoleScreen& s, const std::array<CHAR_INFO, kScreenRows * kScreenColumns>& cells,
                    const CellRectangle& r) {
    SMALL_RECT region{static_cast<SHORT>(s.origin.X + r.left), static_cast<SHORT>(s.origin.Y + r.top),
                      static_cast<SHORT>(s.origin.X + r.right), static_cast<SHORT>(s.origin.Y + r.bottom)};
    ::WriteConsoleOutputW(s.out, cells.data(), COORD{kScreenColumns, kScreenRows},
                          COORD{static_cast<SHORT>(r.left), static_cast<SHORT>(r.top)}, &region);
    ++s.write_calls;
}

void SetCursorShape(ConsoleScreen& s, int size) {
    if (size == s.cursor_size) return;
    CONSOLE_CURSOR_INFO info{};
    info.bVisible = size > 0;
    info.dwSize = size > 0 ? static_cast<DWORD>(size) : s.normal_size;
    ::SetConsoleCursorInfo(s.out, &info);
    s.cursor_size = size;
}

void PlaceCursor(ConsoleScreen& s, int row, int column) {
    if (row == s.cursor_row && column == s.cursor_column) return;
    ::SetConsoleCursorPosition(s.out, COORD{static_cast<SHORT>(s.origin.X + column - 1),
                                            static_cast<SHORT>(s.origin.Y + row - 1)});
    s.cursor_row = row;
    s.cursor_column = column;
}

}  // namespace

void RingConsoleBell() {
    // Beep rather than a BEL written to the console: Wine's console in a
    // terminal passes Beep on as the terminal's bell, but not a BEL.
    ::Beep(kBellFrequency, kBellMilliseconds);
}

namespace {

void RingBells(ConsoleScreen& s) {
    for (; s.bells > 0; --s.bells) RingConsoleBell();
}

// Rows `first` to `last` of the buffer (0-based, both included), the
// window's width from its left, blank in `attribute`.
void FillRows(const ConsoleScreen& s, int first, int last, WORD attribute) {
    DWORD done = 0;
    for (int row = std::max(first, 0); row <= last && row < s.buffer_rows; ++row) {
        const COORD at{s.origin.X, static_cast<SHORT>(row)};
        ::FillConsoleOutputCharacterW(s.out, L' ', static_cast<DWORD>(s.columns), at, &done);
        ::FillConsoleOutputAttribute(s.out, attribute, static_cast<DWORD>(s.columns), at, &done);
    }
}

// The window cleared in light grey on black, the notice on its first row
// and its way out on the second.
void DrawNotice(ConsoleScreen& s) {
    FillRows(s, s.origin.Y, s.origin.Y + s.rows - 1, 7);
    DWORD done = 0;
    const std::string notice = ConsoleSizeNotice(s.rows, s.columns);
    const std::wstring text(notice.begin(), notice.end());
    ::WriteConsoleOutputCharacterW(s.out, text.data(), static_cast<DWORD>(text.size()), s.origin, &done);
    if (s.rows >= kSizeNoticeLines) {
        const std::string way_out = SizeNoticeWayOut(s.columns);
        const std::wstring second(way_out.begin(), way_out.end());
        ::WriteConsoleOutputCharacterW(s.out, second.data(), static_cast<DWORD>(second.size()),
                                       COORD{s.origin.X, static_cast<SHORT>(s.origin.Y + 1)}, &done);
    }
    SetCursorShape(s, 0);
    s.notice_shown = true;
    s.repaint = true;
}

}  // namespace

void MeasureConsole(ConsoleScreen& s) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(s.out, &info)) {
        s.origin = {info.srWindow.Left, info.srWindow.Top};
        s.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
        s.columns = info.srWindow.Right - info.srWindow.Left + 1;
        s.buffer_rows = info.dwSize.Y;
    }
    s.too_small = ConsoleTooSmall(s.rows, s.columns);
    s.shown_rows = ConsoleShownRows(s.rows);
    s.notice_shown = false;
    s.repaint = true;
    s.cursor_row = 0;
    s.cursor_size = -1;
}

void UpdateConsole(ConsoleScreen& s, const VideoMemory& video, const HardwareCursor& cursor) {
    RingBells(s);
    if (s.too_small) {
        if (!s.notice_shown) DrawNotice(s);
        return;
    }
    ConsoleCellsOf(video, s.wanted);
    std::vector<CellRectangle> changed;
    if (s.repaint) {
        changed.push_back({0, 0, s.shown_rows - 1, kScreenColumns - 1});
    } else {
        changed = ChangedRectangles(s.shown, s.wanted, s.shown_rows);
    }
    if (!changed.empty()) {
        const auto cells = ToCharInfo(s.wanted);
        for (const CellRectangle& r : changed) WriteRectangle(s, cells, r);
        s.shown = s.wanted;
        s.repaint = false;
    }
    if (cursor.visible) {
        PlaceCursor(s, std::clamp(cursor.row, 1, s.shown_rows), std::clamp(cursor.column, 1, kScreenColumns));
        SetCursorShape(s, cursor.shape == CursorShape::Block ? kBlockCursorSize : static_cast<int>(s.normal_size));
    } else {
        SetCursorShape(s, 0);
    }
}

void LeaveConsole(ConsoleScreen& s, const VideoMemory& video, const HardwareCursor& cursor,
                  const CONSOLE_CURSOR_INFO& found_cursor, WORD found_attribute) {
    UpdateConsole(s, video, cursor);
    const ScreenPosition at =
        s.too_small ? ScreenPosition{kSizeNoticeLines + 1, 1} : ShellPosition(video, cursor, s.shown_rows);
    const int last_row = s.buffer_rows - s.origin.Y;  // the buffer's last row, counted from the screen's first
    if (at.row > last_row) {
        // No row left below the screen: the buffer scrolls by one line.
        PlaceCursor(s, last_row, 1);
        DWORD written = 0;
        ::WriteConsoleW(s.out, L"\n", 1, &written, nullptr);
        s.cursor_row = 0;
        FillRows(s, s.buffer_rows - 1, s.buffer_rows - 1, found_attribute);
        ::SetConsoleCursorPosition(s.out, COORD{s.origin.X, static_cast<SHORT>(s.buffer_rows - 1)});
    } else {
        // The shell's row and those below it, to the window's last row, in
        // the console's own colours; no text lies there.
        FillRows(s, s.origin.Y + at.row - 1, s.origin.Y + std::max(s.rows, at.row) - 1, found_attribute);
        PlaceCursor(s, at.row, at.column);
    }
    ::SetConsoleCursorInfo(s.out, &found_cursor);
    s.cursor_size = -1;
    s.repaint = true;
}

}  // namespace vx
