#include "terminal/typed_characters.h"

#include "pc/cp437.h"

namespace vx::decoding {

namespace {

// Length of a UTF-8 sequence from its first byte; 0 for a byte that cannot
// begin one.
std::size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

Step CharacterStep(std::size_t length, char32_t ch) {
    const std::uint8_t code = ch < 128 ? static_cast<std::uint8_t>(ch) : Cp437FromUnicode(ch);
    if (code == 0) return Refused(length);
    return Key(length, {code, 0});
}

Step HighCharacter(const KeyTable& table, std::string_view bytes, bool timed_out) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (!table.utf8) return CharacterStep(1, table.high_bytes[lead - 128]);
    const std::size_t length = Utf8Length(lead);
    if (length == 0) return Refused(1);
    char32_t ch = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= bytes.size()) return timed_out ? Refused(bytes.size()) : NeedMore();
        const auto b = static_cast<unsigned char>(bytes[k]);
        if ((b & 0xC0) != 0x80) return Refused(k);
        ch = (ch << 6) | (b & 0x3F);
    }
    return CharacterStep(length, ch);
}

}  // namespace vx::decoding
