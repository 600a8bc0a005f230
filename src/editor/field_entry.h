// Field entry: a value typed into a field of the slot table, or an answer
// read at the console cursor, through the answer rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vx {

void EditField(std::string& field, const std::string& backup, int row, int column);
std::string ReadAnswer();

// The answer rule: the answer, or nothing when the line is refused.
std::optional<std::string> ApplyAnswerRule(std::string_view line);

}  // namespace vx
