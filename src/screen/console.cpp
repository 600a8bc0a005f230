#include "screen/console.h"

#include <cstring>

#include "platform/machine.h"

namespace vx {

ConsoleState gConsole;

namespace {

void PutConsoleCell(int row, int column, std::uint8_t ch) {
    Machine().video.PutCell(VideoMemory::CellOffset(0, row, column), ch, gConsole.attribute);
}

void DrawRow25() {
    for (int column = 1; column <= kScreenColumns; ++column) PutConsoleCell(25, column, ' ');
    if (!gConsole.key_line_on) return;
    for (int number = 1; number <= 10; ++number) {
        const int column = 1 + (number - 1) * 8;
        if (number == 10) {
            PutConsoleCell(25, column, '1');
            PutConsoleCell(25, column + 1, '0');
        } else {
            PutConsoleCell(25, column, static_cast<std::uint8_t>('0' + number));
        }
    }
}

}  // namespace

void SyncHardwareCursor() {
    HardwareCursor& c = Machine().cursor[0];
    c.row = gConsole.row;
    c.column = gConsole.column > kScreenColumns ? kScreenColumns : gConsole.column;
}

void ClearScreen() {
    for (int row = 1; row <= kTextAreaRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) PutConsoleCell(row, column, ' ');
    }
    DrawRow25();
    gConsole.row = 1;
    gConsole.column = 1;
    SyncHardwareCursor();
}

void SetConsoleColor(int foreground, const Where& where) {
    if (foreground < 0 || foreground > 31) Raise(5, where);
    gConsole.foreground = foreground;
    gConsole.attribute = static_cast<std::uint8_t>((foreground >= 16 ? 128 : 0) + (gConsole.background % 8) * 16 +
                                                   foreground % 16);
}

void LocateCursor(int row, int column, const Where& where) {
    if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) Raise(5, where);
    gConsole.row = row;
    gConsole.column = column;
    SyncHardwareCursor();
}

void ScrollTextArea() {
    auto& bytes = Machine().video.bytes;
    std::memmove(&bytes[0], &bytes[kRowBytes], (kTextAreaRows - 1) * kRowBytes);
    for (int column = 1; column <= kScreenColumns; ++column) PutConsoleCell(kTextAreaRows, column, ' ');
}

void ConsoleLineEnd() {
    gConsole.column = 1;
    if (gConsole.row >= kTextAreaRows) {
        // Row 25 lies outside the text area; a line end from there scrolls
        // the text area as one from row 24 does.
        gConsole.row = kTextAreaRows;
        ScrollTextArea();
    } else {
        ++gConsole.row;
    }
    SyncHardwareCursor();
}

void ConsolePutChar(std::uint8_t ch) {
    if (gConsole.column > kScreenColumns) ConsoleLineEnd();
    PutConsoleCell(gConsole.row, gConsole.column, ch);
    ++gConsole.column;
    SyncHardwareCursor();
}

void PrintLine(std::string_view text) {
    const int room = kScreenColumns - gConsole.column + 1;
    if (static_cast<int>(text.size()) > room && gConsole.column != 1) ConsoleLineEnd();
    for (char c : text) ConsolePutChar(static_cast<std::uint8_t>(c));
    ConsoleLineEnd();
}

void Beep() { Machine().Bell(); }

void SwitchKeyLine() {
    gConsole.key_line_on = !gConsole.key_line_on;
    DrawRow25();
}

}  // namespace vx
