// A name as a Windows console shows it without acting on it: the control
// characters (C0 and DEL) are written as \xHH; the backslash, the path's
// separator there, and the bytes of 128 and over, the code page 437
// characters the console shows, pass unchanged. On Windows, VisibleName is
// this rule.
#pragma once

#include <string>
#include <string_view>

namespace vx {

std::string VisibleWindowsName(std::string_view name);

}  // namespace vx
