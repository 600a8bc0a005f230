// Placed text: a text written straight into video memory at a row and
// column of a page in one attribute, without the console.
#pragma once

#include <cstdint>
#include <string_view>

namespace vx {

constexpr std::uint16_t kMonochromeSegment = 0xB000;
constexpr std::uint16_t kColourSegment = 0xB800;

// Settled by the first VideoSegment call of a run.
struct AdapterState {
    std::uint16_t segment = 0;  // 0: not yet known
    bool retrace_wait = false;
};

extern AdapterState gAdapter;

void PrintAt(std::string_view text, std::int16_t page, std::int16_t row, std::int16_t column,
             std::int16_t attribute);
std::uint16_t VideoSegment();
void DetectEgaBios();

// Writes one cell at a byte offset of video memory, with the retrace wait
// when the adapter needs it. Shared by PrintAt and the frame drawing.
void PutVideoCell(long long offset, std::uint8_t ch, std::uint8_t attr);

}  // namespace vx
