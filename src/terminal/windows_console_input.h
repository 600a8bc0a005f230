// The console's input records read into PC key events, and the wait for
// them that costs no CPU: the input handle and the control handler's event,
// waited on together.
#pragma once

#include <windows.h>

#include <cstddef>
#include <deque>

#include "terminal/windows_console_keys.h"
#include "pc/platform.h"

namespace vx {

struct ConsoleInput {
    HANDLE in = INVALID_HANDLE_VALUE;
    HANDLE wake = nullptr;  // set by the control handler
    std::deque<KeyEvent> keys;  // the type-ahead
    AltKeypadState alt_keypad;
    bool resized = false;  // a buffer size event came
    // Of the keys gathered with a size event: those typed before the last
    // one (the first `keys_before_resize` of `keys`), and whether a size
    // event before that one gave a buffer too small for the screen.
    std::size_t keys_before_resize = 0;
    bool small_before_last_resize = false;
    bool failed = false;   // the input cannot be read any more
};

// Reads every record waiting (never blocks).
void GatherConsoleInput(ConsoleInput& input);
// Blocks until a record or a control event comes.
void WaitForConsoleInput(ConsoleInput& input);
// Drops the type-ahead and every record not yet read.
void DiscardConsoleInput(ConsoleInput& input);

}  // namespace vx
