#include "screen/line_entry.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error_report.h"
#include "base/field_rules.h"
#include "pc/scan_codes.h"
#include "screen/console.h"
#include "screen/keyboard.h"

namespace vx {

namespace {

constexpr int kMaxLineLength = static_cast<int>(kLineEntryLimit);
constexpr std::size_t kGroupSize = 16;
constexpr int kTabWidth = 8;

// What a key does in the line entry.
enum class LineKey {
    Ordinary,      // goes into the pending group
    Enter,
    Erase,         // Esc, Ctrl-U
    Backspace,
    Delete,
    Left,
    Right,
    Home,
    End,
    WordLeft,
    WordRight,
    EraseToEnd,    // Ctrl-End, Ctrl-E
    SwitchInsert,  // Ins, Ctrl-R
    Tab,
    Nothing,       // Ctrl-J
    KeyLine,       // Ctrl-T
    Break,         // Ctrl-C, Ctrl-Break
    Refused,       // one beep
    Ignored,       // F1 to F12 alone
};

struct LineEntryState {
    explicit LineEntryState(ScreenContext& on) : screen(on) {}

    ScreenContext& screen;
    std::string line;
    int cursor = 0;  // index of the character under the cursor, 0 to the length
    bool insert_mode = false;
    std::string pending;  // typed-ahead characters not yet placed
    // The cell showing character 0, counted from row 1, column 1 of the
    // screen, 80 cells a row: character i shows on cell anchor + i, as the
    // console wraps. It moves up a row whenever the text area scrolls.
    int anchor = 0;
    // The last row the line may use: row 24, below which the text area
    // scrolls; or row 25 for a line started there, which shows no more than
    // what fits on row 25, since row 25 never scrolls.
    int bottom_row = kTextAreaRows;
};

struct Cell {
    int row;
    int column;
};

int Length(const LineEntryState& s) { return static_cast<int>(s.line.size()); }

// The character a key gives with Ctrl held: Ctrl('U') is 21. Enter, Esc,
// Backspace and Tab give Ctrl('M'), Ctrl('['), Ctrl('H') and Ctrl('I').
constexpr std::uint8_t Ctrl(char key) { return static_cast<std::uint8_t>(key & 0x1F); }

// A character key: a typed character (base/field_rules), or a control
// code with a task of its own, or one refused with a beep.
LineKey CharacterKey(std::uint8_t ch) {
    if (IsTypedCharacter(ch)) return LineKey::Ordinary;
    switch (ch) {
    case Ctrl('M'): return LineKey::Enter;
    case Ctrl('['):
    case Ctrl('U'): return LineKey::Erase;
    case Ctrl('H'): return LineKey::Backspace;
    case Ctrl(']'): return LineKey::Left;
    case Ctrl('\\'): return LineKey::Right;
    case Ctrl('K'): return LineKey::Home;
    case Ctrl('N'): return LineKey::End;
    case Ctrl('B'): return LineKey::WordLeft;
    case Ctrl('F'): return LineKey::WordRight;
    case Ctrl('E'): return LineKey::EraseToEnd;
    case Ctrl('R'): return LineKey::SwitchInsert;
    case Ctrl('I'): return LineKey::Tab;
    case Ctrl('J'): return LineKey::Nothing;
    case Ctrl('T'): return LineKey::KeyLine;
    case Ctrl('C'): return LineKey::Break;
    // Ctrl-G, Ctrl-L, Ctrl-^ and Ctrl-_; and Ctrl-Z, which would end the
    // definition file where it stands at the next load, cutting off every
    // line after it: it cannot be stored.
    default: return LineKey::Refused;
    }
}

LineKey ExtendedKey(std::uint8_t code) {
    using namespace scan;
    switch (code) {
    case kDelete: return LineKey::Delete;
    case kLeft: return LineKey::Left;
    case kRight: return LineKey::Right;
    case kHome: return LineKey::Home;
    case kEnd: return LineKey::End;
    case kCtrlLeft: return LineKey::WordLeft;
    case kCtrlRight: return LineKey::WordRight;
    case kCtrlEnd: return LineKey::EraseToEnd;
    case kInsert: return LineKey::SwitchInsert;
    default: break;
    }
    if ((code >= kF1 && code <= kF10) || code == kF11 || code == kF12) return LineKey::Ignored;
    return LineKey::Refused;
}

LineKey KeyOf(KeyEvent key) {
    if (key.ch != 0) return CharacterKey(key.ch);
    if (key.scan == 0) return LineKey::Break;
    return ExtendedKey(key.scan);
}

// Keys that switch insert mode off before their action.
bool SwitchesInsertOff(LineKey key) {
    switch (key) {
    case LineKey::Enter:
    case LineKey::Erase:
    case LineKey::Left:
    case LineKey::Right:
    case LineKey::Home:
    case LineKey::End:
    case LineKey::WordLeft:
    case LineKey::WordRight:
    case LineKey::EraseToEnd:
    case LineKey::Nothing:
        return true;
    default:
        return false;
    }
}

bool IsWordCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

Cell CellOf(const LineEntryState& s, int index) {
    const int cell = s.anchor + index;
    // Rounded down, so that a cell scrolled off the top gets a row above 1.
    const int row_index = cell >= 0 ? cell / kScreenColumns : -((-cell + kScreenColumns - 1) / kScreenColumns);
    return {row_index + 1, cell - row_index * kScreenColumns + 1};
}

// Writes one character of the display at the cell of line position
// `index`, through the console in the console attribute. A cell below the
// text area first scrolls it up, and the line with it. Cells off the screen
// are not written.
void PutAt(LineEntryState& s, int index, std::uint8_t ch) {
    Cell cell = CellOf(s, index);
    while (cell.row > s.bottom_row && s.bottom_row == kTextAreaRows) {
        ScrollTextArea(s.screen);
        s.anchor -= kScreenColumns;
        --cell.row;
    }
    if (cell.row < 1 || cell.row > s.bottom_row) return;
    s.screen.console.row = cell.row;
    s.screen.console.column = cell.column;
    ConsolePutChar(s.screen, ch);
}

// Puts the console cursor, and the hardware cursor with it, on the cell of
// the line entry's cursor. A cursor just past column 80 of a row is shown at
// column 1 of the next row, with the character under it (or a space at the
// end of the line) written there, as the console wraps; from row 24 that
// scrolls the text area.
void ShowCursorCell(LineEntryState& s) {
    Cell cell = CellOf(s, s.cursor);
    if (cell.column == 1 && s.cursor > 0) {
        const bool at_end = s.cursor >= Length(s);
        PutAt(s, s.cursor, at_end ? ' ' : static_cast<std::uint8_t>(s.line[static_cast<std::size_t>(s.cursor)]));
        cell = CellOf(s, s.cursor);
    }
    if (cell.row > s.bottom_row) cell = {s.bottom_row, kScreenColumns};
    if (cell.row < 1) cell = {1, 1};
    s.screen.console.row = cell.row;
    s.screen.console.column = cell.column;
    SyncHardwareCursor(s.screen);
}

// The display update after a change: the line from `from` to its end, then
// `lost` spaces where the line has shrunk, then back to the cursor's cell.
void UpdateDisplay(LineEntryState& s, int from, int lost) {
    const int length = Length(s);
    for (int i = from; i < length; ++i) PutAt(s, i, static_cast<std::uint8_t>(s.line[static_cast<std::size_t>(i)]));
    for (int k = 0; k < lost; ++k) PutAt(s, length + k, ' ');
    ShowCursorCell(s);
}

// Places typed characters at the cursor, replacing or inserting as the
// insert mode says. A group that would make the line longer than 255 is
// refused as a whole with one beep.
void PlaceCharacters(LineEntryState& s, std::string_view chars) {
    if (chars.empty()) return;
    const int n = static_cast<int>(chars.size());
    const int new_length = s.insert_mode ? Length(s) + n : std::max(Length(s), s.cursor + n);
    if (new_length > kMaxLineLength) {
        Beep(s.screen);
        return;
    }
    const auto at = static_cast<std::size_t>(s.cursor);
    if (s.insert_mode) {
        s.line.insert(at, chars);
    } else {
        s.line.replace(at, chars.size(), chars);
    }
    const int from = s.cursor;
    s.cursor += n;
    UpdateDisplay(s, from, 0);
}

void PlacePendingGroup(LineEntryState& s) {
    PlaceCharacters(s, s.pending);
    s.pending.clear();
}

// Deletes the character at `index` and shows the line from there.
void DeleteAt(LineEntryState& s, int index) {
    s.line.erase(static_cast<std::size_t>(index), 1);
    UpdateDisplay(s, index, 1);
}

void EraseFrom(LineEntryState& s, int index) {
    const int lost = Length(s) - index;
    s.line.resize(static_cast<std::size_t>(index));
    s.cursor = index;
    UpdateDisplay(s, index, lost);
}

void MoveCursor(LineEntryState& s, int index) {
    s.cursor = std::clamp(index, 0, Length(s));
    ShowCursorCell(s);
}

int PreviousWord(const LineEntryState& s) {
    int i = s.cursor;
    while (i > 0 && !IsWordCharacter(s.line[static_cast<std::size_t>(i - 1)])) --i;
    while (i > 0 && IsWordCharacter(s.line[static_cast<std::size_t>(i - 1)])) --i;
    return i;
}

int NextWord(const LineEntryState& s) {
    int i = s.cursor;
    const int length = Length(s);
    while (i < length && IsWordCharacter(s.line[static_cast<std::size_t>(i)])) ++i;
    while (i < length && !IsWordCharacter(s.line[static_cast<std::size_t>(i)])) ++i;
    return i;
}

// Waits for the next key with the hardware cursor shown on the cursor's
// cell: the normal cursor, or a block in insert mode. It is hidden again
// as soon as the key has come.
KeyEvent WaitForKeyShown(LineEntryState& s) {
    ShowCursorCell(s);
    HardwareCursor& hardware = s.screen.platform.cursor[0];
    hardware.shape = s.insert_mode ? CursorShape::Block : CursorShape::Normal;
    hardware.visible = true;
    const KeyEvent key = WaitKey(s.screen);
    hardware.visible = false;
    return key;
}

// Where a key that only moves the cursor takes it; nothing for every other
// key. Faithful to the original: Right at the end of the line types a space
// instead.
std::optional<int> CursorTarget(const LineEntryState& s, LineKey key) {
    switch (key) {
    case LineKey::Left: return s.cursor - 1;
    case LineKey::Right: return s.cursor < Length(s) ? std::optional<int>(s.cursor + 1) : std::nullopt;
    case LineKey::Home: return 0;
    case LineKey::End: return Length(s);
    case LineKey::WordLeft: return PreviousWord(s);
    case LineKey::WordRight: return NextWord(s);
    default: return std::nullopt;
    }
}

// Backspace deletes the character before the cursor. Faithful to the
// original: at the start of the line it deletes the one under the cursor.
void Backspace(LineEntryState& s) {
    if (s.cursor > 0) {
        --s.cursor;
        DeleteAt(s, s.cursor);
    } else if (Length(s) > 0) {
        DeleteAt(s, 0);
    }
}

// What a key other than an ordinary character or Enter does.
void Act(LineEntryState& s, LineKey key) {
    if (const std::optional<int> target = CursorTarget(s, key)) {
        MoveCursor(s, *target);
        return;
    }
    switch (key) {
    case LineKey::Erase: EraseFrom(s, 0); break;
    case LineKey::Backspace: Backspace(s); break;
    case LineKey::Delete:
        if (s.cursor < Length(s)) DeleteAt(s, s.cursor);
        break;
    case LineKey::Right: PlaceCharacters(s, " "); break;  // at the end of the line
    case LineKey::EraseToEnd: EraseFrom(s, s.cursor); break;
    case LineKey::SwitchInsert: s.insert_mode = !s.insert_mode; break;
    case LineKey::Tab:
        PlaceCharacters(s, std::string(static_cast<std::size_t>(kTabWidth - s.cursor % kTabWidth), ' '));
        break;
    case LineKey::KeyLine: SwitchKeyLine(s.screen); break;
    case LineKey::Refused: Beep(s.screen); break;
    case LineKey::Break:
        ShowCursorCell(s);
        throw BreakRequest{};
    case LineKey::Left:  // moved above, with the other cursor keys
    case LineKey::Home:
    case LineKey::End:
    case LineKey::WordLeft:
    case LineKey::WordRight:
    case LineKey::Ordinary:
    case LineKey::Enter:
    case LineKey::Nothing:
    case LineKey::Ignored:
        break;
    }
}

}  // namespace

std::string LineEntry(ScreenContext& screen) {
    screen.platform.cursor[0].visible = false;
    // A console cursor waiting past column 80 wraps before the line starts.
    const ConsoleState& console = screen.console;
    if (console.column > kScreenColumns) ConsoleLineEnd(screen);
    LineEntryState s(screen);
    s.bottom_row = console.row > kTextAreaRows ? kScreenRows : kTextAreaRows;
    s.anchor = (console.row - 1) * kScreenColumns + console.column - 1;
    for (;;) {
        const KeyEvent event = WaitForKeyShown(s);
        const LineKey key = KeyOf(event);
        if (key == LineKey::Ordinary) {
            if (s.pending.size() >= kGroupSize) PlacePendingGroup(s);
            s.pending.push_back(static_cast<char>(event.ch));
            if (!KeyWaiting(screen)) PlacePendingGroup(s);
            continue;
        }
        PlacePendingGroup(s);
        if (SwitchesInsertOff(key)) s.insert_mode = false;
        if (key == LineKey::Enter) {
            ShowCursorCell(s);
            return s.line;
        }
        Act(s, key);
    }
}

}  // namespace vx
