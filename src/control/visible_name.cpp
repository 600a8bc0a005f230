#include "control/visible_name.h"

namespace vx {

std::string VisibleName(std::string_view name) {
    constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(name.size());
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\\') {
            shown += "\\\\";
        } else if (b >= 0x20 && b < 0x7F) {
            shown += c;
        } else {
            // Bytes of 128 and above are escaped too: in an 8-bit locale
            // those of 0x80 to 0x9F are controls to the terminal.
            shown += "\\x";
            shown += kHex[b >> 4];
            shown += kHex[b & 15];
        }
    }
    return shown;
}

}  // namespace vx
