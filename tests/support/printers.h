// How tests print the program's values in their messages: by what they
// mean, not as bytes of memory.
#pragma once

#include <ostream>

#include "run/program_flow.h"
#include "base/state.h"
#include "terminal/key_decoder.h"
#include "pc/platform.h"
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

inline void PrintTo(const DecodedKey& key, std::ostream* os) {
    if (key.refused) {
        *os << "refused";
    } else {
        PrintTo(key.key, os);
    }
}

inline void PrintTo(CursorShape shape, std::ostream* os) { *os << (shape == CursorShape::Block ? "block" : "normal"); }

inline void PrintTo(State state, std::ostream* os) {
    switch (state) {
    case State::StartUp: *os << "StartUp"; return;
    case State::CommandLineError: *os << "CommandLineError"; return;
    case State::FunctionKeyDefinitions: *os << "FunctionKeyDefinitions"; return;
    case State::FunctionKeyCommands: *os << "FunctionKeyCommands"; return;
    case State::AltPageEntry: *os << "AltPageEntry"; return;
    case State::AltDefinitions: *os << "AltDefinitions"; return;
    case State::AltCommands: *os << "AltCommands"; return;
    case State::Help: *os << "Help"; return;
    case State::Closing: *os << "Closing"; return;
    case State::End: *os << "End"; return;
    }
    *os << "State " << static_cast<int>(state);
}

inline void PrintTo(RunEnding ending, std::ostream* os) {
    switch (ending) {
    case RunEnding::Orderly: *os << "Orderly"; return;
    case RunEnding::FatalReport: *os << "FatalReport"; return;
    case RunEnding::Break: *os << "Break"; return;
    case RunEnding::FromOutside: *os << "FromOutside"; return;
    case RunEnding::ScriptUsedUp: *os << "ScriptUsedUp"; return;
    }
    *os << "RunEnding " << static_cast<int>(ending);
}

}  // namespace vx
