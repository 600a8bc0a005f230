// What the screen-level operations work on: the machine (video memory, the
// hardware cursor, the keys), the console's state and the keyboard's. One
// of them lasts a whole run, inside its session.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/platform.h"

namespace vx {

// The console: a cursor, a current colour, and the function-key line.
struct ConsoleState {
    int row = 1;
    // 1 to 80, or 81 when a character has just been written at column 80:
    // the cursor then waits there and the next character wraps first.
    int column = 1;
    int foreground = 7;
    int background = 0;
    std::uint8_t attribute = 7;
    bool key_line_on = false;
};

// The keyboard: a key that KeyWaiting took from the machine to look at;
// the next WaitKey or PollKey gives it out first.
struct KeyboardState {
    std::optional<KeyEvent> held_key;
};

struct ScreenContext {
    Platform& platform;
    ConsoleState console{};
    KeyboardState keyboard{};
};

}  // namespace vx
