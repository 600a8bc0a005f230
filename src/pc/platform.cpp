#include "pc/platform.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace vx {

void Platform::ConsoleOut(std::uint8_t ch) {
    if (StdoutIsConsole()) {
        Teletype(ch);
    } else {
        WriteStdout(ch);
    }
}

void Platform::StderrLine(std::string_view text) {
    std::string line(text);
    line += '\n';
    std::string_view left = line;
    while (!left.empty()) {
        const ssize_t n = ::write(2, left.data(), left.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        left.remove_prefix(static_cast<std::size_t>(n));
    }
}

void Platform::TeletypeLineFeed() {
    HardwareCursor& c = cursor[0];
    if (c.row < kScreenRows) {
        ++c.row;
        return;
    }
    // Scroll the whole shown page up one row; the new row is blanked in the
    // attribute of the cell the cursor stands on. Faithful to the PC's
    // teletype output: all 25 rows scroll, and the new row takes no
    // attribute of its own (the console's text area, rows 1 to 24 in the
    // console attribute, is the console's and not this).
    const std::uint8_t attr = video.Attr(c.row, c.column);
    std::memmove(&video.bytes[0], &video.bytes[kRowBytes], (kScreenRows - 1) * kRowBytes);
    for (int col = 1; col <= kScreenColumns; ++col) {
        video.PutCell(VideoMemory::CellOffset(0, kScreenRows, col), ' ', attr);
    }
}

void Platform::Teletype(std::uint8_t ch) {
    HardwareCursor& c = cursor[0];
    // The teletype works on the screen's cells only: a cursor set off the
    // screen is brought onto its nearest cell first.
    c.row = std::clamp(c.row, 1, kScreenRows);
    c.column = std::clamp(c.column, 1, kScreenColumns);
    switch (ch) {
    case 7:
        Bell();
        return;
    case 8:
        if (c.column > 1) --c.column;
        return;
    case 13:
        c.column = 1;
        return;
    case 10:
        TeletypeLineFeed();
        return;
    default:
        break;
    }
    video.PutChar(VideoMemory::CellOffset(0, c.row, c.column), ch);
    if (++c.column > kScreenColumns) {
        c.column = 1;
        TeletypeLineFeed();
    }
}

}  // namespace vx
