// What the key decoder makes of the bytes at the start of what waits: a
// key event, a named key, a refused character, bytes dropped, or the need
// for more bytes. Shared by the parts of the decoder.
#pragma once

#include <cstddef>
#include <optional>

#include "pc/pc_keys.h"

namespace vx::decoding {

constexpr char kEsc = '\x1b';

struct Step {
    bool need_more = false;
    std::size_t length = 0;
    std::optional<KeyEvent> key;  // a key event ready to give out
    bool named = false;           // ... or a named key, still open to an Alt prefix
    NamedKey name = NamedKey::F1;
    unsigned modifiers = 0;
    bool refused = false;
};

inline Step NeedMore() {
    Step s;
    s.need_more = true;
    return s;
}

inline Step Dropped(std::size_t length) {
    Step s;
    s.length = length;
    return s;
}

inline Step Key(std::size_t length, KeyEvent key) {
    Step s;
    s.length = length;
    s.key = key;
    return s;
}

inline Step Named(std::size_t length, NamedKey name, unsigned modifiers) {
    Step s;
    s.length = length;
    s.named = true;
    s.name = name;
    s.modifiers = modifiers;
    return s;
}

inline Step Refused(std::size_t length) {
    Step s;
    s.length = length;
    s.refused = true;
    return s;
}

}  // namespace vx::decoding
