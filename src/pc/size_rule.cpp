#include "pc/size_rule.h"

#include <cstdio>

namespace vx {

std::string SizeNoticeText(std::string_view device, int rows, int columns) {
    char text[160];
    std::snprintf(text, sizeof text, "Valdrix needs a %.*s of at least %d x %d; this one is %d x %d.",
                  static_cast<int>(device.size()), device.data(), kScreenColumns, kFewestRows, columns, rows);
    std::string notice = text;
    const auto width = static_cast<std::size_t>(std::max(columns, 0));
    if (notice.size() > width) notice = "Valdrix needs 80 x 24";
    if (notice.size() > width) notice.resize(width);
    return notice;
}

}  // namespace vx
