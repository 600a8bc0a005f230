// The two editor pages and the help screen, cell by cell.
#include "editor/screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_session.h"

namespace vx {
namespace {

using test::EditorSession;
using test::ExpectedScreen;

const std::string kTitleBar = "[ Valdrix v1.0 Sysop Definable Menu Utility ]";
const std::string kBottomLine = "[ ESC To Save Data Or SHIFT F1 For Help ]";
const std::string k36 = "C1234567890123456789012345678901234X";  // 36 characters
const std::string k40 = "W12345678901234567890123456789012345678Z";  // 40 characters

// Slots with texts that meet the frame and each other: a command line of 36
// characters ends on the right edge, one of 40 runs on into the next row, a
// definition of 40 reaches under the command line, an empty slot.
std::array<std::string, 41> PageFixture() {
    std::array<std::string, 41> lines = test::FixtureLines();
    for (int base : {0, 10}) {
        lines[test::CommandLine(base + 1)] = k36;
        lines[test::CommandLine(base + 2)] = k40;
        lines[test::DefinitionLine(base + 3)] = k40;
        lines[test::DefinitionLine(base + 4)] = "";
        lines[test::CommandLine(base + 4)] = "";
    }
    return lines;
}

ExpectedScreen EditorPage(const std::array<std::string, 41>& lines, bool alt) {
    static const std::vector<std::string> labels = {"F1  - ", "F2  - ", "F3  - ", "F4  - ", "F5  - ",
                                                    "F6  - ", "F7  - ", "F8  - ", "F9  - ", "F10 - "};
    ExpectedScreen e;
    e.Frame(23, 14).Put(1, 17, kTitleBar, 78).Put(2, 5, "DEFINITIONS", 12);
    for (int k = 1; k <= 10; ++k) e.Put(2 * k + 1, 5, (alt ? "ALT " : "") + labels[static_cast<std::size_t>(k - 1)], 15);
    e.Put(23, 19, kBottomLine, 78);
    for (int k = 1; k <= 10; ++k) {
        const int slot = alt ? 10 + k : k;
        e.Put(2 * k + 1, alt ? 16 : 12, lines[test::DefinitionLine(slot)], 11);
        e.Put(2 * k + 1, 45, lines[test::CommandLine(slot)], 11);
    }
    return e;
}

TEST(EditorPages, FunctionKeyPageCellByCell) {
    const auto lines = PageFixture();
    EditorSession s(test::FileOf(lines));
    s.Run();
    test::ExpectScreen(s.p, EditorPage(lines, false));
    // The long texts as they land: the right edge covered, the next row's
    // left edge covered, the definition's tail beyond the command line.
    EXPECT_EQ(s.p.Row(3).substr(44), k36);
    EXPECT_EQ(s.p.Row(6).substr(0, 4), "678Z");
    EXPECT_EQ(s.p.Row(7).substr(44, 7), "CMD 3" + k40.substr(38));
}

TEST(EditorPages, AltPageCellByCell) {
    const auto lines = PageFixture();
    EditorSession s(test::FileOf(lines));
    s.Keys({kPageDownKey}).Run();
    test::ExpectScreen(s.p, EditorPage(lines, true));
    EXPECT_EQ(s.p.Row(7).substr(44, 11), "CMD 13" + k40.substr(35));
}

// Row 2 carries the header of the active column only.
TEST(EditorPages, ColumnHeaders) {
    struct Case {
        const char* name;
        std::vector<KeyText> keys;
        std::string definition_header;  // at column 5, in the header attribute
        bool command_header;            // "COMMAND LINE" at column 60
    };
    const std::vector<Case> cases = {
        {"function-key page", {}, "DEFINITIONS", false},
        {"function-key page, TAB", {kTabKey}, "           ", true},
        {"function-key page, TAB twice", {kTabKey, kTabKey}, "DEFINITIONS", false},
        {"Alt page", {kPageDownKey}, "DEFINITIONS", false},
        {"Alt page, TAB", {kPageDownKey, kTabKey}, "           ", true},
        {"Alt page, TAB twice", {kPageDownKey, kTabKey, kTabKey}, "DEFINTIONS ", false},
        {"Alt page, TAB three times", {kPageDownKey, kTabKey, kTabKey, kTabKey}, "           ", true},
    };
    for (const Case& c : cases) {
        EditorSession s;
        s.Keys(c.keys).Run();
        ExpectedScreen e;
        e.Frame(23, 14).Put(2, 5, c.definition_header, 12);
        // A header blanked or drawn once leaves its cells in the header
        // attribute; before any TAB the command header's cells are untouched.
        if (c.command_header) {
            e.Put(2, 60, "COMMAND LINE", 12);
        } else if (!c.keys.empty() && c.keys.back() == kTabKey) {
            e.Put(2, 60, "            ", 12);
        }
        EXPECT_EQ(s.p.Row(2), e.text[1]) << c.name;
        EXPECT_EQ(s.p.AttrRow(2), e.attr[1]) << c.name;
    }
}

TEST(HelpScreen, CellByCell) {
    for (const auto& keys : {std::vector<KeyText>{kShiftF1Key}, std::vector<KeyText>{kPageDownKey, kTabKey, kShiftF1Key}}) {
        EditorSession s;
        s.Keys(keys).Run();
        ExpectedScreen e;
        e.Frame(15, 14).Put(1, 26, "[ Valdrix v1.0 Help Screen ]", 78);
        e.Put(3, 22, "F1 - F10  -  Edit The Field You Chose", 15);
        e.Put(5, 22, "PageDown  -  Edits The F1 - F10 Keys", 15);
        e.Put(7, 22, "PageUp    -  Edits The ALT F1 - F10 Keys", 15);
        e.Put(9, 22, "TAB       -  Moves From Definition & Command Line", 15);
        e.Put(11, 22, "ESC       -  Saves The Data Loaded", 15);
        e.Put(13, 22, "SHIFT F1  -  Displays This Help Screen", 15);
        e.Put(15, 25, "[ Press Any Key To Continue ]", 78);
        test::ExpectScreen(s.p, e);
        for (int row = 3; row <= 13; row += 2) EXPECT_EQ(s.p.Row(row).substr(31, 3), "-  ") << row;
    }
}

TEST(CentreColumn, HalfTheRoomLeft) {
    EXPECT_EQ(CentreColumn(kTitleBar), 17);
    EXPECT_EQ(CentreColumn(kBottomLine), 19);
    EXPECT_EQ(CentreColumn(std::string(80, 'x')), 0);
    EXPECT_EQ(CentreColumn(std::string(83, 'x')), -1);
    EXPECT_EQ(CentreColumn(""), 40);
}

}  // namespace
}  // namespace vx
