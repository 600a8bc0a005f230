#include "script/field_changes.h"

#include <optional>

#include "base/field_rules.h"
#include "script/field_text.h"

namespace vx {

namespace {

// The control code a Ctrl key gives, named: "Ctrl-I" for 9.
std::string CtrlKeyOf(std::uint8_t ch) { return std::string("Ctrl-") + static_cast<char>('@' + ch); }

// What makes a value need the double quote in front of it; nothing when
// it is typed as it stands.
std::optional<std::string> WhyQuoted(std::string_view value) {
    if (value.find(',') != std::string_view::npos) return "a comma";
    if (value.front() == ' ') return "a blank at its start";
    if (value.back() == ' ') return "a blank at its end";
    if (value.front() == '"') return "a double quote at its start";
    return std::nullopt;
}

std::string& FieldOf(SlotTable& slots, FieldRef field) {
    switch (field.kind) {
    case FieldKind::Definition: return slots.definition[static_cast<std::size_t>(field.slot)];
    case FieldKind::Command: return slots.command[static_cast<std::size_t>(field.slot)];
    case FieldKind::Title: break;
    }
    return slots.menu_title;
}

const std::string& LoadedValueOf(const SlotTable& slots, FieldRef field) {
    switch (field.kind) {
    case FieldKind::Definition: return slots.definition_backup[static_cast<std::size_t>(field.slot)];
    case FieldKind::Command: return slots.command_backup[static_cast<std::size_t>(field.slot)];
    case FieldKind::Title: break;
    }
    return slots.menu_title;
}

}  // namespace

std::string RefusalOf(std::string_view value, std::string_view loaded) {
    if (value == loaded) return "";
    if (value.empty()) return "an empty answer keeps what the file holds: no field can be emptied";
    for (const char c : value) {
        const auto ch = static_cast<std::uint8_t>(c);
        if (IsTypedCharacter(ch)) continue;
        std::string why = HexByte(ch) + " (" + CtrlKeyOf(ch) + ") cannot be typed into a field";
        if (ch == 26) why += ": it would end the file there at its next load";
        return why;
    }
    if (value.size() > kLineEntryLimit) {
        return std::to_string(value.size()) + " characters: the line entry takes at most " +
               std::to_string(kLineEntryLimit);
    }
    if (LineGiving(value)) return "";
    // Typed as it stands the rule would change or refuse it, and after a
    // double quote it cannot be typed either.
    const std::string need = WhyQuoted(value).value_or("");
    const std::string but = value.find('"') != std::string_view::npos
                                ? "it holds a double quote, and that would end it"
                                : "with the quote it would be " + std::to_string(value.size() + 1) +
                                      " characters, over the " + std::to_string(kLineEntryLimit) +
                                      " the line entry takes";
    return "with " + need + " it must be typed after a double quote, but " + but;
}

std::vector<Refusal> ApplyFieldChanges(SlotTable& slots, const std::vector<FieldChange>& changes) {
    std::vector<Refusal> refusals;
    std::vector<std::string> values;
    values.reserve(changes.size());
    for (const FieldChange& change : changes) {
        FieldBytes bytes = BytesOfText(change.text);
        std::string why =
            bytes.fault.empty() ? RefusalOf(bytes.bytes, LoadedValueOf(slots, change.field)) : bytes.fault;
        if (!why.empty()) refusals.push_back({change.field, std::move(why)});
        values.push_back(std::move(bytes.bytes));
    }
    if (!refusals.empty()) return refusals;
    for (std::size_t i = 0; i < changes.size(); ++i) FieldOf(slots, changes[i].field) = std::move(values[i]);
    return refusals;
}

}  // namespace vx
