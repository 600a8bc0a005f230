#include "run/wide_command_tail.h"

#include "pc/cp437.h"

namespace vx {

std::string CommandTailOfLine(std::u16string_view line) {
    std::size_t at = 0;
    if (!line.empty() && line[0] == u'"') {
        // The C library's rule for the program's name: up to the closing
        // quote, with no escapes.
        const auto close = line.find(u'"', 1);
        at = close == std::u16string_view::npos ? line.size() : close + 1;
    }
    while (at < line.size() && line[at] != u' ' && line[at] != u'\t') ++at;
    std::string tail;
    tail.reserve(line.size() - at);
    for (std::size_t i = at; i < line.size(); ++i) {
        const char16_t unit = line[i];
        if (unit < 0x80) {
            tail += static_cast<char>(unit);
            continue;
        }
        // A pair of surrogates is one character the code page cannot have.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < line.size() && line[i + 1] >= 0xDC00 && line[i + 1] <= 0xDFFF) ++i;
        const std::uint8_t code = (unit >= 0xD800 && unit <= 0xDFFF) ? 0 : Cp437FromUnicode(unit);
        tail += code != 0 ? static_cast<char>(code) : '?';
    }
    return tail;
}

}  // namespace vx
