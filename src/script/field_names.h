// The names of the fields the script face sets: "title" for the menu
// title, and a key name with ".definition" or ".command" for the two
// fields of its slot ("F3.definition", "ALT F2.command").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vx {

enum class FieldKind { Title, Definition, Command };

// A field of the file: the title, or the definition or the command line of
// slot 1 to 20.
struct FieldRef {
    FieldKind kind = FieldKind::Title;
    int slot = 0;  // 0 for the title
    bool operator==(const FieldRef&) const = default;
};

// The field a name names, or nothing: "title" and the field names after
// the dot in any mix of capitals and small letters, the key name in any of
// the forms SlotOfKeyName takes ("altf2.command", "Alt-F2.Command").
std::optional<FieldRef> FieldOfName(std::string_view name);

// "title", "F3.definition", "ALT F2.command".
std::string FieldName(FieldRef field);

}  // namespace vx
