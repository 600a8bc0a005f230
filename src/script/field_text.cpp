#include "script/field_text.h"

#include <array>
#include <cstring>

#include "pc/cp437.h"

namespace vx {

namespace {

constexpr char32_t kNoBreakSpace = U'\u00A0';

bool IsControlByte(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

char32_t CharacterOfByte(std::uint8_t byte) {
    if (byte < 0x80) return byte;
    if (byte == 0xFF) return kNoBreakSpace;
    return Cp437Glyph(byte);
}

std::optional<std::uint8_t> ByteOfCharacter(char32_t ch) {
    if (ch == 0) return std::nullopt;
    if (ch < 0x80) return static_cast<std::uint8_t>(ch);
    const std::uint8_t code = Cp437FromUnicode(ch);
    if (code == 0) return std::nullopt;
    return code;
}

std::string HexByte(std::uint8_t byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    return {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
}

std::string CharacterNamed(char32_t ch) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string number = "U+";
    std::string digits;
    for (char32_t n = ch; n != 0 || digits.size() < 4; n >>= 4) digits.insert(digits.begin(), kHex[n & 15]);
    number += digits;
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || ch == 0x2028 || ch == 0x2029) return number;
    std::string named = "\"";
    AppendUtf8(named, ch);
    return named + "\" (" + number + ")";
}

FieldBytes BytesOfText(std::string_view text) {
    FieldBytes out;
    out.bytes.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const std::optional<char32_t> ch = NextUtf8(text, at);
        if (!ch) {
            out.fault = "not UTF-8: the byte " + HexByte(static_cast<std::uint8_t>(text[start])) + " at byte " +
                        std::to_string(start + 1);
            return out;
        }
        const std::optional<std::uint8_t> byte = ByteOfCharacter(*ch);
        if (!byte) {
            out.fault = CharacterNamed(*ch) + (*ch == 0 ? " cannot stand in a line of the file"
                                                          : " has no code page 437 form");
            return out;
        }
        out.bytes.push_back(static_cast<char>(*byte));
    }
    return out;
}

std::string ShownField(std::string_view bytes, bool utf8, std::size_t& columns) {
    // What each byte shows as, worked out once for each of the two forms.
    struct Shown {
        char text[4];
        std::uint8_t size;
        std::uint8_t columns;
    };
    using Table = std::array<Shown, 256>;
    static const std::array<Table, 2> kTables = [] {
        std::array<Table, 2> tables{};
        for (int form = 0; form < 2; ++form) {
            for (int b = 0; b < 256; ++b) {
                const auto byte = static_cast<std::uint8_t>(b);
                const bool hex = IsControlByte(byte) || (byte >= 0x80 && form == 0);
                std::string text;
                if (hex) {
                    text = HexByte(byte);
                } else {
                    AppendUtf8(text, CharacterOfByte(byte));
                }
                Shown& shown = tables[static_cast<std::size_t>(form)][byte];
                text.copy(shown.text, text.size());
                shown.size = static_cast<std::uint8_t>(text.size());
                shown.columns = hex ? 4 : 1;
            }
        }
        return tables;
    }();
    const Table& table = kTables[utf8 ? 1 : 0];
    // Its size first, so that the text is made in one piece of memory.
    std::size_t size = 0;
    columns = 0;
    for (const char c : bytes) {
        const Shown& shown = table[static_cast<std::uint8_t>(c)];
        size += shown.size;
        columns += shown.columns;
    }
    // Four bytes are copied each time, whatever the form's size: room for
    // the last one's spare bytes, cut off at the end.
    std::string out(size + 4, '\0');
    char* at = out.data();
    for (const char c : bytes) {
        const Shown& shown = table[static_cast<std::uint8_t>(c)];
        std::memcpy(at, shown.text, 4);
        at += shown.size;
    }
    out.resize(size);
    return out;
}

}  // namespace vx
