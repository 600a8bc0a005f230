#include "terminal/windows_console_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vx {
namespace {

// Virtual keys as the console names them.
constexpr int kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kShiftKey = 0x10, kCtrlKey = 0x11, kAltKey = 0x12,
              kCancel = 0x03, kEscape = 0x1B, kPrior = 0x21, kNext = 0x22, kEnd = 0x23, kHome = 0x24, kLeft = 0x25,
              kUp = 0x26, kRight = 0x27, kDown = 0x28, kInsert = 0x2D, kDelete = 0x2E, kNumpad0 = 0x60,
              kDivide = 0x6F, kF1 = 0x70, kF10 = 0x79, kF11 = 0x7A, kF12 = 0x7B, kOemMinus = 0xBD, kOemPlus = 0xBB;
constexpr unsigned kShift = kConsoleShift, kCtrl = kConsoleLeftCtrl, kAlt = kConsoleLeftAlt, kGrey = kConsoleEnhanced;

struct KeyCase {
    const char* what;
    ConsoleKeyRecord record;
    std::optional<KeyEvent> expected;
};

ConsoleKeyRecord Down(int vk, int scan, int ch, unsigned state = 0) { return {true, vk, scan, ch, state}; }

std::string Shown(const std::optional<KeyEvent>& key) {
    if (!key) return "nothing";
    return "(" + std::to_string(key->ch) + ", " + std::to_string(key->scan) + ")";
}

TEST(ConsoleKeys, KeyRecordsGiveThePcKeyEventsOfTheKeyboardService) {
    const KeyCase cases[] = {
        // Function keys, alone and with each shift; Alt before Ctrl before Shift.
        {"F1", Down(kF1, 59, 0), KeyEvent{0, 59}},
        {"F10", Down(kF10, 68, 0), KeyEvent{0, 68}},
        {"Shift-F1", Down(kF1, 59, 0, kShift), KeyEvent{0, 84}},
        {"Shift-F10", Down(kF10, 68, 0, kShift), KeyEvent{0, 93}},
        {"Ctrl-F1", Down(kF1, 59, 0, kCtrl), KeyEvent{0, 94}},
        {"Right Ctrl-F1", Down(kF1, 59, 0, kConsoleRightCtrl), KeyEvent{0, 94}},
        {"Alt-F1", Down(kF1, 59, 0, kAlt), KeyEvent{0, 104}},
        {"Right Alt-F10", Down(kF10, 68, 0, kConsoleRightAlt), KeyEvent{0, 113}},
        {"Ctrl-Alt-F1", Down(kF1, 59, 0, kCtrl | kAlt), KeyEvent{0, 104}},
        {"Ctrl-Shift-F1", Down(kF1, 59, 0, kCtrl | kShift), KeyEvent{0, 94}},
        {"F11", Down(kF11, 87, 0), KeyEvent{0, 133}},
        {"Shift-F12", Down(kF12, 88, 0, kShift), KeyEvent{0, 136}},
        // The keypad's cursor keys as themselves, the grey ones with 224.
        {"keypad PageDown", Down(kNext, 81, 0), KeyEvent{0, 81}},
        {"grey PageDown", Down(kNext, 81, 0, kGrey), KeyEvent{224, 81}},
        {"grey PageUp", Down(kPrior, 73, 0, kGrey), KeyEvent{224, 73}},
        {"grey Home", Down(kHome, 71, 0, kGrey), KeyEvent{224, 71}},
        {"grey End", Down(kEnd, 79, 0, kGrey), KeyEvent{224, 79}},
        {"grey Left", Down(kLeft, 75, 0, kGrey), KeyEvent{224, 75}},
        {"grey Right", Down(kRight, 77, 0, kGrey), KeyEvent{224, 77}},
        {"grey Up", Down(kUp, 72, 0, kGrey), KeyEvent{224, 72}},
        {"grey Down", Down(kDown, 80, 0, kGrey), KeyEvent{224, 80}},
        {"grey Insert", Down(kInsert, 82, 0, kGrey), KeyEvent{224, 82}},
        {"grey Delete", Down(kDelete, 83, 0, kGrey), KeyEvent{224, 83}},
        {"Ctrl with grey Left", Down(kLeft, 75, 0, kGrey | kCtrl), KeyEvent{224, 115}},
        {"Ctrl-PageDown", Down(kNext, 81, 0, kCtrl), KeyEvent{0, 118}},
        {"Shift with grey Up", Down(kUp, 72, 0, kGrey | kShift), KeyEvent{224, 72}},
        {"Ctrl-Up: no PC key", Down(kUp, 72, 0, kGrey | kCtrl), std::nullopt},
        {"Alt-Home: no PC key", Down(kHome, 71, 0, kAlt | kGrey), std::nullopt},
        // Keys with characters: the character and the key's scan code.
        {"a", Down('A', 30, 'a'), KeyEvent{'a', 30}},
        {"Shift-A", Down('A', 30, 'A', kShift), KeyEvent{'A', 30}},
        {"Ctrl-A", Down('A', 30, 1, kCtrl), KeyEvent{1, 30}},
        {"Ctrl-C, the break key", Down('C', 46, 3, kCtrl), KeyEvent{3, 46}},
        {"space", Down(0x20, 57, ' '), KeyEvent{' ', 57}},
        {"keypad digit", Down(kNumpad0 + 5, 76, '5', kConsoleNumLock), KeyEvent{'5', 76}},
        {"grey slash", Down(kDivide, 53, '/', kGrey), KeyEvent{'/', 224}},
        {"e acute through the code page", Down(0xDE, 40, 0xE9), KeyEvent{130, 40}},
        {"box drawing through the code page", Down(0, 0, 0x2554), KeyEvent{201, 0}},
        {"a character the code page lacks", Down('E', 18, 0x20AC, kCtrl | kAlt), std::nullopt},
        {"AltGr gives its character", Down('Q', 16, '@', kConsoleRightAlt | kCtrl), KeyEvent{'@', 16}},
        // Esc, Backspace, Tab and Enter, with or without the console's character.
        {"Esc", Down(kEscape, 1, 27), KeyEvent{27, 1}},
        {"Esc without a character (Wine)", Down(kEscape, 1, 0), KeyEvent{27, 1}},
        {"Tab", Down(kTab, 15, 9), KeyEvent{9, 15}},
        {"Shift-Tab", Down(kTab, 15, 9, kShift), KeyEvent{0, 15}},
        {"Backspace", Down(kBack, 14, 8), KeyEvent{8, 14}},
        {"Ctrl-Backspace", Down(kBack, 14, 127, kCtrl), KeyEvent{127, 14}},
        {"Enter", Down(kReturn, 28, 13), KeyEvent{13, 28}},
        {"Ctrl-Enter", Down(kReturn, 28, 10, kCtrl), KeyEvent{10, 28}},
        {"keypad Enter", Down(kReturn, 28, 13, kGrey), KeyEvent{13, 224}},
        // Alt with a letter, a top-row digit, minus and equals.
        {"Alt-A", Down('A', 30, 'a', kAlt), KeyEvent{0, 30}},
        {"Alt-Z without a character", Down('Z', 44, 0, kAlt), KeyEvent{0, 44}},
        {"Alt-1", Down('1', 2, '1', kAlt), KeyEvent{0, 120}},
        {"Alt-0", Down('0', 11, '0', kAlt), KeyEvent{0, 129}},
        {"Alt-minus", Down(kOemMinus, 12, '-', kAlt), KeyEvent{0, 130}},
        {"Alt-equals", Down(kOemPlus, 13, '=', kAlt), KeyEvent{0, 131}},
        {"Alt-comma: no PC key", Down(0xBC, 51, ',', kAlt), std::nullopt},
        // Nothing of its own: shift keys, releases, Ctrl-Break as a key.
        {"Shift alone", Down(kShiftKey, 42, 0, kShift), std::nullopt},
        {"Ctrl alone", Down(kCtrlKey, 29, 0, kCtrl), std::nullopt},
        {"Alt alone", Down(kAltKey, 56, 0, kAlt), std::nullopt},
        {"a released", {false, 'A', 30, 'a', 0}, std::nullopt},
        {"F1 released", {false, kF1, 59, 0, 0}, std::nullopt},
        {"Ctrl-Break as a key record (the control handler gives the break)", Down(kCancel, 70, 0, kCtrl), std::nullopt},
        {"an unknown key with nothing (Wine's Home from some terminals)", Down(0, 0, 0), std::nullopt},
    };
    for (const KeyCase& c : cases) {
        AltKeypadState alt;
        EXPECT_EQ(Shown(TranslateConsoleKey(c.record, alt)), Shown(c.expected)) << c.what;
        EXPECT_FALSE(alt.composing) << c.what;
    }
}

// A whole keystroke sequence through one composing state: what comes out.
std::vector<std::string> Typed(const std::vector<ConsoleKeyRecord>& records) {
    AltKeypadState alt;
    std::vector<std::string> out;
    for (const ConsoleKeyRecord& r : records) {
        if (const auto key = TranslateConsoleKey(r, alt)) out.push_back(Shown(key));
    }
    return out;
}

ConsoleKeyRecord AltUp(int ch = 0) { return {false, kAltKey, 56, ch, 0}; }

TEST(ConsoleKeys, AltWithKeypadDigitsComposesACodeGivenWhenAltIsLetGo) {
    const auto pad = [](int digit) { return Down(kNumpad0 + digit, 0, 0, kAlt | kConsoleNumLock); };
    // Alt 1 3 0: é, code 130, with scan code 0 as the BIOS gives it; the
    // console's own character on the release is not taken twice.
    EXPECT_EQ(Typed({Down(kAltKey, 56, 0, kAlt), pad(1), pad(3), pad(0), AltUp(0xE9)}),
              std::vector<std::string>{"(130, 0)"});
    // Past 255 the code counts modulo 256 (Alt 3 2 1 gives 65, "A").
    EXPECT_EQ(Typed({pad(3), pad(2), pad(1), AltUp()}), std::vector<std::string>{"(65, 0)"});
    // Code 0 gives nothing: never a break.
    EXPECT_EQ(Typed({pad(0), AltUp()}), std::vector<std::string>{});
    EXPECT_EQ(Typed({pad(2), pad(5), pad(6), AltUp()}), std::vector<std::string>{});
    // Num Lock off: the keypad's own cursor keys are its digits (End 1, PageDown 3).
    EXPECT_EQ(Typed({Down(kEnd, 79, 0, kAlt), Down(kNext, 81, 0, kAlt), AltUp()}), std::vector<std::string>{"(13, 0)"});
    // The grey cursor keys compose nothing: Alt with grey End is no PC key.
    EXPECT_EQ(Typed({Down(kEnd, 79, 0, kAlt | kGrey), AltUp()}), std::vector<std::string>{});
    // Only the last three digits count; the next composition starts afresh.
    EXPECT_EQ(Typed({pad(1), pad(0), pad(6), pad(5), AltUp(), pad(6), pad(6), AltUp()}),
              (std::vector<std::string>{"(65, 0)", "(66, 0)"}));
    // Alt let go with a character and nothing composed: pasted text.
    EXPECT_EQ(Typed({AltUp(0x2591)}), std::vector<std::string>{"(176, 0)"});
    EXPECT_EQ(Typed({AltUp()}), std::vector<std::string>{});
    // Alt with the top row's digits is Alt-digit, not a composition.
    EXPECT_EQ(Typed({Down('6', 7, '6', kAlt), Down('5', 6, '5', kAlt), AltUp()}),
              (std::vector<std::string>{"(0, 125)", "(0, 124)"}));
}

}  // namespace
}  // namespace vx
