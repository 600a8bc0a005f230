// Arbitrary key events into line entries. Every line returned holds 0 to
// 255 characters with codes 1 to 255 and is what the screen shows from the
// line's first cell; the line entry's cursor stays on the line, the
// hardware and console cursors on the screen, and pages 1 to 3 of video
// memory are never touched.
//
// Input: two bytes for the row and column the first line entry starts at,
// then key events: a byte 1 to 255 is that character key; 0 and a byte X is
// the extended key with scan code X (0 and 0: the break), except that 0 and
// 254 ends the batch of keys waiting, so that what follows arrives only once
// the line entry waits, as keys typed later do.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "base/error_report.h"
#include "fuzz_support.h"
#include "pc/platform.h"
#include "screen/console.h"
#include "screen/line_entry.h"
#include "screen/screen_context.h"

namespace {

constexpr std::uint8_t kNextBatch = 254;

// A machine fed from the fuzz input, checking the cursors each time the
// line entry asks for a key.
class FuzzMachine : public vx::Platform {
public:
    std::deque<vx::KeyEvent> waiting;
    std::deque<std::deque<vx::KeyEvent>> later;
    const vx::ConsoleState* console = nullptr;  // the console the line entry writes through

    bool KeyPending() override {
        CheckCursors();
        return !waiting.empty();
    }
    vx::KeyEvent TakeKey() override {
        CheckCursors();
        if (waiting.empty()) Arrive();
        const vx::KeyEvent key = waiting.front();
        waiting.pop_front();
        return key;
    }
    void WaitForInput() override {
        if (waiting.empty()) Arrive();
    }
    void DiscardTypeAhead() override { waiting.clear(); }
    bool StdinIsConsole() const override { return true; }
    bool StdoutIsConsole() const override { return true; }
    void SaveBreakSetting() override {}
    void RestoreConsole() override {}

protected:
    void RingBell() override {}
    void WriteStdout(std::uint8_t) override {}

private:
    void Arrive() {
        while (waiting.empty()) {
            if (later.empty()) throw vx::ScriptEnded{};
            waiting = std::move(later.front());
            later.pop_front();
        }
    }
    void CheckCursors() const {
        const vx::HardwareCursor& c = cursor[0];
        VX_CHECK(c.row >= 1 && c.row <= vx::kScreenRows);
        VX_CHECK(c.column >= 1 && c.column <= vx::kScreenColumns);
        VX_CHECK(console->row >= 1 && console->row <= vx::kScreenRows);
        VX_CHECK(console->column >= 1 && console->column <= vx::kScreenColumns + 1);
    }
};

int CellIndex(int row, int column) { return (row - 1) * vx::kScreenColumns + column - 1; }

// The screen shows the line from its first cell on, and the console cursor
// stands on one of its cells or just after it, for some number of scrolls
// of the text area since the line entry started at `anchor`.
bool ShownOnScreen(const FuzzMachine& m, const vx::ConsoleState& console, const std::string& line, int anchor) {
    const int length = static_cast<int>(line.size());
    const int cursor = CellIndex(console.row, console.column);
    for (int scrolls = 0; scrolls <= 5; ++scrolls) {
        const int first = anchor - scrolls * vx::kScreenColumns;
        if (cursor < first || cursor > first + length) continue;
        bool same = true;
        for (int i = 0; i < length && same; ++i) {
            const int cell = first + i;
            if (cell < 0 || cell >= vx::kTextAreaRows * vx::kScreenColumns) continue;
            same = m.video.bytes[static_cast<std::size_t>(cell) * 2] == static_cast<std::uint8_t>(line[static_cast<std::size_t>(i)]);
        }
        if (same) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    FuzzMachine m;
    const std::vector<std::uint8_t> untouched(m.video.bytes.begin() + vx::kPageBytes, m.video.bytes.end());
    std::deque<vx::KeyEvent>* batch = &m.waiting;
    for (std::size_t i = 2; i < size; ++i) {
        if (data[i] != 0) {
            batch->push_back({data[i], 0});
        } else if (i + 1 < size && data[i + 1] == kNextBatch) {
            m.later.emplace_back();
            batch = &m.later.back();
            ++i;
        } else {
            batch->push_back({0, i + 1 < size ? data[++i] : std::uint8_t{0}});
        }
    }

    vx::ScreenContext screen{m};
    const vx::ConsoleState& console = screen.console;
    m.console = &console;
    vx::LocateCursor(screen, 1 + data[0] % vx::kScreenRows, 1 + data[1] % vx::kScreenColumns);
    try {
        for (;;) {
            const int anchor = CellIndex(console.row, console.column);
            // A line started on row 25 shares it with the function-key line.
            const bool on_row_25 = console.row == vx::kScreenRows;
            const std::string line = vx::LineEntry(screen);
            VX_CHECK(line.size() <= 255);
            VX_CHECK(line.find('\0') == std::string::npos);
            VX_CHECK(on_row_25 || ShownOnScreen(m, console, line, anchor));
            // The next entry starts on the next row, as after a refused
            // answer.
            vx::ConsoleLineEnd(screen);
        }
    } catch (const vx::ScriptEnded&) {
    } catch (const vx::BreakRequest&) {
    }
    VX_CHECK(std::equal(untouched.begin(), untouched.end(), m.video.bytes.begin() + vx::kPageBytes));
    return 0;
}
