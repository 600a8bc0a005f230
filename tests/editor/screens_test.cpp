// The two editor pages and the help screen, cell by cell.
#include "editor/screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_session.h"
#include "support/snapshot.h"

namespace vx {
namespace {

using test::EditorSession;
using test::ExpectedScreen;

// This title has 45 characters. Here only the CentreColumn test reads this constant and the next
// one; the page pictures spell both bars out themselves, so new wording has to be changed in both
// places.
const std::string kTitleBar = "[ Valdrix v1.0 Sysop Definable Menu Utility ]";
const std::string kBottomLine = "[ ESC To Save Data Or SHIFT F1 For Help ]";
// Commands start at column 45, so the last character lands on 45 + 35 = 80 and replaces the
// frame's right edge. The letters at the two ends make a text that is cut short or shifted by one
// cell easy to see in the pictures.
const std::string k36 = "C1234567890123456789012345678901234X";  // 36 characters
// Four characters more than a row has room for from column 45: the first 36 fill columns 45 to 80
// and the remaining "678Z" takes columns 1 to 4 of the next row, left edge included.
const std::string k40 = "W12345678901234567890123456789012345678Z";  // 40 characters

// Slots with texts that meet the frame and each other: a command line of 36
// characters ends on the right edge, one of 40 runs on into the next row, a
// definition of 40 reaches under the command line, an empty slot.
std::array<std::string, 41> PageFixture() {
    // Starting from the fixture leaves short texts in the slots not touched below, so the pictures
    // also hold the plain case from the fifth slot of each page on.
    std::array<std::string, 41> lines = test::FixtureLines();
    // Base 0 gives slots 1 to 4 on the function-key page and base 10 gives slots 11 to 14 on the
    // Alt page, so both pages meet the same four cases in the same rows.
    for (int base : {0, 10}) {
        lines[test::CommandLine(base + 1)] = k36;
        lines[test::CommandLine(base + 2)] = k40;
        // The command of this slot keeps its short text. It overwrites the middle of the long
        // definition and leaves the definition's last characters standing to its right, which
        // shows that the command is drawn after the definition.
        lines[test::DefinitionLine(base + 3)] = k40;
        // Definition and command are both emptied, so the label is all that may appear in this
        // slot's row.
        lines[test::DefinitionLine(base + 4)] = "";
        lines[test::CommandLine(base + 4)] = "";
    }
    return lines;
}

// The long texts as they land: the right edge covered, the next row's left
// edge covered, the definition's tail beyond the command line.
TEST(EditorPages, FunctionKeyPageCellByCell) {
    EditorSession s(test::FileOf(PageFixture()));
    // No key is scripted and nothing is saved, so the run ends with the page still on the screen,
    // ready to be compared.
    s.Run();
    // Definitions start at column 12 here, so the 40 characters of slot 3 cover columns 12 to 51.
    // "CMD 3" then takes columns 45 to 49, which leaves 33 characters before it and "8Z" in
    // columns 50 and 51 after it.
    EXPECT_EQ(test::TextPicture(s.p.video), test::Picture(R"(
╔═══════════════[ Valdrix v1.0 Sysop Definable Menu Utility ]══════════════════╗
║   DEFINITIONS                                                                ║
║   F1  -  Def 1                            C1234567890123456789012345678901234X
║                                                                              ║
║   F2  -  Def 2                            W12345678901234567890123456789012345
678Z                                                                           ║
║   F3  -  W12345678901234567890123456789012CMD 38Z                            ║
║                                                                              ║
║   F4  -                                                                      ║
║                                                                              ║
║   F5  -  Def 5                            CMD 5                              ║
║                                                                              ║
║   F6  -  Def 6                            CMD 6                              ║
║                                                                              ║
║   F7  -  Def 7                            CMD 7                              ║
║                                                                              ║
║   F8  -  Def 8                            CMD 8                              ║
║                                                                              ║
║   F9  -  Def 9                            CMD 9                              ║
║                                                                              ║
║   F10 -  Def 10                           CMD 10                             ║
║                                                                              ║
╚═════════════════[ ESC To Save Data Or SHIFT F1 For Help ]════════════════════╝
)"));
    // One letter stands for each cell's attribute: f on the frame, b on the two bars, h on the
    // header, l on the labels and s on the field texts. The s runs are as long as the texts, so an
    // empty field has none. Where a long text crosses the frame, s replaces f, as in the last
    // column of rows 3 and 5 and the first four cells of row 6.
    EXPECT_EQ(test::AttributePicture(s.p.video), test::Picture(R"(
ffffffffffffffffbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbfffffffffffffffffff
f   hhhhhhhhhhh                                                                f
f   llllll sssss                            ssssssssssssssssssssssssssssssssssss
f                                                                              f
f   llllll sssss                            ssssssssssssssssssssssssssssssssssss
ssss                                                                           f
f   llllll ssssssssssssssssssssssssssssssssssssssss                            f
f                                                                              f
f   llllll                                                                     f
f                                                                              f
f   llllll sssss                            sssss                              f
f                                                                              f
f   llllll sssss                            sssss                              f
f                                                                              f
f   llllll sssss                            sssss                              f
f                                                                              f
f   llllll sssss                            sssss                              f
f                                                                              f
f   llllll sssss                            sssss                              f
f                                                                              f
f   llllll ssssss                           ssssss                             f
f                                                                              f
ffffffffffffffffffbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbfffffffffffffffffffff
)"));
}

TEST(EditorPages, AltPageCellByCell) {
    // The same file contents serve both pages; the Alt page reads its slots 11 to 20, which the
    // loop over base 10 prepared.
    EditorSession s(test::FileOf(PageFixture()));
    s.Keys({kPageDownKey}).Run();
    // The longer "ALT F" labels push the definitions to column 16 while the commands stay at
    // column 45. The 40 characters of slot 13 therefore reach column 55, and "CMD 13" in columns
    // 45 to 50 leaves 29 of them before it and the five of "5678Z" after it.
    EXPECT_EQ(test::TextPicture(s.p.video), test::Picture(R"(
╔═══════════════[ Valdrix v1.0 Sysop Definable Menu Utility ]══════════════════╗
║   DEFINITIONS                                                                ║
║   ALT F1  -  Def 11                       C1234567890123456789012345678901234X
║                                                                              ║
║   ALT F2  -  Def 12                       W12345678901234567890123456789012345
678Z                                                                           ║
║   ALT F3  -  W1234567890123456789012345678CMD 135678Z                        ║
║                                                                              ║
║   ALT F4  -                                                                  ║
║                                                                              ║
║   ALT F5  -  Def 15                       CMD 15                             ║
║                                                                              ║
║   ALT F6  -  Def 16                       CMD 16                             ║
║                                                                              ║
║   ALT F7  -  Def 17                       CMD 17                             ║
║                                                                              ║
║   ALT F8  -  Def 18                       CMD 18                             ║
║                                                                              ║
║   ALT F9  -  Def 19                       CMD 19                             ║
║                                                                              ║
║   ALT F10 -  Def 20                       CMD 20                             ║
║                                                                              ║
╚═════════════════[ ESC To Save Data Or SHIFT F1 For Help ]════════════════════╝
)"));
    // Labels take ten cells here instead of six. In row 7 the s run goes unbroken from column 16
    // to 55, because the definition and the command lying over it share one attribute; only the
    // text picture can tell which of them is on top.
    EXPECT_EQ(test::AttributePicture(s.p.video), test::Picture(R"(
ffffffffffffffffbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbfffffffffffffffffff
f   hhhhhhhhhhh                                                                f
f   llllllllll ssssss                       ssssssssssssssssssssssssssssssssssss
f                                                                              f
f   llllllllll ssssss                       ssssssssssssssssssssssssssssssssssss
ssss                                                                           f
f   llllllllll ssssssssssssssssssssssssssssssssssssssss                        f
f                                                                              f
f   llllllllll                                                                 f
f                                                                              f
f   llllllllll ssssss                       ssssss                             f
f                                                                              f
f   llllllllll ssssss                       ssssss                             f
f                                                                              f
f   llllllllll ssssss                       ssssss                             f
f                                                                              f
f   llllllllll ssssss                       ssssss                             f
f                                                                              f
f   llllllllll ssssss                       ssssss                             f
f                                                                              f
f   llllllllll ssssss                       ssssss                             f
f                                                                              f
ffffffffffffffffffbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbfffffffffffffffffffff
)"));
}

// Row 2 carries the header of the active column only.
TEST(EditorPages, ColumnHeaders) {
    // The expected row depends on the keys pressed as well as on the active column, since a header
    // that was shown and then blanked leaves a trace in the attributes.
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
        // Each case gets a session of its own, so no header cells are left over from the case
        // before.
        EditorSession s;
        s.Keys(c.keys).Run();
        ExpectedScreen e;
        // The definition header is put down in every case, as 11 cells of attribute 12. When the
        // command column is active those cells are spaces, because TAB blanks the header by
        // writing over it and does not restore the attributes that were there before.
        e.Frame(23, 14).Put(2, 5, c.definition_header, 12);
        // A header blanked or drawn once leaves its cells in the header
        // attribute; before any TAB the command header's cells are untouched.
        if (c.command_header) {
            // The header's 12 characters fill columns 60 to 71, well clear of the frame's right
            // edge at column 80.
            e.Put(2, 60, "COMMAND LINE", 12);
        } else if (!c.keys.empty() && c.keys.back() == kTabKey) {
            // A last key of TAB with the definition column active means that an earlier TAB drew
            // the command header and this one blanked it: 12 spaces, still in attribute 12. With
            // no keys, or PageDown last, the header was not drawn on this page and the cells stay
            // as Frame left them.
            e.Put(2, 60, "            ", 12);
        }
        // Row counts from 1 and the expected arrays from 0, so row 2 is compared with index 1.
        EXPECT_EQ(s.p.Row(2), e.text[1]) << c.name;
        // This comparison is the one that separates a blanked header from one that was not drawn,
        // since both read as spaces in the text.
        EXPECT_EQ(s.p.AttrRow(2), e.attr[1]) << c.name;
    }
}

// Every dash at column 32, every description from column 35.
TEST(HelpScreen, CellByCell) {
    // Help is opened once from the starting page and once from the Alt page with its command
    // column active. Both must give the same picture, so nothing of the calling page may remain
    // around the smaller help frame, which closes on row 15 where the pages' frame goes down to
    // row 23.
    for (const auto& keys : {std::vector<KeyText>{kShiftF1Key}, std::vector<KeyText>{kPageDownKey, kTabKey, kShiftF1Key}}) {
        EditorSession s;
        s.Keys(keys).Run();
        // The two bars are centred separately: the title has 28 characters and starts at column
        // (80 - 28) / 2 = 26, the bottom bar has 29 and starts at 51 / 2 = 25, rounded down.
        EXPECT_EQ(test::TextPicture(s.p.video), test::Picture(R"(
╔════════════════════════[ Valdrix v1.0 Help Screen ]══════════════════════════╗
║                                                                              ║
║                    F1 - F10  -  Edit The Field You Chose                     ║
║                                                                              ║
║                    PageDown  -  Edits The F1 - F10 Keys                      ║
║                                                                              ║
║                    PageUp    -  Edits The ALT F1 - F10 Keys                  ║
║                                                                              ║
║                    TAB       -  Moves From Definition & Command Line         ║
║                                                                              ║
║                    ESC       -  Saves The Data Loaded                        ║
║                                                                              ║
║                    SHIFT F1  -  Displays This Help Screen                    ║
║                                                                              ║
╚═══════════════════════[ Press Any Key To Continue ]══════════════════════════╝
)"));
        // Key name, dash and description form one l run from column 22, the gaps between them
        // included. On the editor pages, by contrast, the cell between label and text keeps its
        // old attribute.
        EXPECT_EQ(test::AttributePicture(s.p.video), test::Picture(R"(
fffffffffffffffffffffffffbbbbbbbbbbbbbbbbbbbbbbbbbbbbfffffffffffffffffffffffffff
f                                                                              f
f                    lllllllllllllllllllllllllllllllllllll                     f
f                                                                              f
f                    llllllllllllllllllllllllllllllllllll                      f
f                                                                              f
f                    llllllllllllllllllllllllllllllllllllllll                  f
f                                                                              f
f                    lllllllllllllllllllllllllllllllllllllllllllllllll         f
f                                                                              f
f                    llllllllllllllllllllllllllllllllll                        f
f                                                                              f
f                    llllllllllllllllllllllllllllllllllllll                    f
f                                                                              f
ffffffffffffffffffffffffbbbbbbbbbbbbbbbbbbbbbbbbbbbbbfffffffffffffffffffffffffff
)"));
    }
}

// The result is (80 - length) / 2 in whole numbers, and the pages use it as a column counted from
// 1.
TEST(CentreColumn, HalfTheRoomLeft) {
    // 80 - 45 = 35, and half of that is rounded down to 17. In the page pictures the title does
    // follow 16 frame cells.
    EXPECT_EQ(CentreColumn(kTitleBar), 17);
    // 80 - 41 = 39, which gives 19, so an odd remainder puts the extra cell on the right.
    EXPECT_EQ(CentreColumn(kBottomLine), 19);
    EXPECT_EQ(CentreColumn(std::string(80, 'x')), 0);
    // A text wider than the screen gives a negative column: -3 / 2 is -1, because C++ division
    // rounds toward zero. Rounding down would give -2, so a shift in place of the division would
    // fail here.
    EXPECT_EQ(CentreColumn(std::string(83, 'x')), -1);
    // An empty text has the whole row as room, and half of 80 is 40.
    EXPECT_EQ(CentreColumn(""), 40);
}

}  // namespace
}  // namespace vx
