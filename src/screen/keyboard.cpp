#include "screen/keyboard.h"

#include <optional>

#include "platform/machine.h"

namespace vx {

namespace {

// A key that KeyWaiting took from the platform to look at; the next
// WaitKey or PollKey gives it out first.
std::optional<KeyEvent> held_key;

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

// The next key event the platform has waiting, folded; nothing when none
// waits. Dropped keys are skipped. Never blocks.
std::optional<KeyEvent> TakeWaitingKey() {
    Platform& m = Machine();
    while (m.KeyPending()) {
        const KeyEvent key = Folded(m.TakeKey());
        if (!IsDropped(key)) return key;
    }
    return std::nullopt;
}

std::optional<KeyEvent> TakeHeldKey() {
    std::optional<KeyEvent> key = held_key;
    held_key.reset();
    return key;
}

}  // namespace

bool IsRecognisedScanCode(std::uint8_t scan) {
    return scan == 3 || scan == 15 || (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) ||
           (scan >= 44 && scan <= 50) || (scan >= 59 && scan <= 68) || (scan >= 71 && scan <= 73) || scan == 75 ||
           scan == 77 || (scan >= 79 && scan <= 140);
}

KeyText PollKey() {
    for (;;) {
        std::optional<KeyEvent> key = TakeHeldKey();
        if (!key) key = TakeWaitingKey();
        if (!key) return kNoKey;
        if (IsBreak(*key)) continue;
        return KeyText::Of(*key);
    }
}

KeyText PollUntilKey() {
    for (;;) {
        const KeyText text = PollKey();
        if (!text.empty()) return text;
        Machine().WaitForInput();
    }
}

KeyEvent WaitKey() {
    if (std::optional<KeyEvent> key = TakeHeldKey()) return *key;
    for (;;) {
        const KeyEvent key = Folded(Machine().TakeKey());
        if (!IsDropped(key)) return key;
    }
}

bool KeyWaiting() {
    if (!held_key) held_key = TakeWaitingKey();
    return held_key.has_value();
}

void DiscardHeldKey() { held_key.reset(); }

}  // namespace vx
