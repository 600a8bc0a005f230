#include "script/key_names.h"

namespace vx {

namespace {

constexpr int kSlotsOnAPage = 10;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether `text` starts with `prefix`, capitals or not.
bool StartsWith(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Upper(text[i]) != prefix[i]) return false;
    }
    return true;
}

// 1 to 10 from "1" to "10".
std::optional<int> KeyNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 2 || digits.front() == '0') return std::nullopt;
    int n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > kSlotsOnAPage) return std::nullopt;
    return n;
}

}  // namespace

std::string KeyName(int slot) {
    if (slot > kSlotsOnAPage) return "ALT F" + std::to_string(slot - kSlotsOnAPage);
    return "F" + std::to_string(slot);
}

std::optional<int> SlotOfKeyName(std::string_view name) {
    int page_start = 0;
    if (StartsWith(name, "ALT")) {
        name.remove_prefix(3);
        if (!name.empty() && (name.front() == ' ' || name.front() == '-')) name.remove_prefix(1);
        page_start = kSlotsOnAPage;
    }
    if (!StartsWith(name, "F")) return std::nullopt;
    const std::optional<int> n = KeyNumber(name.substr(1));
    if (!n) return std::nullopt;
    return page_start + *n;
}

}  // namespace vx
