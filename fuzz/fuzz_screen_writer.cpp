// Arbitrary sequences of screens into the screen writer, its bytes replayed
// through a terminal emulator (libvterm): after every update the emulator
// shows page 0 and the cursor, for every terminal type, in UTF-8 and in the
// C locale, at 80 x 25 and on larger terminals, through stops (the terminal
// forgotten) and spells of a terminal too small; and the way out leaves
// the last screen standing above the shell's line, and the terminal's own
// colours from that line down.
//
// Input: one byte choosing the terminal type and locale, one the
// terminal's size, then operations, each an operation byte and its
// arguments: a cell, a run of cells, a block of blanks, the cursor, an
// update, the terminal forgotten, a spell too small.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "emulator/emulated_terminal.h"
#include "emulator/expected_screen.h"
#include "fuzz_support.h"
#include "terminal/screen_writer.h"
#include "terminal/shell_position.h"
#include "support/terminals.h"

namespace {

constexpr std::array<const char*, 7> kTypes{
    {"xterm-256color", "xterm", "screen", "tmux-256color", "linux", "rxvt-unicode", "vt220"}};

const vx::Terminfo& EntryOf(std::size_t type) {
    static std::array<std::unique_ptr<vx::Terminfo>, kTypes.size()> entries;
    if (!entries[type]) {
        entries[type] = std::make_unique<vx::Terminfo>();
        if (!vx::test::LoadEntry(*entries[type], kTypes[type])) vx::fuzz::Fail("no terminfo entry for a terminal type");
    }
    return *entries[type];
}

vx::ColourDepth DepthOf(const vx::Terminfo& t) {
    if (t.colors >= 16) return vx::ColourDepth::Sixteen;
    if (t.colors >= 8) return vx::ColourDepth::Eight;
    return vx::ColourDepth::Monochrome;
}

// Reads the input a byte at a time; zeros once it is used up.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    Input in{data, size};
    const std::uint8_t choice = in.next();
    const std::size_t type = choice % kTypes.size();
    const bool utf8 = (choice / kTypes.size()) % 2 == 0;
    static const std::array<std::pair<int, int>, 4> kSizes{{{25, 80}, {26, 80}, {30, 100}, {24, 80}}};
    const auto [rows, columns] = kSizes[in.next() % kSizes.size()];

    const vx::Terminfo& terminal = EntryOf(type);
    const vx::Charset charset = utf8 ? vx::test::Utf8Charset() : vx::test::AsciiCharset();
    vx::test::EmulatedTerminal term(rows, columns, utf8);
    const vx::test::Expectation expected(terminal, DepthOf(terminal), utf8);
    auto writer = std::make_unique<vx::ScreenWriter>();
    writer->Start(terminal, charset, false);
    writer->SetTerminalSize(rows, columns);
    vx::VideoMemory video = vx::VideoMemory::Blank();
    vx::HardwareCursor cursor;
    constexpr int kCells = vx::kScreenRows * vx::kScreenColumns;
    auto update = [&] {
        writer->WriteUpdate(video, cursor);
        term.Feed(writer->TakeBytes());
        if (!writer->TooSmall()) VX_CHECK(vx::test::Differences(term, video, cursor, expected).empty());
    };

    while (in.more()) {
        switch (in.next() % 7) {
        case 0: {  // one cell
            const int at = (in.next() << 8 | in.next()) % kCells;
            const std::uint8_t code = in.next();
            video.PutCell(at * 2, code, in.next());
            break;
        }
        case 1: {  // a run of cells from the input, in one attribute
            int at = (in.next() << 8 | in.next()) % kCells;
            const std::uint8_t attribute = in.next();
            for (int n = in.next() % 100; n > 0 && at < kCells; --n, ++at) video.PutCell(at * 2, in.next(), attribute);
            break;
        }
        case 2: {  // a block of blanks
            const int top = in.next() % vx::kScreenRows, left = in.next() % vx::kScreenColumns;
            const int height = 1 + in.next() % vx::kScreenRows, width = 1 + in.next() % vx::kScreenColumns;
            const std::uint8_t attribute = in.next();
            for (int r = top; r < top + height && r < vx::kScreenRows; ++r) {
                for (int c = left; c < left + width && c < vx::kScreenColumns; ++c) {
                    video.PutCell(vx::VideoMemory::CellOffset(0, r + 1, c + 1), ' ', attribute);
                }
            }
            break;
        }
        case 3: {  // the cursor
            cursor.row = 1 + in.next() % vx::kScreenRows;
            cursor.column = 1 + in.next() % vx::kScreenColumns;
            const std::uint8_t flags = in.next();
            cursor.visible = (flags & 1) != 0;
            cursor.shape = (flags & 2) != 0 ? vx::CursorShape::Block : vx::CursorShape::Normal;
            break;
        }
        case 4:
            update();
            break;
        case 5:  // stopped and continued: nothing on the terminal is known
            writer->Forget();
            break;
        default:  // too small for a while, then back
            writer->SetTerminalSize(20, 70);
            update();
            writer->SetTerminalSize(rows, columns);
            break;
        }
    }
    update();

    // The way out: every row shown above the shell's line stays as a
    // person sees it (scrolled by one where the shell's line must go below
    // the last row of the terminal); from the shell's line down, every
    // cell of the terminal is blank in its own colours; the pen plain, the
    // cursor shown.
    const int shown = writer->ShownRows();
    const vx::ScreenPosition shell = vx::ShellPosition(video, cursor, shown);
    writer->WriteLeave(video, cursor);
    term.Feed(writer->TakeBytes());
    const int shift = shell.row > rows ? 1 : 0;
    VX_CHECK(term.scrolled().size() == static_cast<std::size_t>(shift));
    const int shell_row = std::min(shell.row, rows) - 1;  // on the terminal, 0-based
    VX_CHECK(term.CursorRow() == shell_row);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int screen_row = row + 1 + shift;
            if (row >= shell_row) {
                VX_CHECK(term.At(row, column) == vx::test::EmulatedTerminal::Cell{});
            } else if (column < vx::kScreenColumns && screen_row <= shown) {
                VX_CHECK(vx::test::SeenAlike(term.At(row, column),
                                             expected.Of(video.Char(screen_row, column + 1), video.Attr(screen_row, column + 1))));
            }
        }
    }
    VX_CHECK(term.PenIsPlain());
    VX_CHECK(term.cursor_visible());
    VX_CHECK(!term.ever_alternate());
    return 0;
}
