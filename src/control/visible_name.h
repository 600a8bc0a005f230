// A name typed by the user, as a line on standard error can show it: the
// bytes that a terminal would take for controls are written out instead.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// Printable ASCII as it is, a backslash doubled, every other byte (the
// control bytes, DEL, and bytes of 128 and above) as \xNN in lower-case
// hex. The result is one line of printable ASCII that names the same bytes.
std::string VisibleName(std::string_view name);

}  // namespace vx
