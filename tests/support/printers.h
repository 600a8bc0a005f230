// How tests print the program's values in their messages and in the names
// of parameterised cases: by what they mean, not as bytes of memory.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>

#include "platform/platform.h"
#include "screen/key_text.h"

namespace vx {

inline void PrintTo(const KeyEvent& key, std::ostream* os) {
    *os << "KeyEvent{" << static_cast<int>(key.ch) << ", " << static_cast<int>(key.scan) << "}";
}

inline void PrintTo(const KeyText& text, std::ostream* os) {
    if (text.empty()) {
        *os << "no key";
    } else if (text.size() == 1) {
        const auto ch = static_cast<unsigned char>(text.view()[0]);
        *os << "character " << static_cast<int>(ch);
        if (ch >= 0x20 && ch < 0x7F) *os << " '" << static_cast<char>(ch) << "'";
    } else {
        *os << "extended " << static_cast<int>(static_cast<unsigned char>(text.view()[1]));
    }
}

}  // namespace vx
