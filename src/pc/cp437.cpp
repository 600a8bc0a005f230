#include "pc/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vx {

namespace {

// The glyph of every code, row by row of sixteen.
constexpr std::array<char32_t, 256> kGlyphs{{
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',  // 0-7
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',  // 8-15
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',  // 16-23
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',  // 24-31
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',  // 128-135
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',  // 136-143
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',  // 144-151
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',  // 152-159
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',  // 160-167
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',  // 168-175
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',  // 176-183
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',  // 184-191
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',  // 192-199
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',  // 200-207
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',  // 208-215
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',  // 216-223
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',  // 224-231
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',  // 232-239
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',  // 240-247
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U' ',       // 248-255
}};

// Characters typed in another form of a glyph: Greek beta for the sharp s,
// Greek mu for the micro sign, the ohm sign, the n-ary sum, the element
// sign, the phi symbol, the no-break space.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 7> kTypedAliases{{
    {U'\u03B2', 225},
    {U'\u03BC', 230},
    {U'\u2126', 234},
    {U'\u2211', 228},
    {U'\u2208', 238},
    {U'\u03D5', 237},
    {U'\u00A0', 255},
}};

// The reverse of kGlyphs, sorted by code point, built once.
struct ReverseTable {
    std::array<std::pair<char32_t, std::uint8_t>, 256 + kTypedAliases.size()> entries{};
    std::size_t size = 0;

    ReverseTable() {
        for (int code = 1; code <= 254; ++code) {
            if (code == 32) continue;
            entries[size++] = {kGlyphs[static_cast<std::size_t>(code)], static_cast<std::uint8_t>(code)};
        }
        entries[size++] = {U' ', 32};
        for (const auto& alias : kTypedAliases) entries[size++] = alias;
        std::sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(size));
    }
};

// Line-drawing selectors (the VT100 special graphics characters): q
// horizontal, x vertical, l m k j the corners, t u w v the tees, n the
// cross; a checker board, h board, 0 block; arrows + , - .; ` diamond,
// f degree, g plus-minus, ~ bullet, y z less/greater-or-equal, { pi,
// } pound sign. Double lines fall back to single ones.
constexpr NarrowGlyph Line(char selector, char ascii) { return {selector, ascii}; }
constexpr NarrowGlyph Ascii(char ascii) { return {0, ascii}; }

constexpr std::array<NarrowGlyph, 256> kNarrow = [] {
    std::array<NarrowGlyph, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = Ascii(c >= 32 && c < 127 ? static_cast<char>(c) : '?');
    t[0] = Ascii(' ');
    t[255] = Ascii(' ');
    const char* controls = " @@v****#o#mfdd*><|!PS_|^v><L-^v";
    for (int c = 1; c < 32; ++c) t[static_cast<std::size_t>(c)] = Ascii(controls[c]);
    t[4] = Line('`', '*');
    t[7] = Line('~', '*');
    t[16] = Line('+', '>');
    t[17] = Line(',', '<');
    t[24] = Line('-', '^');
    t[25] = Line('.', 'v');
    t[26] = Line('+', '>');
    t[27] = Line(',', '<');
    t[30] = Line('-', '^');
    t[31] = Line('.', 'v');
    t[127] = Ascii('^');
    const char* latin = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>";
    for (int c = 128; c < 176; ++c) t[static_cast<std::size_t>(c)] = Ascii(latin[c - 128]);
    t[156] = Line('}', 'L');
    t[176] = Line('h', '#');
    t[177] = Line('a', '#');
    t[178] = Line('a', '#');
    // Box drawing, 179 to 218.
    const char* box = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
    for (int c = 179; c <= 218; ++c) {
        const char s = box[c - 179];
        const char ascii = s == 'q' ? '-' : s == 'x' ? '|' : '+';
        t[static_cast<std::size_t>(c)] = Line(s, ascii);
    }
    for (int c = 219; c <= 223; ++c) t[static_cast<std::size_t>(c)] = Line('0', '#');
    const char* greek = "aBGpSsutFOOd8fen=+><()/~o..vn2#";
    for (int c = 224; c < 255; ++c) t[static_cast<std::size_t>(c)] = Ascii(greek[c - 224]);
    t[227] = Line('{', 'p');
    t[241] = Line('g', '+');
    t[242] = Line('z', '>');
    t[243] = Line('y', '<');
    t[248] = Line('f', 'o');
    t[249] = Line('~', '.');
    t[250] = Line('~', '.');
    t[254] = Line('0', '#');
    return t;
}();

// PC colour number to ANSI colour number. The table only exchanges pairs
// of colours, so it is its own inverse: it turns ANSI numbers back too.
constexpr std::array<int, 16> kAnsi{{0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15}};
static_assert([] {
    for (std::size_t c = 0; c < kAnsi.size(); ++c) {
        if (kAnsi[static_cast<std::size_t>(kAnsi[c])] != static_cast<int>(c)) return false;
    }
    return true;
}());

}  // namespace

char32_t Cp437Glyph(std::uint8_t code) { return kGlyphs[code]; }

std::uint8_t Cp437FromUnicode(char32_t ch) {
    static const ReverseTable table;
    const auto begin = table.entries.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(table.size);
    const auto it = std::lower_bound(begin, end, std::pair<char32_t, std::uint8_t>{ch, 0});
    return it != end && it->first == ch ? it->second : 0;
}

NarrowGlyph Cp437NarrowGlyph(std::uint8_t code) { return kNarrow[code]; }

int AnsiColour(int pc_colour) { return kAnsi[static_cast<std::size_t>(pc_colour & 15)]; }

int PcColour(int ansi_colour) { return kAnsi[static_cast<std::size_t>(ansi_colour & 15)]; }

CellLook LookOf(std::uint8_t attribute, ColourDepth depth) {
    const int fg = attribute & 15;
    const int bg = (attribute >> 4) & 7;
    CellLook look;
    look.blink = (attribute & 0x80) != 0;
    switch (depth) {
    case ColourDepth::Sixteen:
        look.foreground = AnsiColour(fg);
        look.background = AnsiColour(bg);
        look.blank = fg == bg;
        break;
    case ColourDepth::Eight:
        look.foreground = AnsiColour(fg & 7);
        look.background = AnsiColour(bg);
        look.bold = fg >= 8;
        // Bright white on light grey shows as the light grey field it
        // nearly is.
        look.blank = fg == bg || (fg == 15 && bg == 7);
        break;
    case ColourDepth::Monochrome:
        look.foreground = 0;
        look.background = 0;
        look.bold = fg >= 8;
        look.reverse = bg != 0;
        look.blank = fg == bg;
        return look;
    }
    if (look.blank) {
        // A blank cell shows its background only; any pair with that
        // background will do.
        look.bold = false;
        look.foreground = look.background == AnsiColour(7) ? AnsiColour(0) : AnsiColour(7);
    }
    return look;
}

}  // namespace vx
