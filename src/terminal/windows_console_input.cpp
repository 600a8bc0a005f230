#include "terminal/windows_console_input.h"

#include <algorithm>
#include <array>

#include "terminal/windows_console_cells.h"

namespace vx {

void GatherConsoleInput(ConsoleInput& input) {
    std::array<INPUT_RECORD, 64> records{};
    bool last_resize_small = false;
    for (;;) {
        DWORD waiting = 0;
        if (!::GetNumberOfConsoleInputEvents(input.in, &waiting)) {
            input.failed = true;
            return;
        }
        if (waiting == 0) return;
        DWORD got = 0;
        if (!::ReadConsoleInputW(input.in, records.data(), static_cast<DWORD>(records.size()), &got)) {
            input.failed = true;
            return;
        }
        for (DWORD i = 0; i < got; ++i) {
            const INPUT_RECORD& record = records[i];
            if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                // The keys so far were typed before this size change.
                if (input.resized && last_resize_small) input.small_before_last_resize = true;
                const COORD size = record.Event.WindowBufferSizeEvent.dwSize;
                last_resize_small = ConsoleTooSmall(size.Y, size.X);
                input.resized = true;
                input.keys_before_resize = input.keys.size();
                continue;
            }
            if (record.EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
            const ConsoleKeyRecord fields{k.bKeyDown != FALSE, k.wVirtualKeyCode, k.wVirtualScanCode,
                                          k.uChar.UnicodeChar, k.dwControlKeyState};
            const std::optional<KeyEvent> key = TranslateConsoleKey(fields, input.alt_keypad);
            if (!key) continue;
            // A key held down comes once with its repeat count.
            for (int n = 0; n < std::max<int>(1, k.wRepeatCount); ++n) input.keys.push_back(*key);
        }
    }
}

void WaitForConsoleInput(ConsoleInput& input) {
    const HANDLE handles[2] = {input.in, input.wake};
    const DWORD count = input.wake ? 2 : 1;
    if (::WaitForMultipleObjects(count, handles, FALSE, INFINITE) == WAIT_FAILED) input.failed = true;
}

void DiscardConsoleInput(ConsoleInput& input) {
    GatherConsoleInput(input);
    input.keys.clear();
    input.keys_before_resize = 0;
    input.alt_keypad = {};
}

}  // namespace vx
