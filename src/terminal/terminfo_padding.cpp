#include "terminal/terminfo_padding.h"

#include <algorithm>

namespace vx {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string CapPadding(std::string_view text, int limit_tenths) {
    std::string out;
    out.reserve(text.size());
    int left = std::max(limit_tenths, 0);
    std::size_t i = 0;
    while (i < text.size()) {
        const bool delay = text.compare(i, 2, "$<") == 0 && i + 2 < text.size() &&
                           (IsDigit(text[i + 2]) || text[i + 2] == '.') &&
                           text.find('>', i + 2) != std::string_view::npos;
        if (!delay) {
            out.push_back(text[i++]);
            continue;
        }
        // The number, in tenths of a millisecond (tputs reads one decimal),
        // held below any limit however many digits it has.
        std::size_t j = i + 2;
        long long tenths = 0;
        constexpr long long kCeiling = 1'000'000'000;
        while (j < text.size() && IsDigit(text[j])) tenths = std::min(tenths * 10 + (text[j++] - '0'), kCeiling);
        tenths *= 10;
        if (j < text.size() && text[j] == '.') {
            ++j;
            if (j < text.size() && IsDigit(text[j])) tenths += text[j++] - '0';
            while (j < text.size() && IsDigit(text[j])) ++j;
        }
        bool mandatory = false;
        const std::size_t end = text.find('>', j);
        for (std::size_t k = j; k < end; ++k) mandatory = mandatory || text[k] == '/';
        i = end + 1;

        const int kept = static_cast<int>(std::min<long long>(tenths, left));
        left -= kept;
        if (kept == 0) continue;
        out += "$<";
        out += std::to_string(kept / 10);
        if (kept % 10 != 0) {
            out.push_back('.');
            out.push_back(static_cast<char>('0' + kept % 10));
        }
        if (mandatory) out.push_back('/');
        out.push_back('>');
    }
    return out;
}

}  // namespace vx
