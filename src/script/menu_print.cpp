#include "script/menu_print.h"

#include "script/field_text.h"
#include "script/key_names.h"

namespace vx {

namespace {

constexpr std::size_t kKeyColumns = 7;
constexpr std::size_t kDefinitionColumns = 32;
constexpr std::string_view kGap = "  ";

// `text` padded with blanks to `width` columns; `columns` are its own.
void AppendPadded(std::string& out, std::string_view text, std::size_t columns, std::size_t width) {
    out += text;
    if (columns < width) out.append(width - columns, ' ');
}

}  // namespace

std::string PrintedMenu(const SlotTable& slots, bool utf8) {
    std::string out;
    std::size_t columns = 0;
    // A row ends with its last text: a row whose texts are empty is the
    // name alone, and no padding follows a text that ends it.
    const auto row = [&](std::string_view name, const std::string& first, const std::string* second) {
        const std::string shown = ShownField(first, utf8, columns);
        const bool more = second != nullptr && !second->empty();
        if (shown.empty() && !more) {
            out += name;
        } else {
            AppendPadded(out, name, name.size(), kKeyColumns);
            out += kGap;
            if (more) {
                AppendPadded(out, shown, columns, kDefinitionColumns);
                out += kGap;
                out += ShownField(*second, utf8, columns);
            } else {
                out += shown;
            }
        }
        out += '\n';
    };
    row("Title", slots.menu_title, nullptr);
    for (int k = 1; k <= kKeySlots; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        row(KeyName(k), slots.definition[slot], &slots.command[slot]);
    }
    return out;
}

}  // namespace vx
