// The PC keyboard's key events for the keys terminals name: the scan codes
// of the function keys, the cursor and editing keys with Shift, Ctrl and
// Alt, and of Alt with a letter or a digit.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/platform.h"

namespace vx {

// Keys with no character of their own, as terminals name them.
enum class NamedKey : std::uint8_t {
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
    BackTab,
};

// Modifier bits as xterm counts them (its parameter is 1 + these).
constexpr unsigned kShift = 1;
constexpr unsigned kAlt = 2;
constexpr unsigned kCtrl = 4;

// The PC key event of a named key with modifiers, as the BIOS gives it:
// Alt before Ctrl before Shift. Nothing when the PC keyboard reports no
// recognised key for it (Ctrl-Up, Alt-Home, ...).
std::optional<KeyEvent> PcKeyOf(NamedKey key, unsigned modifiers);

// The PC key event of Alt with a typed character: Alt with a letter, a
// digit, the minus or the equals key; nothing for any other character.
std::optional<KeyEvent> PcAltKeyOf(char32_t ch);

}  // namespace vx
