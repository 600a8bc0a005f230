// A name as it can be shown on a terminal without acting on it: control
// characters (C0, DEL, and C1 in UTF-8), bytes that are not UTF-8, and the
// backslash are written as \xHH (the backslash as \\), so that a name
// holding ESC ] 2 ; or ESC [ 2 J shows those bytes instead of retitling or
// clearing the terminal. Printable UTF-8 passes unchanged.
#pragma once

#include <string>
#include <string_view>

namespace vx {

std::string VisibleName(std::string_view name);

}  // namespace vx
