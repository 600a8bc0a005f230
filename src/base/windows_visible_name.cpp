/*
 * Replaces each control byte with a four-character escape and copies the others; on Windows it
 * also provides VisibleName, so callers there need no separate call.
 */
#include "base/windows_visible_name.h"

#include <cstdint>

#include "base/visible_name.h"

namespace vx {

std::string VisibleWindowsName(std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        // Made unsigned first: a negative char would pass the test for below 0x20.
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

#ifdef _WIN32
std::string VisibleName(std::string_view name) { return VisibleWindowsName(name); }
#endif

}  // namespace vx
