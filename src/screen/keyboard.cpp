#include "screen/keyboard.h"

#include <optional>

#include "pc/scan_codes.h"

namespace vx {

namespace {

bool IsBreak(KeyEvent key) { return key.ch == 0 && key.scan == 0; }

// The separate cursor and editing keys of an enhanced keyboard come with
// character 224 or 240: they give the same event as their keypad twins.
KeyEvent Folded(KeyEvent key) {
    if ((key.ch == 224 || key.ch == 240) && key.scan != 0) return {0, key.scan};
    return key;
}

// An extended key outside the recognised set is dropped as if it had never
// been pressed.
bool IsDropped(KeyEvent key) { return key.ch == 0 && key.scan != 0 && !IsRecognisedScanCode(key.scan); }

// The next key event the machine has waiting, folded; nothing when none
// waits. Dropped keys are skipped. Never blocks.
std::optional<KeyEvent> TakeWaitingKey(Platform& machine) {
    while (machine.KeyPending()) {
        const KeyEvent key = Folded(machine.TakeKey());
        if (!IsDropped(key)) return key;
    }
    return std::nullopt;
}

std::optional<KeyEvent> TakeHeldKey(KeyboardState& keyboard) {
    std::optional<KeyEvent> key = keyboard.held_key;
    keyboard.held_key.reset();
    return key;
}

}  // namespace

bool IsRecognisedScanCode(std::uint8_t scan) {
    using namespace scan;
    const auto within = [scan](Code first, Code last) { return scan >= first && scan <= last; };
    return scan == kCtrl2 || scan == kShiftTab || within(kAltQ, kAltP) || within(kAltA, kAltL) ||
           within(kAltZ, kAltM) || within(kF1, kF10) || within(kHome, kPageUp) || scan == kLeft ||
           scan == kRight || within(kEnd, kAltF12);  // End to Alt-F12: every code from 79 to 140
}

KeyText PollKey(ScreenContext& screen) {
    for (;;) {
        std::optional<KeyEvent> key = TakeHeldKey(screen.keyboard);
        if (!key) key = TakeWaitingKey(screen.platform);
        if (!key) return kNoKey;
        if (IsBreak(*key)) continue;
        return KeyText::Of(*key);
    }
}

KeyText PollUntilKey(ScreenContext& screen) {
    for (;;) {
        const KeyText text = PollKey(screen);
        if (!text.empty()) return text;
        screen.platform.WaitForInput();
    }
}

KeyEvent WaitKey(ScreenContext& screen) {
    if (std::optional<KeyEvent> key = TakeHeldKey(screen.keyboard)) return *key;
    for (;;) {
        const KeyEvent key = Folded(screen.platform.TakeKey());
        if (!IsDropped(key)) return key;
    }
}

bool KeyWaiting(ScreenContext& screen) {
    std::optional<KeyEvent>& held = screen.keyboard.held_key;
    if (!held) held = TakeWaitingKey(screen.platform);
    return held.has_value();
}

void DiscardHeldKey(ScreenContext& screen) { screen.keyboard.held_key.reset(); }

}  // namespace vx
