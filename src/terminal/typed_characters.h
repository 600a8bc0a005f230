// Typed characters as the key decoder reads them: UTF-8, or one byte each
// in an 8-bit character set, given as their code page 437 codes; a
// character code page 437 does not have is refused.
#pragma once

#include <string_view>

#include "terminal/decode_step.h"
#include "terminal/key_tables.h"

namespace vx::decoding {

// A character of code page 437 taking `length` bytes, or refused.
Step CharacterStep(std::size_t length, char32_t ch);

// A typed character of 128 or above at the start of `bytes`; with
// `timed_out`, an unfinished UTF-8 sequence is refused rather than waited
// for.
Step HighCharacter(const KeyTable& table, std::string_view bytes, bool timed_out);

}  // namespace vx::decoding
