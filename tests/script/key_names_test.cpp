// The names of the keys and the fields as the script face reads and
// writes them.
#include "script/key_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "script/field_names.h"

namespace vx {
namespace {

TEST(KeyNames, EverySlotHasOneNameThatReadsBack) {
    for (int slot = 1; slot <= 20; ++slot) {
        const std::string name = KeyName(slot);
        EXPECT_EQ(SlotOfKeyName(name), slot) << name;
    }
    EXPECT_EQ(KeyName(1), "F1");
    EXPECT_EQ(KeyName(10), "F10");
    EXPECT_EQ(KeyName(11), "ALT F1");
    EXPECT_EQ(KeyName(20), "ALT F10");
}

TEST(KeyNames, TheFormsAPersonWrites) {
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"F3", 3},          {"f3", 3},          {"F10", 10},        {"f10", 10},
        {"ALT F2", 12},     {"ALTF2", 12},      {"Alt-F2", 12},     {"alt-f2", 12},
        {"aLt f10", 20},    {"ALT-F1", 11},     {"altf10", 20},
        // Not key names.
        {"", std::nullopt},        {"F", std::nullopt},        {"F0", std::nullopt},
        {"F11", std::nullopt},     {"F03", std::nullopt},      {"F1 ", std::nullopt},
        {" F1", std::nullopt},     {"ALT", std::nullopt},      {"ALT ", std::nullopt},
        {"ALT  F2", std::nullopt}, {"ALT--F2", std::nullopt},  {"ALT_F2", std::nullopt},
        {"ALT F11", std::nullopt}, {"SHIFT F1", std::nullopt}, {"CTRL F1", std::nullopt},
        {"F1x", std::nullopt},     {"FF1", std::nullopt},      {"1", std::nullopt},
        {"F-1", std::nullopt},     {"AL F1", std::nullopt},    {"F+1", std::nullopt},
    };
    for (const auto& [name, slot] : cases) EXPECT_EQ(SlotOfKeyName(name), slot) << "\"" << name << "\"";
}

TEST(FieldNames, TitleAndTheTwoFieldsOfEveryKey) {
    struct Case {
        std::string name;
        std::optional<FieldRef> field;
    };
    const std::vector<Case> cases = {
        {"title", FieldRef{}},
        {"TITLE", FieldRef{}},
        {"Title", FieldRef{}},
        {"F3.definition", FieldRef{FieldKind::Definition, 3}},
        {"F3.DEFINITION", FieldRef{FieldKind::Definition, 3}},
        {"ALTF2.command", FieldRef{FieldKind::Command, 12}},
        {"Alt-F2.Command", FieldRef{FieldKind::Command, 12}},
        {"ALT F10.command", FieldRef{FieldKind::Command, 20}},
        {"F3", std::nullopt},
        {"F3.", std::nullopt},
        {".command", std::nullopt},
        {"F3.def", std::nullopt},
        {"F3.commands", std::nullopt},
        {"F3.command.x", std::nullopt},
        {"F3 .command", std::nullopt},
        {"title.definition", std::nullopt},
        {"titles", std::nullopt},
        {"F11.command", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FieldOfName(c.name), c.field) << c.name;
    EXPECT_EQ(FieldName(FieldRef{}), "title");
    EXPECT_EQ(FieldName(FieldRef{FieldKind::Definition, 3}), "F3.definition");
    EXPECT_EQ(FieldName(FieldRef{FieldKind::Command, 12}), "ALT F2.command");
    for (int slot = 1; slot <= 20; ++slot) {
        for (const FieldKind kind : {FieldKind::Definition, FieldKind::Command}) {
            const FieldRef field{kind, slot};
            EXPECT_EQ(FieldOfName(FieldName(field)), field) << FieldName(field);
        }
    }
}

}  // namespace
}  // namespace vx
