// A field's bytes as the script face's text, and text back as a field's
// bytes. Every byte a line of the file can hold stands for one character
// and every such character for one byte: the control codes 1 to 31 and 127
// for the control characters of the same numbers, 32 to 126 for ASCII,
// 128 to 254 for their code page 437 glyphs (130 is é, 205 is ═), and 255,
// code page 437's blank, for the no-break space. Reading text, the glyphs
// of the control codes (☺ for 1, ⌂ for 127) and the other forms a typed
// character may take (β for ß) are taken too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace vx {

// The character byte 1 to 255 stands for (0 gives U+0000, which no line
// holds).
char32_t CharacterOfByte(std::uint8_t byte);

// The byte a character stands for; nothing for U+0000 and for a character
// code page 437 does not have.
std::optional<std::uint8_t> ByteOfCharacter(char32_t ch);

// "\x1b": a byte as standard error and --print show a control byte.
std::string HexByte(std::uint8_t byte);
// A character named for a message: "é" (U+00E9), or U+001B for a control
// character.
std::string CharacterNamed(char32_t ch);

// The bytes a UTF-8 text stands for, or why it stands for none: a
// character code page 437 does not have, or bytes that are not UTF-8.
struct FieldBytes {
    std::string bytes;
    std::string fault;  // empty when the text is good
};
FieldBytes BytesOfText(std::string_view text);

// A field as --print shows it: ASCII as it stands; the control codes
// (1 to 31, 127) as \xHH, so that none reaches a terminal; the bytes of
// 128 and over as their glyphs in UTF-8 where the reader takes UTF-8
// (`utf8`), else as \xHH too. `columns` is set to the columns it takes.
std::string ShownField(std::string_view bytes, bool utf8, std::size_t& columns);

}  // namespace vx
