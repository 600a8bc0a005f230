/*
 * Checks the code page 437 conversions in both directions, the narrow fallback forms, and how PC
 * text attributes become terminal looks at three colour depths. Small tables pin chosen values,
 * while loops over the code range hold rules that a new table entry could break. The tests share
 * no state, except that the cell width test changes the process locale and has to put it back.
 */
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>
#include <utility>

namespace vx {
namespace {

TEST(Cp437Glyphs, ControlCodesShowTheirGlyphsAndNoCodeGivesAControlCharacter) {
    const std::pair<int, char32_t> cases[] = {
        {1, U'\u263A'},  {3, U'\u2665'},  {7, U'\u2022'},  {8, U'\u25D8'},  {10, U'\u25D9'}, {13, U'\u266A'},
        {27, U'\u2190'}, {31, U'\u25BC'}, {127, U'\u2302'}, {128, U'\u00C7'}, {130, U'\u00E9'}, {176, U'\u2591'},
        {179, U'\u2502'}, {201, U'\u2554'}, {205, U'\u2550'}, {219, U'\u2588'}, {224, U'\u03B1'}, {254, U'\u25A0'},
    };
    for (const auto& [code, glyph] : cases) EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(code)), glyph) << code;
    // Codes 0 and 255 show as the same blank as 32, so a glyph alone cannot tell these three
    // apart.
    EXPECT_EQ(Cp437Glyph(0), U' ');
    EXPECT_EQ(Cp437Glyph(255), U' ');
    for (int code = 32; code < 127; ++code) EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(code)), char32_t(code));
    for (int code = 0; code < 256; ++code) {
        const char32_t g = Cp437Glyph(static_cast<std::uint8_t>(code));
        // Rejects C0 controls, DEL and the C1 range 0x80 to 0x9F, which a terminal could act on
        // instead of drawing.
        EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << "code " << code << " would reach the terminal raw";
    }
}

TEST(Cp437Glyphs, EveryGlyphTakesOneCell) {
    const char* saved = std::setlocale(LC_CTYPE, nullptr);
    // Copied because a later setlocale call may overwrite the string that the returned pointer
    // refers to.
    const std::string before = saved ? saved : "C";
    // wcwidth depends on LC_CTYPE, so a UTF-8 locale is needed. If it is unavailable the assertion
    // leaves the test with the locale unchanged, so nothing needs restoring.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(::wcwidth(static_cast<wchar_t>(Cp437Glyph(static_cast<std::uint8_t>(code)))), 1) << code;
    }
    std::setlocale(LC_CTYPE, before.c_str());
}

TEST(Cp437Glyphs, TypedCharactersComeBackAsTheirCodes) {
    for (int code = 1; code <= 254; ++code) {
        // The blank is left to the table below, which expects U+0020 to give 32 and U+00A0 to give
        // 255.
        if (code == 32) continue;
        EXPECT_EQ(Cp437FromUnicode(Cp437Glyph(static_cast<std::uint8_t>(code))), code);
    }
    // 0 means the character has no code. Beta and sharp s both give 225, so the reverse mapping
    // accepts more characters than the glyph table produces.
    const std::pair<char32_t, int> cases[] = {
        {U'e', 'e'},          {U'\u00E9', 130}, {U'\u2550', 205}, {U'\u03B2', 225}, {U'\u00DF', 225},
        {U'\u00A0', 255},     {U' ', 32},       {U'\u20AC', 0},   {U'\u4E00', 0},   {U'\u00A4', 0},
    };
    for (const auto& [ch, code] : cases) EXPECT_EQ(Cp437FromUnicode(ch), code) << std::hex << static_cast<long>(ch);
}

TEST(Cp437Glyphs, NarrowFormsUseTheLineDrawingSetForBoxesAndAsciiElsewhere) {
    // The selectors are the letters of the DEC special graphics set. Double and single lines share
    // them: corners 201 and 218 both become 'l'.
    const std::pair<int, char> lines[] = {
        {201, 'l'}, {187, 'k'}, {200, 'm'}, {188, 'j'}, {205, 'q'}, {186, 'x'},
        {218, 'l'}, {191, 'k'}, {192, 'm'}, {217, 'j'}, {196, 'q'}, {179, 'x'},
        {197, 'n'}, {206, 'n'}, {195, 't'}, {180, 'u'}, {194, 'w'}, {193, 'v'},
    };
    for (const auto& [code, selector] : lines) EXPECT_EQ(Cp437NarrowGlyph(static_cast<std::uint8_t>(code)).line_drawing, selector) << code;
    // 0 means no line drawing form; the whole box range, mixed single and double joints included,
    // must have one.
    for (int code = 179; code <= 218; ++code) EXPECT_NE(Cp437NarrowGlyph(static_cast<std::uint8_t>(code)).line_drawing, 0) << code;
    for (int code = 0; code < 256; ++code) {
        const char a = Cp437NarrowGlyph(static_cast<std::uint8_t>(code)).ascii;
        EXPECT_TRUE(a >= 32 && a < 127) << code;
    }
    EXPECT_EQ(Cp437NarrowGlyph(130).ascii, 'e');
    EXPECT_EQ(Cp437NarrowGlyph(27).ascii, '<');
    EXPECT_EQ(Cp437NarrowGlyph('A').ascii, 'A');
    EXPECT_EQ(Cp437NarrowGlyph(0).ascii, ' ');
}

TEST(PcPalette, BlueAndRedCyanAndBrownTradePlaces) {
    // Bits 0 and 2 swap while bit 3, the intensity, stays: 3 (011) becomes 6 (110), and 9 (1001)
    // becomes 12 (1100).
    const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(AnsiColour(pc), ansi[pc]) << pc;
}

// One attribute at one depth with the look expected. The colours are in ANSI order, after the swap
// tested above.
struct LookCase {
    int attribute;
    ColourDepth depth;
    int foreground, background;
    bool bold, blink, reverse, blank;
};

TEST(PcPalette, TheProgramsAttributesAtEachDepth) {
    using D = ColourDepth;
    // The low four bits are the foreground, the next three the background and the top bit blink.
    // 78 is 0x4E: foreground 14 becomes ANSI 11 and background 4 becomes 1. Eight colours turn 11
    // into bold 3.
    const LookCase cases[] = {
        // banner: yellow on red
        {78, D::Sixteen, 11, 1, false, false, false, false},
        {78, D::Eight, 3, 1, true, false, false, false},
        {78, D::Monochrome, 0, 0, true, false, true, false},
        // frame: yellow on black
        {14, D::Sixteen, 11, 0, false, false, false, false},
        {14, D::Eight, 3, 0, true, false, false, false},
        {14, D::Monochrome, 0, 0, true, false, false, false},
        // slots: light cyan; header: light red
        {11, D::Sixteen, 14, 0, false, false, false, false},
        {12, D::Sixteen, 9, 0, false, false, false, false},
        {12, D::Eight, 1, 0, true, false, false, false},
        // console: light grey, shown plain everywhere
        {7, D::Sixteen, 7, 0, false, false, false, false},
        {7, D::Eight, 7, 0, false, false, false, false},
        {7, D::Monochrome, 0, 0, false, false, false, false},
        // the field blank, black on black: blank at every depth
        {0, D::Sixteen, 7, 0, false, false, false, true},
        {0, D::Eight, 7, 0, false, false, false, true},
        {0, D::Monochrome, 0, 0, false, false, false, true},
        // dark grey on black still shows on eight colours, as bold black
        {8, D::Eight, 0, 0, true, false, false, false},
        // blinking yellow on blue
        {0x9E, D::Sixteen, 11, 4, false, true, false, false},
        {0x9E, D::Monochrome, 0, 0, true, true, true, false},
        // bright white on light grey shows as the grey field on eight colours
        {0x7F, D::Eight, 0, 7, false, false, false, true},
    };
    for (const LookCase& c : cases) {
        const CellLook look = LookOf(static_cast<std::uint8_t>(c.attribute), c.depth);
        SCOPED_TRACE("attribute " + std::to_string(c.attribute) + " depth " + std::to_string(static_cast<int>(c.depth)));
        // Monochrome rows hold 0 as filler for both colours, so only the flags are compared there.
        if (c.depth != D::Monochrome) {
            EXPECT_EQ(look.foreground, c.foreground);
            EXPECT_EQ(look.background, c.background);
        }
        EXPECT_EQ(look.bold, c.bold);
        EXPECT_EQ(look.blink, c.blink);
        EXPECT_EQ(look.reverse, c.reverse);
        EXPECT_EQ(look.blank, c.blank);
    }
}

}  // namespace
}  // namespace vx
