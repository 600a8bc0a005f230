// The Windows console's key events turned into the PC keyboard's: a key
// record as ReadConsoleInputW gives it (virtual key, scan code, UTF-16
// character, the shift states) becomes the (character, scan code) pair the
// keyboard service gives for the same keystroke. The console already
// speaks in PC scan codes; what is left is the BIOS's own rules: Shift,
// Ctrl and Alt function keys, Alt with a letter or digit, the grey keys'
// 224, Alt with keypad digits composing a character code, Ctrl-Break.
//
// Plain fields in, no console headers: the rules are tested anywhere.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/platform.h"

namespace vx {

// The console's shift-state bits (dwControlKeyState).
constexpr unsigned kConsoleRightAlt = 0x0001;
constexpr unsigned kConsoleLeftAlt = 0x0002;
constexpr unsigned kConsoleRightCtrl = 0x0004;
constexpr unsigned kConsoleLeftCtrl = 0x0008;
constexpr unsigned kConsoleShift = 0x0010;
constexpr unsigned kConsoleNumLock = 0x0020;
constexpr unsigned kConsoleEnhanced = 0x0100;

// One KEY_EVENT_RECORD's fields.
struct ConsoleKeyRecord {
    bool key_down = true;
    int virtual_key = 0;
    int scan_code = 0;
    int character = 0;  // the UTF-16 unit; 0 when the key gives none
    unsigned control_state = 0;
};

// Alt held down with keypad digits typed: the code being composed, given
// as a character when Alt is let go (the BIOS's rule: the number modulo
// 256, nothing for 0).
struct AltKeypadState {
    bool composing = false;
    int value = 0;
};

// The PC key event of one key record; nothing for a key release, a shift
// key alone, a keypad digit composing a code, or a key the PC keyboard
// gives no event for. Never the break except for Ctrl-Break.
std::optional<KeyEvent> TranslateConsoleKey(const ConsoleKeyRecord& record, AltKeypadState& alt_keypad);

}  // namespace vx
