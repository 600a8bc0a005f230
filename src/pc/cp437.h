// Code page 437 on a terminal: the glyph of every character code, the
// narrow forms used where the locale cannot show them, the reverse table
// for typed characters, and the PC palette as terminal colours.
#pragma once

#include <cstdint>

namespace vx {

// The glyph of a character code as a Unicode code point: the graphic forms
// of the control codes 1 to 31 and 127 included. Codes 0 and 255 are
// blanks and give a space; no code gives a control character.
char32_t Cp437Glyph(std::uint8_t code);

// The code page 437 code of a typed character; 0 when it has none. Blanks
// come back as the space; the no-break space is 255.
std::uint8_t Cp437FromUnicode(char32_t ch);

// How a glyph is shown where the locale has no wide characters: through
// the terminal's line-drawing set (the VT100 character that selects it, as
// terminfo's acsc table is indexed), or else as its closest printable ASCII
// character.
struct NarrowGlyph {
    char line_drawing;  // 0: none
    char ascii;
};
NarrowGlyph Cp437NarrowGlyph(std::uint8_t code);

// The colours a terminal offers the program.
enum class ColourDepth { Monochrome, Eight, Sixteen };

// How one attribute byte is shown: ANSI colour numbers for
// foreground and background, and the renditions. `blank`: the glyph is not
// shown at all (a field blanked in black on black, or any text in its own
// background colour on a terminal where it would otherwise show).
struct CellLook {
    int foreground = 7;
    int background = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool blank = false;
};
CellLook LookOf(std::uint8_t attribute, ColourDepth depth);

// The ANSI colour number of a PC colour (0 to 15): PC blue and red,
// cyan and brown trade places with the ANSI order.
int AnsiColour(int pc_colour);
// The PC colour number of an ANSI colour (0 to 15), as the older terminfo
// colour strings (setf, setb) take it: the same exchange back.
int PcColour(int ansi_colour);

}  // namespace vx
