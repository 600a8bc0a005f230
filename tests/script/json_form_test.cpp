// The JSON form: the menu written as one object, every byte a field can
// hold coming back as itself, and the changes read strictly, each fault
// named with its place.
#include "script/json_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/field_text.h"
#include "support/session.h"

namespace vx {
namespace {

SlotTable SampleTable() {
    return test::TableOf(test::ReadBytes(std::string(VALDRIX_SOURCE_DIR) + "/examples/SELVADON.DEF"));
}

// The changes as the fields' bytes, in a table like the slot table.
SlotTable Applied(const std::vector<FieldChange>& changes) {
    SlotTable t;
    for (const FieldChange& change : changes) {
        const FieldBytes bytes = BytesOfText(change.text);
        EXPECT_EQ(bytes.fault, "");
        const auto slot = static_cast<std::size_t>(change.field.slot);
        switch (change.field.kind) {
        case FieldKind::Title: t.menu_title = bytes.bytes; break;
        case FieldKind::Definition: t.definition[slot] = bytes.bytes; break;
        case FieldKind::Command: t.command[slot] = bytes.bytes; break;
        }
    }
    return t;
}

void ExpectSameFields(const SlotTable& a, const SlotTable& b) {
    EXPECT_EQ(a.menu_title, b.menu_title);
    for (std::size_t k = 1; k <= 20; ++k) {
        EXPECT_EQ(a.definition[k], b.definition[k]) << "definition " << k;
        EXPECT_EQ(a.command[k], b.command[k]) << "command " << k;
    }
}

TEST(JsonForm, TheSampleMenu) {
    const std::string json = MenuJson(SampleTable());
    const std::string expected_start =
        "{\n"
        "  \"title\": \"Selvadon BBS Main Menu\",\n"
        "  \"keys\": [\n"
        "    {\"key\": \"F1\", \"slot\": 1, \"definition\": \"Read Messages\", \"command\": \"MSGREAD.EXE /ALL\"},\n"
        "    {\"key\": \"F2\", \"slot\": 2, \"definition\": \"Post A Message\", \"command\": \"MSGPOST.EXE\"},\n"
        "    {\"key\": \"F3\", \"slot\": 3, \"definition\": \"File Library\", \"command\": \"FILES.BAT\"},\n"
        "    {\"key\": \"F4\", \"slot\": 4, \"definition\": \"Online Games\", \"command\": \"DOORS\\\\GAMES.BAT\"},\n";
    const std::string expected_end =
        "    {\"key\": \"F9\", \"slot\": 9, \"definition\": \"Not Defined\", \"command\": \"\"},\n"
        "    {\"key\": \"F10\", \"slot\": 10, \"definition\": \"Log Off\", \"command\": \"GOODBYE.BAT\"},\n"
        "    {\"key\": \"ALT F1\", \"slot\": 11, \"definition\": \"Sysop Shell\", \"command\": \"COMMAND.COM\"},\n";
    EXPECT_EQ(json.substr(0, expected_start.size()), expected_start);
    EXPECT_NE(json.find(expected_end), std::string::npos);
    const std::string last =
        "    {\"key\": \"ALT F10\", \"slot\": 20, \"definition\": \"Door Setup\", \"command\": \"DOORCFG.EXE\"}\n  ]\n}\n";
    EXPECT_EQ(json.substr(json.size() - last.size()), last);
    const JsonChanges back = ChangesOfJson(json);
    EXPECT_EQ(back.fault, "");
    EXPECT_EQ(back.changes.size(), 41u);
    ExpectSameFields(Applied(back.changes), SampleTable());
}

TEST(JsonForm, Escapes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\BBS", "\"C:\\\\BBS\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {"\x01\x1b\x1f\x7f", "\"\\u0001\\u001b\\u001f\\u007f\""},
        {"/", "\"/\""},
        {"\x82\xCD\xE1", "\"\xC3\xA9\xE2\x95\x90\xC3\x9F\""},
        {"\xFF", "\"\\u00a0\""},
    };
    for (const auto& [bytes, json] : cases) EXPECT_EQ(JsonString(bytes), json) << json;
}

// Every byte from 1 to 255 in every field, each field starting at another
// byte, out and back.
TEST(JsonForm, EveryByteValueComesBack) {
    SlotTable t;
    std::string all;
    for (int b = 1; b <= 255; ++b) all.push_back(static_cast<char>(b));
    auto rotated = [&](std::size_t by) { return all.substr(by % all.size()) + all.substr(0, by % all.size()); };
    t.menu_title = all;
    for (std::size_t k = 1; k <= 20; ++k) {
        t.definition[k] = rotated(13 * k);
        t.command[k] = rotated(13 * k + 7);
    }
    const std::string json = MenuJson(t);
    // Nothing in it a terminal acts on, nothing but UTF-8.
    for (const char c : json) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n');
    EXPECT_EQ(BytesOfText(json).fault, "");
    const JsonChanges back = ChangesOfJson(json);
    ASSERT_EQ(back.fault, "");
    ExpectSameFields(Applied(back.changes), t);
}

TEST(JsonForm, SomeKeysOrSomeFields) {
    const JsonChanges read = ChangesOfJson(
        " {\"keys\": [{\"key\": \"alt-f2\", \"command\": \"EDIT.EXE\"},"
        " {\"slot\": 3, \"definition\": \"Files\", \"command\": \"F.BAT\"}, {\"key\": \"F4\"},"
        " {\"key\": \"F5\", \"slot\": 5, \"definition\": \"\\u00e9t\\u00C9 \\ud83d\\ude00\"}],"
        " \"title\": \"T\"} \r\n");
    ASSERT_EQ(read.fault, "");
    ASSERT_EQ(read.changes.size(), 5u);
    EXPECT_EQ(read.changes[0].field, (FieldRef{FieldKind::Command, 12}));
    EXPECT_EQ(read.changes[0].text, "EDIT.EXE");
    EXPECT_EQ(read.changes[1].field, (FieldRef{FieldKind::Definition, 3}));
    EXPECT_EQ(read.changes[2].field, (FieldRef{FieldKind::Command, 3}));
    // Escapes give UTF-8; a pair of surrogates is one character.
    EXPECT_EQ(read.changes[3].field, (FieldRef{FieldKind::Definition, 5}));
    EXPECT_EQ(read.changes[3].text, "\xC3\xA9t\xC3\x89 \xF0\x9F\x98\x80");
    EXPECT_EQ(read.changes[4].field, FieldRef{});
    EXPECT_EQ(ChangesOfJson("{}").fault, "");
    EXPECT_TRUE(ChangesOfJson("{}").changes.empty());
}

TEST(JsonForm, FaultsAreNamedWithTheirPlace) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "line 1, column 1: the text ends where a JSON value should be"},
        {"[]", "line 1, column 1: the changes must be an object, not an array"},
        {"{\"title\": \"a\",}", "line 1, column 15: expected a member's name in double quotes"},
        {"{\"title\": 'a'}", "line 1, column 11: not a JSON value"},
        {"{\"title\": \"a\"} x", "line 1, column 16: more after the end of the JSON value"},
        {"{\"title\": \"a\"\n  \"keys\": []}", "line 2, column 3: expected ',' or '}'"},
        {"// note\n{}", "line 1, column 1: not a JSON value"},
        {"{\"title\": \"a\", \"title\": \"b\"}", "line 1, column 16: \"title\" is given twice"},
        {"{\"titel\": \"a\"}", "line 1, column 11: unknown member \"titel\" (the changes have \"title\" and \"keys\")"},
        {"{\"title\": 5}", "line 1, column 11: \"title\" must be a string, not a number"},
        {"{\"title\": null}", "line 1, column 11: \"title\" must be a string, not null"},
        {"{\"keys\": {}}", "line 1, column 10: \"keys\" must be an array, not an object"},
        {"{\"keys\": [\"F1\"]}", "line 1, column 11: a key must be an object, not a string"},
        {"{\"keys\": [{\"definition\": \"x\"}]}", "line 1, column 11: a key needs its \"key\" or its \"slot\""},
        {"{\"keys\": [{\"key\": \"F11\"}]}", "line 1, column 19: \"F11\" is not a key name (F1 to F10, ALT F1 to ALT F10)"},
        {"{\"keys\": [{\"slot\": 21}]}", "line 1, column 20: \"slot\" must be a whole number from 1 to 20"},
        {"{\"keys\": [{\"slot\": 1.0}]}", "line 1, column 20: \"slot\" must be a whole number from 1 to 20"},
        {"{\"keys\": [{\"slot\": \"1\"}]}", "line 1, column 20: \"slot\" must be a number, not a string"},
        {"{\"keys\": [{\"key\": \"F2\", \"slot\": 3}]}", "line 1, column 11: \"key\" F2 is not slot 3"},
        {"{\"keys\": [{\"key\": \"F2\"}, {\"slot\": 2}]}", "line 1, column 26: F2 is given twice"},
        {"{\"keys\": [{\"key\": \"F2\", \"label\": \"x\"}]}",
         "line 1, column 11: unknown member \"label\" (a key has \"key\", \"slot\", \"definition\" and \"command\")"},
        {"{\"keys\": [{\"key\": \"F2\", \"command\": true}]}", "line 1, column 36: \"command\" must be a string, not true or false"},
        {"{\"title\": \"a\tb\"}", "line 1, column 13: a control character in a string must be escaped"},
        {"{\"title\": \"\\x41\"}", "line 1, column 12: not an escape of JSON"},
        {"{\"title\": \"\\u12\"}", "line 1, column 16: expected four hexadecimal digits after \\u"},
        {"{\"title\": \"\\udc00\"}", "line 1, column 12: a lone low surrogate"},
        {"{\"title\": \"\\ud800x\"}", "line 1, column 12: a high surrogate without its low one"},
        {"{\"title\": \"caf\xE9\"}", "line 1, column 15: not UTF-8"},
        {"{\"title\": \"a", "line 1, column 13: the text ends inside a string"},
        {"{\"title\": -}", "line 1, column 12: not a number"},
        {std::string(100, '[') + std::string(100, ']'), "line 1, column 65: nested too deep"},
        {"{\"title\": \"\xC3\xA9\xC3\xA9\" x}", "line 1, column 16: expected ',' or '}'"},  // columns in characters
    };
    for (const auto& [text, fault] : cases) {
        const JsonChanges read = ChangesOfJson(text);
        EXPECT_EQ(read.fault, fault) << text;
        EXPECT_TRUE(read.changes.empty()) << text;
    }
}

}  // namespace
}  // namespace vx
