#include "base/visible_name.h"

#include <cstdint>
#include <optional>

#include "base/utf8.h"

namespace vx {

namespace {

void Escaped(std::string& out, std::uint8_t byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

// The length of the well-formed UTF-8 sequence at the start of `s` that
// encodes a printable character (not a C1 control), or 0.
std::size_t PrintableSequence(std::string_view s) {
    std::size_t length = 0;
    const std::optional<char32_t> ch = NextUtf8(s, length);
    // U+0080 to U+009F are the C1 controls.
    return ch && *ch >= 0xA0 ? length : 0;
}

}  // namespace

std::string VisibleName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    while (!name.empty()) {
        const auto byte = static_cast<std::uint8_t>(name.front());
        if (byte == '\\') {
            // Doubling keeps a typed \x1b, shown as \\x1b, distinct from a real ESC byte, shown as
            // \x1b.
            out += "\\\\";
            name.remove_prefix(1);
        } else if (byte < 0x20 || byte == 0x7F) {
            Escaped(out, byte);
            name.remove_prefix(1);
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
            name.remove_prefix(1);
        } else if (const std::size_t n = PrintableSequence(name)) {
            out.append(name.substr(0, n));
            name.remove_prefix(n);
        } else {
            // Just one byte is given up, so decoding resumes at the next: E2 41 becomes \xe2A, and
            // the A is not lost.
            Escaped(out, byte);
            name.remove_prefix(1);
        }
    }
    return out;
}

}  // namespace vx
