#include "pc/size_rule.h"

#include <algorithm>
#include <cstdio>

namespace vx {

namespace {

// The long form where it fits, else the short one, cut to the width.
std::string Fitted(std::string long_form, const char* short_form, int columns) {
    const auto width = static_cast<std::size_t>(std::max(columns, 0));
    if (long_form.size() > width) long_form = short_form;
    if (long_form.size() > width) long_form.resize(width);
    return long_form;
}

}  // namespace

std::string SizeNoticeText(std::string_view device, int rows, int columns) {
    char text[160];
    std::snprintf(text, sizeof text, "Valdrix needs a %.*s of at least %d x %d; this one is %d x %d.",
                  static_cast<int>(device.size()), device.data(), kScreenColumns, kFewestRows, columns, rows);
    return Fitted(text, "Valdrix needs 80 x 24", columns);
}

std::string SizeNoticeWayOut(int columns) {
    return Fitted("Make it larger, or press Ctrl-C to leave without saving.", "Ctrl-C leaves without saving",
                  columns);
}

}  // namespace vx
