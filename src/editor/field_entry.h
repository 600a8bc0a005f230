// Field entry: a value typed into a field of the slot table, or an answer
// read at the console cursor, through the answer rule (base/field_rules).
#pragma once

#include <string>

#include "screen/screen_context.h"

namespace vx {

void EditField(ScreenContext& screen, std::string& field, const std::string& backup, int row, int column);
std::string ReadAnswer(ScreenContext& screen);

}  // namespace vx
