#include "screen/placed_text.h"

#include "platform/machine.h"

namespace vx {

AdapterState gAdapter;

namespace {

// The adapter's equipment bits: 0x30 under the mask 0x30 is an 80 x 25
// monochrome adapter. The video memory here is always a colour page.
constexpr std::uint16_t kEquipmentVideoBits = 0x20;

}  // namespace

void DetectEgaBios() {
    gAdapter.retrace_wait = true;
    // The video memory here is a buffer with no snow to avoid: it answers
    // as an EGA or later adapter does, so no cell waits for a retrace.
    const bool ega_answered = true;
    if (ega_answered) gAdapter.retrace_wait = false;
}

std::uint16_t VideoSegment() {
    if (gAdapter.segment != 0) return gAdapter.segment;
    if ((kEquipmentVideoBits & 0x30) == 0x30) {
        gAdapter.segment = kMonochromeSegment;
        gAdapter.retrace_wait = false;
    } else {
        DetectEgaBios();
        gAdapter.segment = kColourSegment;
    }
    return gAdapter.segment;
}

void PutVideoCell(long long offset, std::uint8_t ch, std::uint8_t attr) {
    // With retrace_wait set a cell would be timed to the display's retrace;
    // the video memory here takes every store at once.
    Machine().video.PutCell(offset, ch, attr);
}

void PrintAt(std::string_view text, std::int16_t page, std::int16_t row, std::int16_t column,
             std::int16_t attribute) {
    long long offset = (static_cast<long long>(row) - 1) * kRowBytes + (static_cast<long long>(column) - 1) * 2 +
                       static_cast<long long>(page) * kPageBytes;
    if (static_cast<std::uint16_t>(page) > 3) return;
    VideoSegment();
    if (text.empty()) return;
    const auto attr = static_cast<std::uint8_t>(attribute & 0xFF);
    for (char c : text) {
        if (c == 0) break;
        if (offset + 1 >= kVideoBytes) break;  // nothing past the fourth page
        // Cells before the first page are passed over; the text goes on
        // into the first page as the cells follow each other in memory.
        if (offset >= 0) PutVideoCell(offset, static_cast<std::uint8_t>(c), attr);
        offset += 2;
    }
}

}  // namespace vx
