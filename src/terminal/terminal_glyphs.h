// How each code page 437 code reaches the terminal: the bytes that show its
// glyph there, chosen once for the locale's character set and the
// terminal's line-drawing set.
//
// In a UTF-8 locale every glyph goes as its UTF-8 form. Otherwise a glyph
// goes through the terminal's line-drawing set where it has one (double
// lines as single ones), else as the locale's own byte for it, else as
// its closest ASCII character. No glyph is ever sent as a control byte:
// not below 32, not DEL, and not a byte of the C1 range 0x80 to 0x9F,
// which many terminals read as CSI, OSC and the like.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vx {

// The character set of the locale.
struct Charset {
    bool utf8 = true;
    // The bytes that show a character in one cell; empty when the set
    // has none for it.
    std::function<std::string(char32_t)> encode;
};

// The character set of the C library's LC_CTYPE now.
Charset LocaleCharset();

struct Glyph {
    std::array<char, 4> bytes{};
    std::uint8_t length = 1;
    bool line_drawing = false;  // sent with the line-drawing set selected
    std::string_view View() const { return {bytes.data(), length}; }
};

struct GlyphTable {
    std::array<Glyph, 256> glyphs{};
    // For each code, the lowest code shown the same way: cells that show
    // alike compare equal. The blanks (0, 32, 255) are all 32.
    std::array<std::uint8_t, 256> same_as{};
    bool uses_line_drawing = false;  // some glyph needs smacs (and enacs at set-up)
};

// `acsc` is the terminal's line-drawing table (pairs of VT100 selector and
// the byte to send); `switched` whether the set is selected with smacs
// and rmacs (else the table's bytes are sent as they are).
GlyphTable ChooseGlyphs(const Charset& charset, std::string_view acsc, bool switched);

}  // namespace vx
