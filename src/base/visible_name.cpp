/*
 * Copies a name from front to back, taking off one unit at a time: a backslash, a control byte, an
 * ASCII character, a whole UTF-8 sequence or a single bad byte. PrintableSequence decides whether
 * the bytes at the front may pass as they are, and Escaped writes those that may not.
 */
#include "base/visible_name.h"

#include <cstdint>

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
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    // The size is tested before the byte is read, so a sequence cut off by the end of the name is
    // refused without reading past it.
    const auto continuation = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    const std::uint8_t lead = b(0);
    // C0 and C1 could only begin overlong forms, so two-byte leads start at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (!continuation(1)) return 0;
        // U+0080 to U+009F are the C1 controls.
        return lead == 0xC2 && b(1) < 0xA0 ? 0 : 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        if (lead == 0xE0 && b(1) < 0xA0) return 0;   // overlong
        if (lead == 0xED && b(1) >= 0xA0) return 0;  // surrogates
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if (lead == 0xF0 && b(1) < 0x90) return 0;   // overlong
        if (lead == 0xF4 && b(1) >= 0x90) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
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
