#include "terminal/windows_console_keys.h"

#include "pc/cp437.h"
#include "pc/pc_keys.h"

namespace vx {

namespace {

// The console's virtual-key codes the rules below look at.
constexpr int kVkBack = 0x08;
constexpr int kVkTab = 0x09;
constexpr int kVkClear = 0x0C;
constexpr int kVkReturn = 0x0D;
constexpr int kVkMenu = 0x12;  // Alt
constexpr int kVkEscape = 0x1B;
constexpr int kVkPrior = 0x21;
constexpr int kVkNext = 0x22;
constexpr int kVkEnd = 0x23;
constexpr int kVkHome = 0x24;
constexpr int kVkLeft = 0x25;
constexpr int kVkUp = 0x26;
constexpr int kVkRight = 0x27;
constexpr int kVkDown = 0x28;
constexpr int kVkInsert = 0x2D;
constexpr int kVkDelete = 0x2E;
constexpr int kVkNumpad0 = 0x60;
constexpr int kVkNumpad9 = 0x69;
constexpr int kVkF1 = 0x70;
constexpr int kVkF12 = 0x7B;
constexpr int kVkOemPlus = 0xBB;
constexpr int kVkOemMinus = 0xBD;

constexpr std::uint8_t kGreyPrefix = 224;

struct Shifts {
    bool shift, ctrl, alt;
    unsigned Modifiers() const { return (shift ? kShift : 0u) | (ctrl ? kCtrl : 0u) | (alt ? kAlt : 0u); }
};

Shifts ShiftsOf(unsigned state) {
    return {(state & kConsoleShift) != 0, (state & (kConsoleLeftCtrl | kConsoleRightCtrl)) != 0,
            (state & (kConsoleLeftAlt | kConsoleRightAlt)) != 0};
}

// The cursor and editing keys by virtual key; nothing for the others.
std::optional<NamedKey> EditingKeyOf(int vk) {
    switch (vk) {
    case kVkPrior: return NamedKey::PageUp;
    case kVkNext: return NamedKey::PageDown;
    case kVkEnd: return NamedKey::End;
    case kVkHome: return NamedKey::Home;
    case kVkLeft: return NamedKey::Left;
    case kVkUp: return NamedKey::Up;
    case kVkRight: return NamedKey::Right;
    case kVkDown: return NamedKey::Down;
    case kVkInsert: return NamedKey::Insert;
    case kVkDelete: return NamedKey::Delete;
    default: return std::nullopt;
    }
}

// The digit a keypad key stands for while Alt composes a code: the
// digit keys with Num Lock on, the keypad's own cursor keys (not the grey
// ones) with it off.
int KeypadDigitOf(int vk, bool enhanced) {
    if (vk >= kVkNumpad0 && vk <= kVkNumpad9) return vk - kVkNumpad0;
    if (enhanced) return -1;
    switch (vk) {
    case kVkInsert: return 0;
    case kVkEnd: return 1;
    case kVkDown: return 2;
    case kVkNext: return 3;
    case kVkLeft: return 4;
    case kVkClear: return 5;
    case kVkRight: return 6;
    case kVkHome: return 7;
    case kVkUp: return 8;
    case kVkPrior: return 9;
    default: return -1;
    }
}

// The code page 437 code of a typed UTF-16 unit: ASCII as it is (control
// characters included), the rest through the code page; 0 when it has none.
std::uint8_t CodeOf(int character) {
    if (character <= 0) return 0;
    if (character < 0x80) return static_cast<std::uint8_t>(character);
    return Cp437FromUnicode(static_cast<char32_t>(character));
}

// The keys that give a character of their own but come with no character
// from some consoles (Wine's gives none for Esc): Esc, Backspace, Tab and
// Enter, as the BIOS gives them with each shift.
std::optional<KeyEvent> ControlKeyOf(int vk, Shifts s, bool enhanced) {
    switch (vk) {
    case kVkEscape:
        return s.alt ? KeyEvent{0, 1} : KeyEvent{27, 1};
    case kVkBack:
        return s.alt ? KeyEvent{0, 14} : s.ctrl ? KeyEvent{127, 14} : KeyEvent{8, 14};
    case kVkTab:
        if (s.alt) return KeyEvent{0, 165};
        if (s.ctrl) return KeyEvent{0, 148};
        return s.shift ? KeyEvent{0, 15} : KeyEvent{9, 15};
    case kVkReturn: {
        // The keypad's Enter is a grey key: 224 in place of its scan code.
        if (s.alt) return KeyEvent{0, static_cast<std::uint8_t>(enhanced ? 166 : 28)};
        const std::uint8_t scan = enhanced ? kGreyPrefix : 28;
        return s.ctrl ? KeyEvent{10, scan} : KeyEvent{13, scan};
    }
    default:
        return std::nullopt;
    }
}

// Alt let go: the code composed on the keypad, or a character the console
// hands over on the release (what it does with pasted text).
std::optional<KeyEvent> AltReleased(const ConsoleKeyRecord& r, AltKeypadState& alt_keypad) {
    if (alt_keypad.composing) {
        const int code = alt_keypad.value % 256;
        alt_keypad = {};
        if (code == 0) return std::nullopt;
        return KeyEvent{static_cast<std::uint8_t>(code), 0};
    }
    if (const std::uint8_t code = CodeOf(r.character)) return KeyEvent{code, 0};
    return std::nullopt;
}

}  // namespace

std::optional<KeyEvent> TranslateConsoleKey(const ConsoleKeyRecord& r, AltKeypadState& alt_keypad) {
    const Shifts s = ShiftsOf(r.control_state);
    const bool enhanced = (r.control_state & kConsoleEnhanced) != 0;
    if (!r.key_down) {
        if (r.virtual_key == kVkMenu) return AltReleased(r, alt_keypad);
        return std::nullopt;
    }
    if (s.alt && !s.ctrl) {
        if (const int digit = KeypadDigitOf(r.virtual_key, enhanced); digit >= 0) {
            alt_keypad.composing = true;
            alt_keypad.value = (alt_keypad.value * 10 + digit) % 1000;
            return std::nullopt;
        }
    }
    if (r.virtual_key >= kVkF1 && r.virtual_key <= kVkF12) {
        return PcKeyOf(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + r.virtual_key - kVkF1), s.Modifiers());
    }
    if (const std::optional<NamedKey> key = EditingKeyOf(r.virtual_key)) {
        std::optional<KeyEvent> event = PcKeyOf(*key, s.Modifiers());
        if (event && enhanced) event->ch = kGreyPrefix;
        return event;
    }
    if (const std::optional<KeyEvent> event = ControlKeyOf(r.virtual_key, s, enhanced)) return event;
    if (s.alt && !s.ctrl) {
        // Alt with a letter, a digit of the top row, minus or equals: the
        // key's own scan code; Alt with anything else gives nothing.
        const int vk = r.virtual_key;
        if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return PcAltKeyOf(static_cast<char32_t>(vk));
        if (vk == kVkOemMinus) return PcAltKeyOf(U'-');
        if (vk == kVkOemPlus) return PcAltKeyOf(U'=');
        return std::nullopt;
    }
    // A character key (Ctrl with a letter gives its control code; AltGr,
    // Ctrl with Alt, gives the character it types). The keypad's grey
    // slash comes with 224.
    const std::uint8_t code = CodeOf(r.character);
    if (code == 0) return std::nullopt;
    const std::uint8_t scan = enhanced ? kGreyPrefix : static_cast<std::uint8_t>(r.scan_code & 0xFF);
    return KeyEvent{code, scan};
}

}  // namespace vx
