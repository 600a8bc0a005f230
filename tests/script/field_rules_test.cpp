// The field rules: what the line entry lets a person type and what the
// answer rule makes of it (base/field_rules), and the values the script
// face sets by them. Every value the script face takes is one the editor
// gives a field when its line is typed; every value it refuses is one no
// typed line gives.
#include "base/field_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "editor/editor_session.h"
#include "script/field_changes.h"

namespace vx {
namespace {

using namespace test;

// Every line of up to `length` characters of `alphabet`.
void Lines(const std::string& alphabet, std::size_t length, std::string& line, std::vector<std::string>& out) {
    out.push_back(line);
    if (line.size() == length) return;
    for (const char c : alphabet) {
        line.push_back(c);
        Lines(alphabet, length, line, out);
        line.pop_back();
    }
}

// Over an alphabet of the characters the rule looks at, every line of up to
// seven characters: the answers they give are exactly the values of up to
// six characters that LineGiving finds a line for, and the line it finds
// gives that value.
TEST(FieldRules, LineGivingFindsALineForEveryAnswerAndOnlyForThose) {
    const std::string alphabet = "a ,\"";
    std::vector<std::string> lines;
    std::string line;
    Lines(alphabet, 7, line, lines);
    std::set<std::string> answers;
    for (const std::string& typed : lines) {
        if (const std::optional<std::string> answer = ApplyAnswerRule(typed)) answers.insert(*answer);
    }
    std::vector<std::string> values;
    Lines(alphabet, 6, line, values);
    for (const std::string& value : values) {
        const std::optional<std::string> found = LineGiving(value);
        EXPECT_EQ(found.has_value(), answers.count(value) == 1) << "[" << value << "]";
        if (found) {
            EXPECT_EQ(ApplyAnswerRule(*found), value) << "[" << value << "]";
            EXPECT_LE(found->size(), value.size() + 1);
        }
    }
}

TEST(FieldRules, TheLineEntrysCharactersAndLength) {
    const std::set<int> typed_controls = {1, 4, 15, 16, 17, 19, 22, 23, 24, 25};
    for (int c = 0; c <= 255; ++c) {
        EXPECT_EQ(IsTypedCharacter(static_cast<std::uint8_t>(c)), c >= 32 || typed_controls.count(c) == 1) << c;
    }
    EXPECT_EQ(LineGiving(std::string(255, 'x')), std::string(255, 'x'));
    EXPECT_EQ(LineGiving(std::string(256, 'x')), std::nullopt);
    EXPECT_EQ(LineGiving("a," + std::string(252, 'x')), "\"a," + std::string(252, 'x'));  // 255 with the quote
    EXPECT_EQ(LineGiving("a," + std::string(253, 'x')), std::nullopt);
    EXPECT_EQ(LineGiving("a\tb"), std::nullopt);
    EXPECT_EQ(LineGiving("a\x1A"), std::nullopt);
    EXPECT_EQ(LineGiving("\x01\x19\xFF\x7F"), "\x01\x19\xFF\x7F");
}

// Why a value is refused, against the value the field holds as loaded.
TEST(FieldRules, RefusalsSayWhy) {
    struct Case {
        std::string value, loaded, why;  // why: empty when taken
    };
    const std::string long_value(300, 'x');
    const std::vector<Case> cases = {
        {"New", "Old", ""},
        {"a, b", "Old", ""},                  // typed in quotes
        {"  spaced  ", "Old", ""},
        {"\"quoted", "Old", "with a double quote at its start it must be typed after a double quote, but it holds a double quote, and that would end it"},
        {"a\"b,c", "Old", "with a comma it must be typed after a double quote, but it holds a double quote, and that would end it"},
        {"x,", "x,", ""},                     // as loaded: always taken
        {long_value, long_value, ""},
        {"", "", ""},
        {"", "Old", "an empty answer keeps what the file holds: no field can be emptied"},
        {long_value, "Old", "300 characters: the line entry takes at most 255"},
        {" " + std::string(254, 'x'), "Old", "with a blank at its start it must be typed after a double quote, but with the quote it would be 256 characters, over the 255 the line entry takes"},
        {std::string(254, 'x') + " ", "Old", "with a blank at its end it must be typed after a double quote, but with the quote it would be 256 characters, over the 255 the line entry takes"},
        {"a\tb", "Old", "\\x09 (Ctrl-I) cannot be typed into a field"},
        {"\x1B[1m", "Old", "\\x1b (Ctrl-[) cannot be typed into a field"},
        {"cut\x1A", "Old", "\\x1a (Ctrl-Z) cannot be typed into a field: it would end the file there at its next load"},
        {"a\nb", "Old", "\\x0a (Ctrl-J) cannot be typed into a field"},
        {"\x01\x04", "Old", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(RefusalOf(c.value, c.loaded), c.why) << "[" << c.value << "]";
}

// The values the script face takes, typed at the editor by the line
// LineGiving finds: the field holds each of them afterwards, byte for byte.
TEST(FieldRules, EveryValueTakenIsOneTheEditorGivesWhenItsLineIsTyped) {
    const std::vector<std::string> values = {
        "Read Messages",
        "a, b",
        "  blanks at both ends  ",
        "a \"quoted\" word",
        "x\"",
        "\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19 controls",
        "\x80\xB0\xCD\xFE\xFF\x7F",
        std::string(255, 'w'),
        "," + std::string(253, 'c'),
    };
    for (const std::string& value : values) {
        ASSERT_EQ(RefusalOf(value, "Def 1"), "") << value;
        EditorSession s;
        s.Keys({FunctionKey(1)}).Text(*LineGiving(value)).Keys({kEnterKey}).Save().Run();
        EXPECT_EQ(s.Lines()[DefinitionLine(1)], value) << value;
    }
}

}  // namespace
}  // namespace vx
