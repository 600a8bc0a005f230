#include "script/field_names.h"

#include "script/key_names.h"

namespace vx {

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<FieldRef> FieldOfName(std::string_view name) {
    if (SameLetters(name, "title")) return FieldRef{};
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::optional<int> slot = SlotOfKeyName(name.substr(0, dot));
    if (!slot) return std::nullopt;
    const std::string_view field = name.substr(dot + 1);
    if (SameLetters(field, "definition")) return FieldRef{FieldKind::Definition, *slot};
    if (SameLetters(field, "command")) return FieldRef{FieldKind::Command, *slot};
    return std::nullopt;
}

std::string FieldName(FieldRef field) {
    switch (field.kind) {
    case FieldKind::Title: return "title";
    case FieldKind::Definition: return KeyName(field.slot) + ".definition";
    case FieldKind::Command: return KeyName(field.slot) + ".command";
    }
    return "";
}

}  // namespace vx
