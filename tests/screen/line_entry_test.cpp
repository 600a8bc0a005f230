/*
 * Feeds scripted keys to the line entry and checks the returned line together with the video
 * cells, both cursors, the cursor shape and the bells. A test queues keys on a ScriptedPlatform,
 * places the start with LocateCursor and calls LineEntry, which returns on Enter, throws
 * BreakRequest on a break, or throws ScriptEnded when it waits with no keys left. Keys queued in a
 * row count as typed ahead and their characters are placed in groups, while Later() starts a new
 * arrival. Tables of cases build a fresh platform and screen for each run, so cells, bells and
 * modes do not carry over.
 */
#include "screen/line_entry.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "base/error_report.h"
#include "screen/console.h"
#include "screen/key_text.h"
#include "screen/keyboard.h"
#include "support/session.h"

namespace vx {
namespace {

// The line entry takes key events: those of the named keys, and the break,
// which has no key text.
constexpr KeyEvent kEnter = kEnterKey.Event();
constexpr KeyEvent kEsc = kEscKey.Event();
constexpr KeyEvent kBackspace = kBackspaceKey.Event();
constexpr KeyEvent kTab = kTabKey.Event();
constexpr KeyEvent kLeft = kLeftKey.Event();
constexpr KeyEvent kRight = kRightKey.Event();
constexpr KeyEvent kHome = kHomeKey.Event();
constexpr KeyEvent kEnd = kEndKey.Event();
constexpr KeyEvent kUp = kUpKey.Event();
constexpr KeyEvent kIns = kInsKey.Event();
constexpr KeyEvent kDel = kDelKey.Event();
constexpr KeyEvent kCtrlLeft = kCtrlLeftKey.Event();
constexpr KeyEvent kCtrlRight = kCtrlRightKey.Event();
constexpr KeyEvent kCtrlEnd = kCtrlEndKey.Event();
constexpr KeyEvent kCtrlC = kCtrlCKey.Event();
constexpr KeyEvent kCtrlT{20, 0};
constexpr KeyEvent kBreak{0, 0};

// Control codes count from '@': Ctrl('R') is 82 - 64 = 18 and Ctrl(']') is 93 - 64 = 29.
// Lower-case letters would give other codes.
KeyEvent Ctrl(char letter) { return {static_cast<std::uint8_t>(letter - '@'), 0}; }
KeyEvent Ch(int code) { return {static_cast<std::uint8_t>(code), 0}; }
KeyEvent Ext(int scan) { return {0, static_cast<std::uint8_t>(scan)}; }

// A key sequence written as texts and single keys.
struct Piece {
    // The constructors are implicit so that one braced list can mix texts and keys, as in
    // Keys({"abc", kLeft, "X"}). The cast keeps a high code such as \x82 at 130 where char is
    // signed.
    Piece(const char* text) {
        for (const char* c = text; *c; ++c) keys.push_back({static_cast<std::uint8_t>(*c), 0});
    }
    Piece(const std::string& text) {
        for (char c : text) keys.push_back({static_cast<std::uint8_t>(c), 0});
    }
    Piece(KeyEvent key) : keys{key} {}
    std::vector<KeyEvent> keys;
};

std::vector<KeyEvent> Keys(std::initializer_list<Piece> pieces) {
    std::vector<KeyEvent> keys;
    for (const Piece& piece : pieces) keys.insert(keys.end(), piece.keys.begin(), piece.keys.end());
    return keys;
}

// The alphabet repeats every 26 characters, so the 81st is 'A' + 80 % 26, a 'C'. A shorter result
// is the start of a longer one, which lets tests compare parts of a line.
std::string Letters(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text.push_back(static_cast<char>('A' + i % 26));
    return text;
}

class LineEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetConsoleColor(screen, 10);
        LocateCursor(screen, kRow, kColumn);
    }

    // Runs the line entry until the script is used up, while it waits.
    void RunUntilScriptEnds() { EXPECT_THROW(LineEntry(screen), ScriptEnded); }

    static constexpr int kRow = 5;
    static constexpr int kColumn = 10;
    // Declared before screen, which is constructed from it; members are built in the order of
    // declaration.
    ScriptedPlatform p;
    ScreenContext screen{p};
};

struct KeyCase {
    const char* name;
    std::vector<KeyEvent> keys;  // Enter follows
    std::string line;
    int cursor;
    int bells = 0;
};

TEST_F(LineEntryTest, EditingKeys) {
    const std::string w = "ab, cd  ef";  // words at 0, 4 and 8
    const std::vector<KeyCase> cases = {
        {"typing", Keys({"abc"}), "abc", 3},
        {"overwrite", Keys({"abc", kLeft, kLeft, "X"}), "aXc", 2},
        {"overwrite past the end lengthens", Keys({"abc", kLeft, "XYZ"}), "abXYZ", 5},
        {"insert", Keys({"abc", kLeft, kLeft, kIns, "XY"}), "aXYbc", 3},
        {"Ctrl-R inserts", Keys({"abc", kHome, Ctrl('R'), "X"}), "Xabc", 1},
        {"Ins twice overwrites", Keys({"abc", kHome, kIns, kIns, "X"}), "Xbc", 1},
        {"Backspace", Keys({"abcd", kLeft, kBackspace}), "abd", 2},
        {"Backspace at 0 deletes the first", Keys({"abc", kHome, kBackspace}), "bc", 0},
        {"Backspace on empty line", Keys({kBackspace}), "", 0},
        {"Del", Keys({"abc", kHome, kDel}), "bc", 0},
        {"Del at the end", Keys({"abc", kDel}), "abc", 3},
        {"Del in insert mode keeps it", Keys({"abc", kHome, kIns, kDel, "X"}), "Xbc", 1},
        {"Left at 0", Keys({"ab", kHome, kLeft, "X"}), "Xb", 1},
        {"Right moves", Keys({"abc", kHome, kRight, "X"}), "aXc", 2},
        {"Right at the end appends a space", Keys({"ab", kRight}), "ab ", 3},
        {"Ctrl-\\ and Ctrl-]", Keys({"ab", Ctrl('\\'), "c", Ctrl(']'), Ctrl(']'), "X"}), "abXc", 3},
        {"Home and End", Keys({"abc", kHome, "X", kEnd, "d"}), "Xbcd", 4},
        {"Ctrl-K and Ctrl-N", Keys({"abc", Ctrl('K'), "X", Ctrl('N'), "d"}), "Xbcd", 4},
        {"Esc erases", Keys({"abc", kEsc, "x"}), "x", 1},
        {"Ctrl-U erases", Keys({"abcdef", kHome, Ctrl('U')}), "", 0},
        {"Ctrl-End", Keys({"abcdef", kHome, kRight, kRight, kCtrlEnd}), "ab", 2},
        {"Ctrl-E", Keys({"abcdef", kLeft, Ctrl('E'), "X"}), "abcdeX", 6},
        {"Tab from 0", Keys({kTab, "x"}), "        x", 9},
        {"Tab from 3 places 5", Keys({"abc", kTab}), "abc     ", 8},
        {"Tab from 8 places 8", Keys({"abcdefgh", Ctrl('I')}), "abcdefgh        ", 16},
        {"Tab overwrites", Keys({"abcdefghij", kHome, kTab}), "        ij", 8},
        {"Tab inserts", Keys({"ab", kHome, kIns, kRight, kIns, kTab}), "a       b", 8},
        {"Ctrl-J does nothing", Keys({"ab", Ctrl('J'), "c"}), "abc", 3},
        {"ordinary control codes and high codes",
         Keys({Ctrl('A'), Ctrl('D'), Ctrl('O'), Ch(127), Ch(255), Ch(224)}),
         "\x01\x04\x0f\x7f\xff\xe0", 6},
        // A Ctrl-Z would cut the definition file short at its next load.
        {"Ctrl-Z is refused", Keys({"a", Ctrl('Z'), "b"}), "ab", 2, 1},
        {"refused keys beep", Keys({"a", kUp, Ctrl('G'), Ctrl('L'), Ch(30), Ch(31), "b"}), "ab", 2, 5},
        {"refused extended keys beep",
         Keys({"a", Ext(15), Ext(3), Ext(16), Ext(120), Ext(84), Ext(94), Ext(104), Ext(135), Ext(132), Ext(114)}), "a",
         1, 10},
        {"F1 to F12 alone are ignored", Keys({"a", Ext(59), Ext(68), Ext(133), Ext(134), "b"}), "ab", 2},
        {"Ctrl-T keeps the cursor", Keys({"ab", kCtrlT, "c", kCtrlT}), "abc", 3},
        {"previous word from the end", Keys({w, kCtrlLeft}), w, 8},
        {"previous word twice", Keys({w, kCtrlLeft, Ctrl('B')}), w, 4},
        {"previous word to 0", Keys({w, kCtrlLeft, kCtrlLeft, kCtrlLeft, kCtrlLeft}), w, 0},
        {"previous word from inside a word", Keys({w, kHome, kRight, kCtrlLeft}), w, 0},
        {"next word", Keys({w, kHome, kCtrlRight}), w, 4},
        {"next word from inside a word", Keys({w, kHome, kRight, Ctrl('F'), kCtrlRight}), w, 8},
        {"next word to the end", Keys({w, kHome, kCtrlRight, kCtrlRight, kCtrlRight}), w, 10},
        {"high codes lie between words", Keys({"ab\x82" "cd", kHome, kCtrlRight}), "ab\x82" "cd", 3},
    };
    // Typed-ahead characters are placed in groups and single ones one at a time, so each case runs
    // both ways and must give the same result.
    for (bool one_by_one : {false, true}) {
        for (const KeyCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (one_by_one ? ", typed one by one" : ", typed ahead"));
            ScriptedPlatform fresh;
            ScreenContext screen{fresh};
            SetConsoleColor(screen, 10);
            LocateCursor(screen, kRow, kColumn);
            for (KeyEvent key : c.keys) {
                if (one_by_one) fresh.Later();
                fresh.Key(key);
            }
            fresh.Key(kEnter);
            EXPECT_EQ(LineEntry(screen), c.line);
            // The console cursor and the hardware cursor are separate, and after Enter both must
            // stand where editing left off, which need not be the end of the line.
            EXPECT_EQ(screen.console.row, kRow);
            EXPECT_EQ(screen.console.column, kColumn + c.cursor);
            EXPECT_EQ(fresh.cursor[0].row, kRow);
            EXPECT_EQ(fresh.cursor[0].column, kColumn + c.cursor);
            EXPECT_FALSE(fresh.cursor[0].visible);
            EXPECT_EQ(fresh.bells, c.bells);
            // The row shows the line and nothing of what was erased.
            std::string shown = std::string(kColumn - 1, ' ') + c.line;
            // For "Del" the row is 9 blanks, "bc" and 69 blanks, so the old c left standing at
            // column 12 would fail the comparison.
            shown.resize(80, ' ');
            EXPECT_EQ(fresh.Row(kRow), shown);
        }
    }
}

// Insert mode is read from the cursor shape: Block while on, Normal while off. Keys that move, or
// that erase the line or its end, switch it off, and so does Ctrl-J, though it leaves the line
// alone. Keys that delete one character, and refused or ignored keys, keep it.
TEST_F(LineEntryTest, WhichKeysSwitchInsertModeOff) {
    struct Case {
        const char* name;
        KeyEvent key;
        bool stays_on;
    };
    const std::vector<Case> cases = {
        {"Esc", kEsc, false},         {"Ctrl-U", Ctrl('U'), false},     {"Left at 0", kLeft, false},
        {"Ctrl-]", Ctrl(']'), false}, {"Right", kRight, false},         {"Ctrl-\\", Ctrl('\\'), false},
        {"Home", kHome, false},       {"Ctrl-K", Ctrl('K'), false},     {"End", kEnd, false},
        {"Ctrl-N", Ctrl('N'), false}, {"Ctrl-Left", kCtrlLeft, false},  {"Ctrl-B", Ctrl('B'), false},
        {"Ctrl-Right", kCtrlRight, false}, {"Ctrl-F", Ctrl('F'), false}, {"Ctrl-End", kCtrlEnd, false},
        {"Ctrl-E", Ctrl('E'), false}, {"Ctrl-J", Ctrl('J'), false},     {"Ins", kIns, false},
        {"Backspace", kBackspace, true}, {"Ctrl-H", Ctrl('H'), true},   {"Del", kDel, true},
        {"Tab", kTab, true},          {"Ctrl-T", kCtrlT, true},         {"Up (refused)", kUp, true},
        {"F1 (ignored)", Ext(59), true}, {"a character", Ch('x'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform fresh;
        ScreenContext screen{fresh};
        LocateCursor(screen, kRow, kColumn);
        // Home comes first so that kLeft is tried where it cannot move. No Enter is queued, since
        // Enter hides the cursor and the shape is wanted as it is while waiting.
        for (KeyEvent key : Keys({"abcd", kHome, kIns, c.key})) fresh.Key(key);
        EXPECT_THROW(LineEntry(screen), ScriptEnded);
        // The script ran out while the line entry waited: the cursor shows.
        EXPECT_TRUE(fresh.cursor[0].visible);
        EXPECT_EQ(fresh.cursor[0].shape, c.stays_on ? CursorShape::Block : CursorShape::Normal);
    }
}

TEST_F(LineEntryTest, HardwareCursorShowsOnlyWhileWaiting) {
    p.cursor[0].visible = true;
    p.Text("abc").Key(kLeft);
    RunUntilScriptEnds();
    EXPECT_TRUE(p.cursor[0].visible);
    EXPECT_EQ(p.cursor[0].shape, CursorShape::Normal);
    EXPECT_EQ(p.cursor[0].row, kRow);
    EXPECT_EQ(p.cursor[0].column, kColumn + 2);

    DiscardHeldKey(screen);
    p.Later().Key(kIns);
    LocateCursor(screen, kRow + 1, 1);
    RunUntilScriptEnds();
    EXPECT_EQ(p.cursor[0].shape, CursorShape::Block);
    EXPECT_EQ(p.cursor[0].row, kRow + 1);
    EXPECT_EQ(p.cursor[0].column, 1);

    p.Later().Key(kEnter);
    LocateCursor(screen, kRow + 2, 1);
    EXPECT_EQ(LineEntry(screen), "");
    EXPECT_FALSE(p.cursor[0].visible);
}

// A line holds at most 255 characters, and a key or group that would pass this is refused as a
// unit, leaving the line as it was. From 250, Tab needs 6 spaces to reach 256, so it places none.
TEST_F(LineEntryTest, LineFullRefusesTheWholeKeyWithOneBeep) {
    struct Case {
        const char* name;
        std::vector<KeyEvent> first;  // typed ahead
        std::vector<KeyEvent> later;  // typed ahead, after the first keys are placed
        bool later_one_by_one;
        std::size_t length;
        int bells;
    };
    // After 254 characters the group "ab" is refused whole; typed one by one, a makes 255 and only
    // b is refused. Of 17 letters after 239, the first 16 form a group that just fits, and the
    // last beeps alone.
    const std::vector<Case> cases = {
        {"the 256th character", Keys({Letters(255)}), Keys({"x"}), false, 255, 1},
        {"Right at 255", Keys({Letters(255)}), Keys({kRight}), false, 255, 1},
        {"inserting at 255", Keys({Letters(255), kHome, kIns}), Keys({"x"}), false, 255, 1},
        {"Tab of 6 at 250", Keys({Letters(250)}), Keys({kTab}), false, 250, 1},
        {"Tab within a full line fits", Keys({Letters(250), kHome}), Keys({kTab}), false, 250, 0},
        {"a typed-ahead group", Keys({Letters(254)}), Keys({"ab"}), false, 254, 1},
        {"the same typed one by one", Keys({Letters(254)}), Keys({"ab"}), true, 255, 1},
        {"groups hold at most 16", Keys({Letters(239)}), Keys({Letters(17)}), false, 255, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform fresh;
        ScreenContext screen{fresh};
        LocateCursor(screen, 3, 1);
        for (KeyEvent key : c.first) fresh.Key(key);
        // Keeps the first keys out of the later groups. Without it, 254 letters and "ab" would be
        // 256 keys in a row, sixteen groups of 16, and refusing the last group would lose 14 of
        // the first letters too.
        fresh.Later();
        for (KeyEvent key : c.later) {
            if (c.later_one_by_one) fresh.Later();
            fresh.Key(key);
        }
        fresh.Later().Key(kEnter);
        const std::string line = LineEntry(screen);
        EXPECT_EQ(line.size(), c.length);
        // Compares only characters 100 to 199, since a Tab at the start blanks the first 8 and the
        // lengths differ at the end.
        EXPECT_EQ(line.substr(100, 100), Letters(200).substr(100));
        EXPECT_EQ(fresh.bells, c.bells);
    }
}

// From column 45, 36 characters fit on row 21 and 160 on the next two rows, leaving 255 - 196 = 59
// for row 24. From column 12 it is 69 + 160 = 229, leaving 26.
TEST_F(LineEntryTest, LongLinesWrapAsTheConsoleDoes) {
    struct Case {
        int column;
        int end_column;  // of the line's last character, on row 24
    };
    for (const Case& c : {Case{45, 59}, Case{12, 26}}) {
        SCOPED_TRACE(c.column);
        ScriptedPlatform fresh;
        ScreenContext screen{fresh};
        SetConsoleColor(screen, 10);
        LocateCursor(screen, 21, c.column);
        // A mark in the top left cell: one scroll of the text area would push it off the screen.
        fresh.video.PutCell(VideoMemory::CellOffset(0, 1, 1), 'M', 7);
        const std::string text = Letters(255);
        fresh.Text(text).Key(kEnter);
        EXPECT_EQ(LineEntry(screen), text);
        const std::size_t first = static_cast<std::size_t>(81 - c.column);
        EXPECT_EQ(fresh.Row(21).substr(static_cast<std::size_t>(c.column - 1)), text.substr(0, first));
        EXPECT_EQ(fresh.Row(22), text.substr(first, 80));
        EXPECT_EQ(fresh.Row(23), text.substr(first + 80, 80));
        EXPECT_EQ(fresh.Row(24).substr(0, static_cast<std::size_t>(c.end_column)), text.substr(first + 160));
        EXPECT_EQ(fresh.Row(24)[static_cast<std::size_t>(c.end_column)], ' ');
        EXPECT_EQ(fresh.AttrRow(21), std::string(static_cast<std::size_t>(c.column - 1), 7) +
                                         std::string(static_cast<std::size_t>(81 - c.column), 10));
        EXPECT_EQ(fresh.video.Char(1, 1), 'M') << "nothing scrolled";
        EXPECT_EQ(screen.console.row, 24);
        EXPECT_EQ(screen.console.column, c.end_column + 1);
    }
}

TEST_F(LineEntryTest, CursorPastColumn80ShowsOnTheNextRow) {
    LocateCursor(screen, 21, 1);
    // Q and R mark the first two cells after the wrap. The waiting cursor replaces Q with a space,
    // and R must stay, which shows that only one cell was written.
    p.video.PutCell(VideoMemory::CellOffset(0, 22, 1), 'Q', 7);
    p.video.PutCell(VideoMemory::CellOffset(0, 22, 2), 'R', 7);
    p.Text(Letters(80));
    RunUntilScriptEnds();
    // The cursor waits at column 1 of row 22, with a space written there.
    EXPECT_EQ(p.cursor[0].row, 22);
    EXPECT_EQ(p.cursor[0].column, 1);
    EXPECT_EQ(p.Row(22).substr(0, 2), " R");
    EXPECT_EQ(p.video.Attr(22, 1), 10);

    // Moving back from column 1 goes to column 80 of the row above; the
    // character under a cursor at column 1 is shown there.
    DiscardHeldKey(screen);
    // The 81st letter is the C at column 1 of row 22. The first Left puts the cursor on it and the
    // second goes to column 80 of row 21, so "CR" shows C in place and R untouched.
    p.Later().Text(Letters(81)).Key(kLeft).Key(kLeft).Key(kEnter);
    LocateCursor(screen, 21, 1);
    EXPECT_EQ(LineEntry(screen), Letters(81));
    EXPECT_EQ(screen.console.row, 21);
    EXPECT_EQ(screen.console.column, 80);
    EXPECT_EQ(p.Row(22).substr(0, 2), "CR");
}

TEST_F(LineEntryTest, WrapFromRow24ScrollsTheTextAreaAndTheLineWithIt) {
    // M must end on row 1, which proves exactly one scroll: with none it would stay on row 2, with
    // two it would be gone.
    p.video.PutCell(VideoMemory::CellOffset(0, 2, 1), 'M', 7);
    SwitchKeyLine(screen);
    LocateCursor(screen, 24, 1);
    // The 80 letters fill row 24 and the wrap lifts them to row 23. Home must then go to row 23,
    // not to the row where the entry began, so the line's start has to move with the scroll.
    p.Text(Letters(80)).Later().Text("xyz").Key(kHome).Key(kRight).Key(kEnter);
    EXPECT_EQ(LineEntry(screen), Letters(80) + "xyz");
    EXPECT_EQ(p.video.Char(1, 1), 'M');
    EXPECT_EQ(p.Row(23), Letters(80));
    EXPECT_EQ(p.Row(24), "xyz" + std::string(77, ' '));
    EXPECT_EQ(p.Row(25).substr(0, 1), "1") << "row 25 never scrolls";
    EXPECT_EQ(screen.console.row, 23);
    EXPECT_EQ(screen.console.column, 2);
}

TEST_F(LineEntryTest, LinesAtTheEdgeOfTheScreenStayOnIt) {
    // A console cursor waiting past column 80 of row 24 wraps first, which
    // scrolls the text area.
    LocateCursor(screen, 24, 80);
    // Printing at column 80 does not scroll yet. The line entry does the wrap before its first
    // character, which is why z is found on row 23.
    ConsolePutChar(screen, 'z');
    p.Text("ab").Key(kEnter);
    EXPECT_EQ(LineEntry(screen), "ab");
    EXPECT_EQ(p.video.Char(23, 80), 'z');
    EXPECT_EQ(p.Row(24).substr(0, 3), "ab ");

    // Row 25 never scrolls: a line started there shows what fits on it,
    // and its cursor stays on the screen.
    const std::vector<std::string> before = p.Rows();
    // From column 75 only 6 cells are left, so 012345 show while the returned line keeps all ten
    // characters. End would put the cursor at column 85, and it is held at 80.
    p.Later().Text("0123456789").Key(kEnd).Key(kEnter);
    LocateCursor(screen, 25, 75);
    EXPECT_EQ(LineEntry(screen), "0123456789");
    EXPECT_EQ(p.Row(25).substr(74), "012345");
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(p.Row(row), before[static_cast<std::size_t>(row - 1)]) << row;
    EXPECT_EQ(screen.console.row, 25);
    EXPECT_EQ(screen.console.column, 80);
    EXPECT_EQ(p.cursor[0].column, 80);
}

TEST_F(LineEntryTest, EscBlanksEveryCellTheLineShowed) {
    LocateCursor(screen, 21, 45);
    // From column 45 the 100 letters take 36 cells on row 21 and 64 on row 22. Later() lets them
    // reach the screen before Esc, and the blanked cells must carry color 10.
    p.Text(Letters(100)).Later().Key(kEsc).Later().Text("ok").Key(kEnter);
    EXPECT_EQ(LineEntry(screen), "ok");
    EXPECT_EQ(p.Row(21).substr(44), "ok" + std::string(34, ' '));
    EXPECT_EQ(p.Row(22), std::string(80, ' '));
    EXPECT_EQ(p.AttrRow(22).substr(0, 64), std::string(64, 10));
    EXPECT_EQ(screen.console.row, 21);
    EXPECT_EQ(screen.console.column, 47);
}

TEST_F(LineEntryTest, CtrlTSwitchesTheFunctionKeyLine) {
    std::string key_line(80, ' ');
    // The labels stand 8 cells apart: 1 at index 0, 9 at index 64, and the two-digit 10 at index
    // 72.
    for (int n = 1; n <= 9; ++n) key_line[static_cast<std::size_t>((n - 1) * 8)] = static_cast<char>('0' + n);
    key_line.replace(72, 2, "10");

    // Two switches cancel out and leave row 25 blank. The single Ctrl-T of the next entry turns
    // the key line on, and that state outlasts the call.
    p.Key(kCtrlT).Key(kCtrlT).Key(kEnter);
    LineEntry(screen);
    EXPECT_EQ(p.Row(25), std::string(80, ' '));

    p.Later().Key(kCtrlT).Key(kEnter);
    LocateCursor(screen, kRow, kColumn);
    LineEntry(screen);
    EXPECT_EQ(p.Row(25), key_line);
    ClearScreen(screen);
    EXPECT_EQ(p.Row(25), key_line) << "it stays on through later screens";
}

TEST_F(LineEntryTest, BreakThrowsWithTheCursorOnItsCell) {
    struct Case {
        const char* name;
        KeyEvent key;
        bool typed_ahead;
    };
    for (const Case& c : {Case{"Ctrl-C", kCtrlC, false}, Case{"Ctrl-Break", kBreak, false},
                          Case{"Ctrl-C typed ahead", kCtrlC, true}}) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform fresh;
        ScreenContext screen{fresh};
        SetConsoleColor(screen, 10);
        LocateCursor(screen, kRow, kColumn);
        // Left puts the cursor on d at 3, so x overwrites it and moves on to 4: the row shows abcx
        // and the cursor stands at kColumn + 4.
        fresh.Text("abcd").Key(kLeft);
        // Without this call the break sits in the same typed-ahead run as the text, and the
        // characters before it must still be placed.
        if (!c.typed_ahead) fresh.Later();
        fresh.Text("x").Key(c.key).Text("more");
        EXPECT_THROW(LineEntry(screen), BreakRequest);
        // The group before the break is placed; nothing after it is read.
        EXPECT_EQ(fresh.Row(kRow).substr(kColumn - 1, 5), "abcx ");
        EXPECT_EQ(fresh.cursor[0].row, kRow);
        EXPECT_EQ(fresh.cursor[0].column, kColumn + 4);
        EXPECT_EQ(screen.console.column, kColumn + 4);
        EXPECT_FALSE(fresh.cursor[0].visible);
        EXPECT_TRUE(fresh.KeyPending());
        EXPECT_EQ(fresh.bells, 0);
    }
}

}  // namespace
}  // namespace vx
