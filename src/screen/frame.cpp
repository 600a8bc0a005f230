#include "screen/frame.h"

#include <algorithm>
#include <array>


namespace vx {

namespace {

struct LineStyle {
    std::uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

constexpr std::array<LineStyle, 4> kLineStyles{{
    {218, 191, 192, 217, 196, 179},  // single line
    {201, 187, 200, 188, 205, 186},  // double line
    {213, 184, 212, 190, 205, 179},  // double horizontal, single vertical
    {214, 183, 211, 189, 196, 186},  // single horizontal, double vertical
}};

LineStyle StyleFor(std::int16_t style) {
    if (style >= 1 && style <= 4) return kLineStyles[static_cast<std::size_t>(style - 1)];
    const auto ch = static_cast<std::uint8_t>(style & 0xFF);
    return {ch, ch, ch, ch, ch, ch};
}

}  // namespace

long long PutCells(ScreenContext& screen, std::uint8_t ch, std::uint8_t attr, int count, long long offset) {
    VideoMemory& video = screen.platform.video;
    // Cells before the first page are passed over in one step, so that a
    // frame lying far before video memory costs nothing cell by cell.
    int i = 0;
    if (offset < 0) {
        const long long before = std::min<long long>(count, (-offset + 1) / 2);
        i = static_cast<int>(before);
        offset += 2 * before;
    }
    for (; i < count; ++i) {
        if (offset >= kVideoBytes) return offset + 2LL * (count - i);  // past the fourth page: nothing lands
        video.PutCell(offset, ch, attr);
        offset += 2;
    }
    return offset;
}

void DrawBox(ScreenContext& screen, const Box& box) {
    std::uint16_t top = static_cast<std::uint16_t>(box.row1), bottom = static_cast<std::uint16_t>(box.row2);
    std::uint16_t left = static_cast<std::uint16_t>(box.column1), right = static_cast<std::uint16_t>(box.column2);
    if (top >= bottom) std::swap(top, bottom);
    if (left >= right) std::swap(left, right);

    const LineStyle s = StyleFor(box.style);
    const auto attr = static_cast<std::uint8_t>(box.attribute & 0xFF);
    const auto fill_attr = static_cast<std::uint8_t>(box.fill & 0xFF);
    const std::int16_t page = box.page;
    const long long row_bytes = 2LL * kScreenColumns;
    long long row_start = static_cast<long long>(page) * kPageBytes +
                          ((static_cast<long long>(top) - 1) * kScreenColumns + (static_cast<long long>(left) - 1)) * 2;
    const int inner = static_cast<int>(right) - static_cast<int>(left) - 1;

    long long at = PutCells(screen, s.top_left, attr, 1, row_start);
    if (right > left) {
        at = PutCells(screen, s.horizontal, attr, inner, at);
        PutCells(screen, s.top_right, attr, 1, at);
    }
    if (bottom != top) {
        for (int row = top + 1; row <= bottom - 1; ++row) {
            row_start += row_bytes;
            if (row_start >= kVideoBytes) break;  // the rest lies past the fourth page
            at = PutCells(screen, s.vertical, attr, 1, row_start);
            if (right > left) {
                if (inner > 0 && fill_attr != 0) {
                    at = PutCells(screen, ' ', fill_attr, inner, at);
                } else {
                    at += 2LL * inner;
                }
                PutCells(screen, s.vertical, attr, 1, at);
            }
        }
        row_start += row_bytes;
        at = PutCells(screen, s.bottom_left, attr, 1, row_start);
        if (right > left) {
            at = PutCells(screen, s.horizontal, attr, inner, at);
            PutCells(screen, s.bottom_right, attr, 1, at);
        }
    }
}

}  // namespace vx
