// What a terminal sends for a key, turned into PC key events.
//
// Decoding is a pure function of the bytes received and of the time since
// the last of them came: a terminal's key table (the sequences that set it
// apart, completed from its terminfo entry), the forms every terminal of
// today shares (CSI and SS3 sequences with xterm's modifier parameters,
// Alt as an ESC prefix, UTF-8 characters), and the escape delay that tells
// the Esc key from the start of a sequence.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

#include "terminal/key_tables.h"
#include "pc/pc_keys.h"

namespace vx {

// One key decoded. `refused`: a typed character that code page 437 cannot
// show; it is dropped with a bell.
struct DecodedKey {
    KeyEvent key;
    bool refused = false;
    bool operator==(const DecodedKey&) const = default;
};

struct DecodeResult {
    std::vector<DecodedKey> keys;
    // Bytes decoded (or dropped as keys the PC does not know). The rest
    // could still begin a longer sequence and waits for more bytes, until
    // the escape delay has passed since the last byte came.
    std::size_t used = 0;
};

// Milliseconds the Esc key waits to be told from the start of a sequence.
constexpr std::chrono::milliseconds kDefaultEscapeDelay{25};

DecodeResult DecodeKeys(const KeyTable& table, std::string_view bytes, std::chrono::milliseconds since_last_byte,
                        std::chrono::milliseconds escape_delay = kDefaultEscapeDelay);

}  // namespace vx
