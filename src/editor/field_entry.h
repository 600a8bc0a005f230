// Field entry: a value typed into a field of the slot table, or an answer
// read at the console cursor, through the answer rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "screen/screen_context.h"

namespace vx {

void EditField(ScreenContext& screen, std::string& field, const std::string& backup, int row, int column);
std::string ReadAnswer(ScreenContext& screen);

// The answer rule: the answer, or nothing when the line is refused.
std::optional<std::string> ApplyAnswerRule(std::string_view line);

}  // namespace vx
