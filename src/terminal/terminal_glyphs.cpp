#include "terminal/terminal_glyphs.h"

#include <langinfo.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "pc/cp437.h"

namespace vx {

namespace {

bool Printable(unsigned char b) { return (b >= 0x20 && b < 0x7F) || b >= 0xA0; }

Glyph GlyphOf(std::string_view bytes, bool line_drawing) {
    Glyph g;
    g.length = static_cast<std::uint8_t>(bytes.size());
    std::memcpy(g.bytes.data(), bytes.data(), bytes.size());
    g.line_drawing = line_drawing;
    return g;
}

// The byte the terminal's line-drawing table gives a selector; 0 when it
// has none that shows as a glyph.
unsigned char LineDrawingByte(std::string_view acsc, char selector) {
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
        if (acsc[i] == selector) {
            const auto b = static_cast<unsigned char>(acsc[i + 1]);
            return Printable(b) ? b : 0;
        }
    }
    return 0;
}

}  // namespace

Charset LocaleCharset() {
    Charset set;
    const char* codeset = nl_langinfo(CODESET);
    set.utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    set.encode = [](char32_t ch) {
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        const std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(ch), &state);
        if (n == static_cast<std::size_t>(-1) || n == 0) return std::string();
        if (!std::iswprint(static_cast<wint_t>(ch)) || ::wcwidth(static_cast<wchar_t>(ch)) != 1) return std::string();
        return std::string(bytes, n);
    };
    return set;
}

namespace {

// The bytes that show the glyph of `code`: ASCII as it is; else its UTF-8
// form in a UTF-8 locale; else the line-drawing set's byte, the locale's
// own byte, or the closest ASCII character, the first the terminal has.
Glyph GlyphFor(std::uint8_t code, const Charset& charset, std::string_view acsc, bool switched) {
    const char32_t wide = Cp437Glyph(code);
    if (wide < 128) {
        const char ascii = static_cast<char>(wide);
        return GlyphOf({&ascii, 1}, false);
    }
    const std::string local = charset.encode ? charset.encode(wide) : std::string();
    if (charset.utf8 && !local.empty() && local.size() <= 4) return GlyphOf(local, false);
    const NarrowGlyph narrow = Cp437NarrowGlyph(code);
    if (narrow.line_drawing != 0) {
        if (const unsigned char b = LineDrawingByte(acsc, narrow.line_drawing)) {
            const char byte = static_cast<char>(b);
            return GlyphOf({&byte, 1}, switched);
        }
    }
    if (!charset.utf8 && local.size() == 1 && Printable(static_cast<unsigned char>(local[0]))) return GlyphOf(local, false);
    return GlyphOf({&narrow.ascii, 1}, false);
}

// For each code the lowest code shown the same way, found by sorting the
// glyphs' bytes; every blank is the space itself, and no code is 0.
void FindCodesShownAlike(GlyphTable& table) {
    auto key = [&](int code) {
        const Glyph& g = table.glyphs[static_cast<std::size_t>(code)];
        std::uint64_t k = g.line_drawing ? 1 : 0;
        for (std::uint8_t i = 0; i < g.length; ++i) k = (k << 8) | static_cast<unsigned char>(g.bytes[i]);
        return (k << 3) | g.length;
    };
    std::array<std::pair<std::uint64_t, int>, 256> order{};
    for (int code = 0; code < 256; ++code) order[static_cast<std::size_t>(code)] = {key(code), code};
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const bool first = i == 0 || order[i].first != order[i - 1].first;
        const int stands_for = first ? order[i].second : table.same_as[static_cast<std::size_t>(order[i - 1].second)];
        table.same_as[static_cast<std::size_t>(order[i].second)] = static_cast<std::uint8_t>(stands_for);
    }
    for (int code = 0; code < 256; ++code) {
        const Glyph& g = table.glyphs[static_cast<std::size_t>(code)];
        if (g.View() == " " && !g.line_drawing) table.same_as[static_cast<std::size_t>(code)] = ' ';
    }
}

}  // namespace

GlyphTable ChooseGlyphs(const Charset& charset, std::string_view acsc, bool switched) {
    GlyphTable table;
    for (int code = 0; code < 256; ++code) {
        const Glyph g = GlyphFor(static_cast<std::uint8_t>(code), charset, acsc, switched);
        table.glyphs[static_cast<std::size_t>(code)] = g;
        table.uses_line_drawing = table.uses_line_drawing || g.line_drawing;
    }
    FindCodesShownAlike(table);
    return table;
}

}  // namespace vx
