#include "screen/placed_text.h"

namespace vx {

void PrintAt(ScreenContext& screen, std::string_view text, std::int16_t page, std::int16_t row, std::int16_t column,
             std::int16_t attribute) {
    long long offset = (static_cast<long long>(row) - 1) * kRowBytes + (static_cast<long long>(column) - 1) * 2 +
                       static_cast<long long>(page) * kPageBytes;
    if (static_cast<std::uint16_t>(page) > 3 || text.empty()) return;
    VideoMemory& video = screen.platform.video;
    const auto attr = static_cast<std::uint8_t>(attribute & 0xFF);
    for (char c : text) {
        if (c == 0) break;
        if (offset + 1 >= kVideoBytes) break;  // nothing past the fourth page
        // Cells before the first page are passed over; the text goes on
        // into the first page as the cells follow each other in memory.
        if (offset >= 0) video.PutCell(offset, static_cast<std::uint8_t>(c), attr);
        offset += 2;
    }
}

}  // namespace vx
