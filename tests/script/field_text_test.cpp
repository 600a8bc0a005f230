// A field's bytes as text and back: one character for every byte a line
// can hold, and the forms --print shows.
#include "script/field_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "support/utf8.h"

namespace vx {
namespace {

using test::Utf8Of;

TEST(FieldText, EveryByteIsOneCharacterAndBack) {
    std::set<char32_t> seen;
    std::string all_bytes, all_text;
    for (int b = 1; b <= 255; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const char32_t ch = CharacterOfByte(byte);
        EXPECT_TRUE(seen.insert(ch).second) << "byte " << b << " shares its character";
        EXPECT_EQ(ByteOfCharacter(ch), byte) << "byte " << b;
        all_bytes.push_back(static_cast<char>(byte));
        all_text += Utf8Of(ch);
    }
    const FieldBytes back = BytesOfText(all_text);
    EXPECT_EQ(back.fault, "");
    EXPECT_EQ(back.bytes, all_bytes);
    // The characters: the controls as themselves, the code page's glyphs,
    // the no-break space for 255.
    EXPECT_EQ(CharacterOfByte(0x1B), U'\x1B');
    EXPECT_EQ(CharacterOfByte(0x7F), U'\x7F');
    EXPECT_EQ(CharacterOfByte(0x82), U'\u00E9');
    EXPECT_EQ(CharacterOfByte(0xCD), U'\u2550');
    EXPECT_EQ(CharacterOfByte(0xFF), U'\u00A0');
}

TEST(FieldText, TheOtherFormsOfACharacterAreTakenToo) {
    const std::vector<std::pair<char32_t, int>> cases = {
        {U'\u263A', 1},    // ☺, the glyph of 1
        {U'\u2190', 27},   // ←, the glyph of ESC
        {U'\u2302', 127},  // ⌂
        {U'\u03B2', 225},  // β for ß
        {U'\u03BC', 230},  // μ for µ
        {U' ', 32},
    };
    for (const auto& [ch, byte] : cases) {
        EXPECT_EQ(ByteOfCharacter(ch), byte) << static_cast<unsigned>(ch);
        EXPECT_EQ(BytesOfText(Utf8Of(ch)).bytes, std::string(1, static_cast<char>(byte)));
    }
}

TEST(FieldText, WhatCannotBeAFieldsBytesIsNamed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"snow \xE2\x98\x83", "\"\xE2\x98\x83\" (U+2603) has no code page 437 form"},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\" (U+1F600) has no code page 437 form"},
        {"\xC2\x85", "U+0085 has no code page 437 form"},  // a C1 control, named by number only
        {std::string("a\0b", 3), "U+0000 cannot stand in a line of the file"},
        {"caf\xE9", "not UTF-8: the byte \\xe9 at byte 4"},           // Latin-1
        {"\xC0\xA9", "not UTF-8: the byte \\xc0 at byte 1"},          // overlong
        {"\xED\xA0\x80", "not UTF-8: the byte \\xed at byte 1"},      // a surrogate
        {"ab\x80", "not UTF-8: the byte \\x80 at byte 3"},            // a stray continuation
        {"\xE2\x98", "not UTF-8: the byte \\xe2 at byte 1"},          // cut short
        {"\xF4\x90\x80\x80", "not UTF-8: the byte \\xf4 at byte 1"},  // past U+10FFFF
    };
    for (const auto& [text, fault] : cases) EXPECT_EQ(BytesOfText(text).fault, fault) << fault;
}

TEST(FieldText, ShownAsPrintShowsIt) {
    struct Case {
        std::string bytes;
        bool utf8;
        std::string shown;
        std::size_t columns;
    };
    const std::vector<Case> cases = {
        {"DOORS\\GAMES.BAT %1", true, "DOORS\\GAMES.BAT %1", 18},
        {"\x1b[1;33mHi", true, "\\x1b[1;33mHi", 12},
        {"a\tb\x7f\x01", true, "a\\x09b\\x7f\\x01", 14},
        {"Caf\x82 \xCD\xCD", true, "Caf\xC3\xA9 \xE2\x95\x90\xE2\x95\x90", 7},
        {"Caf\x82 \xCD\xCD", false, "Caf\\x82 \\xcd\\xcd", 16},
        {"\xFF", true, "\xC2\xA0", 1},
        {"", true, "", 0},
    };
    for (const Case& c : cases) {
        std::size_t columns = 99;
        EXPECT_EQ(ShownField(c.bytes, c.utf8, columns), c.shown) << c.shown;
        EXPECT_EQ(columns, c.columns) << c.shown;
    }
    // No byte reaches a terminal as a control.
    for (int b = 1; b <= 255; ++b) {
        std::size_t columns = 0;
        for (const bool utf8 : {true, false}) {
            const std::string shown = ShownField(std::string(1, static_cast<char>(b)), utf8, columns);
            for (const char c : shown) {
                const auto u = static_cast<unsigned char>(c);
                EXPECT_TRUE(u >= 0x20 && u != 0x7F) << "byte " << b;
                if (!utf8) {
                    EXPECT_LT(u, 0x80) << "byte " << b;
                }
            }
            // Nor as a C1 control in UTF-8 (U+0080 to U+009F).
            for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
                const auto next = static_cast<unsigned char>(shown[i + 1]);
                EXPECT_FALSE(shown[i] == '\xC2' && next >= 0x80 && next < 0xA0) << "byte " << b;
            }
        }
    }
}

}  // namespace
}  // namespace vx
