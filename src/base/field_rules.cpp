#include "base/field_rules.h"

#include <algorithm>

namespace vx {

bool IsTypedCharacter(std::uint8_t ch) {
    if (ch >= 32) return true;
    switch (ch) {
    case 1:
    case 4:
    case 15:
    case 16:
    case 17:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
        return true;
    default:
        return false;
    }
}

std::optional<std::string> ApplyAnswerRule(std::string_view line) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::string();
    if (line[start] == '"') {
        // A quoted answer is taken as it stands, up to the closing quote or
        // the end of the line; after the quote only spaces may follow.
        const std::size_t close = line.find('"', start + 1);
        if (close == std::string_view::npos) return std::string(line.substr(start + 1));
        if (line.find_first_not_of(' ', close + 1) != std::string_view::npos) return std::nullopt;
        return std::string(line.substr(start + 1, close - start - 1));
    }
    // An unquoted answer runs to the end of the line; a comma refuses it.
    if (line.find(',', start) != std::string_view::npos) return std::nullopt;
    std::string_view answer = line.substr(start);
    answer.remove_suffix(answer.size() - (answer.find_last_not_of(' ') + 1));
    return std::string(answer);
}

std::string AnsweredValue(std::string answer, const std::string& kept) {
    return answer.empty() ? kept : std::move(answer);
}

std::optional<std::string> LineGiving(std::string_view value) {
    const auto typed = [](char c) { return IsTypedCharacter(static_cast<std::uint8_t>(c)); };
    if (!std::all_of(value.begin(), value.end(), typed)) return std::nullopt;
    if (value.empty()) return std::string();
    // As it stands: nothing the rule takes away or refuses.
    const bool plain = value.front() != ' ' && value.back() != ' ' && value.front() != '"' &&
                       value.find(',') == std::string_view::npos;
    if (plain && value.size() <= kLineEntryLimit) return std::string(value);
    // After a double quote the rule takes everything up to the next one.
    if (value.find('"') == std::string_view::npos && value.size() + 1 <= kLineEntryLimit) {
        return "\"" + std::string(value);
    }
    return std::nullopt;
}

}  // namespace vx
