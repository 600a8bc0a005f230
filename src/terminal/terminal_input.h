// The keyboard of the terminal: bytes read from its file descriptor as
// they come, decoded into PC key events, and the wait for more that costs
// no CPU.
#pragma once

#include <chrono>
#include <deque>
#include <string>

#include "terminal/key_decoder.h"
#include "pc/platform.h"

namespace vx {

struct TerminalInput {
    int fd = -1;
    KeyTable table;
    std::chrono::milliseconds escape_delay = kDefaultEscapeDelay;
    std::string bytes;  // received and not yet decoded: the start of a sequence
    std::chrono::steady_clock::time_point last_byte{};
    std::deque<KeyEvent> keys;  // the type-ahead
    int refused = 0;            // typed characters refused since the last look: bells owed
    bool hung_up = false;       // the terminal is gone
};

// Reads whatever the terminal has sent, without waiting, and decodes it.
void GatherInput(TerminalInput& input);
// Blocks until the terminal sends something or `wake_fd` becomes readable;
// while bytes wait to be told from the start of a sequence, no longer than
// the escape delay.
void WaitForBytes(const TerminalInput& input, int wake_fd);
// Drops every key and byte that waits, those still in the terminal's
// queue included.
void DiscardInput(TerminalInput& input);

// The escape delay from the value of ESCDELAY (milliseconds, as other
// ncurses programs read it); the default when unset or not a number.
std::chrono::milliseconds EscapeDelayFrom(const char* value);

}  // namespace vx
