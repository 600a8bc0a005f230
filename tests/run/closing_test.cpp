// The closing routine: the title screen, the menu title answer, the writing
// screen, the file written and the end of the run.
#include "run/closing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/editor_session.h"
#include "support/snapshot.h"
#include "screen/console.h"

namespace vx {
namespace {

using namespace test;

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The text at its centred column, or from column 1 cut at column 80 when it
// is too long to centre.
int ExpectedColumn(const std::string& text) {
    const int column = (80 - static_cast<int>(text.size())) / 2;
    return column < 1 ? 1 : column;
}

TEST(ClosingRoutine, TitleScreenCellByCell) {
    EditorSession s;
    s.Keys({kEscKey}).Text("New").Run();  // ends while the title is typed
    EXPECT_EQ(TextPicture(s.p.video), test::Picture(R"(
╔═════════════════════════════════[ Title ]════════════════════════════════════╗
║                                                                              ║
║    Enter A Menu Title: New                                                   ║
║                                                                              ║
╚══════════════════════════════════════════════════════════════════════════════╝
)"));
    EXPECT_EQ(AttributePicture(s.p.video), test::Picture(R"(
ffffffffffffffffffffffffffffffffffbbbbbbbbbfffffffffffffffffffffffffffffffffffff
f                                                                              f
f   lllllllllllllllllllllsss                                                   f
f                                                                              f
ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
)"));
    EXPECT_EQ(s.p.cursor[0].row, 3);
    EXPECT_EQ(s.p.cursor[0].column, 29);
    EXPECT_EQ(s.Bytes(), s.original);
}

// The writing screen stays; it was cleared in the title entry's colour.
// The file is named as typed, from its own directory.
TEST(ClosingRoutine, WritingScreenAndTheEnd) {
    EditorSession s;
    s.Save();
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(s.dir.path());
    EXPECT_EQ(RunValdrix(s.session, "menu.def"), 0);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(TextPicture(s.p.video), test::Picture(R"(
╔════════════════════════════[ Closing Routine ]═══════════════════════════════╗
║                                                                              ║
║                          Writing Data To MENU.DEF                            ║
║                                                                              ║
╚══════════════════════════════════════════════════════════════════════════════╝
)"));
    EXPECT_EQ(AttributePicture(s.p.video), test::Picture(R"(
fffffffffffffffffffffffffffffbbbbbbbbbbbbbbbbbbbffffffffffffffffffffffffffffffff
fssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssf
fssssssssssssssssssssssssslllllllllllllllllllllllllssssssssssssssssssssssssssssf
fssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssf
ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss
)"));
    EXPECT_EQ(s.p.cursor[0].row, 7);
    EXPECT_EQ(s.p.cursor[0].column, 1);
    EXPECT_EQ(s.session.screen.console.foreground, 15);
    EXPECT_EQ(s.session.screen.console.attribute, 15);
    EXPECT_TRUE(s.p.console_restored);
    EXPECT_EQ(s.p.bells, 0);
    // Nothing changed: the same bytes back.
    EXPECT_EQ(s.Bytes(), s.original);
}

TEST(ClosingRoutine, TheMenuTitleAnswer) {
    struct Case {
        std::string typed;
        std::string title;
    };
    const std::vector<Case> cases = {
        {"", "Title"},
        {"   ", "Title"},
        {"\"\"", "Title"},
        {"  New Board  ", "New Board"},
        {"\"  Spaced, Out  \"", "  Spaced, Out  "},
    };
    for (const Case& c : cases) {
        EditorSession s;
        s.Keys({kEscKey}).Text(c.typed).Keys({kEnterKey}).Run();
        auto expected = FixtureLines();
        expected[0] = c.title;
        EXPECT_EQ(s.Lines(), expected) << c.typed;
    }
    // A refused title is asked for again on the title screen.
    EditorSession s;
    s.Keys({kEscKey}).Text("a,b").Keys({kEnterKey}).Text("Board").Keys({kEnterKey}).Run();
    EXPECT_EQ(s.Lines()[0], "Board");

    // The new-file template keeps "Menu Title" with an empty answer.
    EditorSession n;
    n.Save();
    RunValdrix(n.p, "/NEW " + n.path);
    EXPECT_EQ(n.Bytes(), DefinitionBytes(NewFileTemplate()));
}

// A title bar or message too long to centre starts at column 1 and stops at
// column 80; the rows around it keep the frame.
TEST(ClosingRoutine, LongTitlesAndNamesStayOnTheirRow) {
    const std::string frame_row = "\xBA" + std::string(78, ' ') + "\xBA";
    for (std::size_t length : {72u, 74u, 75u, 76u, 200u}) {
        auto lines = FixtureLines();
        lines[0] = std::string(length, 'T');
        EditorSession s(FileOf(lines));
        s.Keys({kEscKey}).Run();
        const std::string bar = "[ " + lines[0] + " ]";
        ExpectedScreen e;
        e.Frame(5, 14).Put(1, ExpectedColumn(bar), bar.substr(0, 80), 78);
        EXPECT_EQ(s.p.Row(1), e.text[0]) << length;
        EXPECT_EQ(s.p.AttrRow(1), e.attr[0]) << length;
        EXPECT_EQ(s.p.Row(2), frame_row) << length;
        EXPECT_EQ(s.p.Row(3).substr(0, 25), "\xBA   " + std::string(" Enter A Menu Title: ")) << length;
    }
    for (std::size_t length : {61u, 62u, 63u, 150u}) {
        ScratchDir dir;
        // A file name of `length` characters: the directory, a slash and a
        // name that makes up the rest.
        const std::string name(length - dir.path().size() - 1, 'n');
        const std::string path = dir / name;
        WriteBytes(path, DefinitionFileOf("Title"));
        ScriptedPlatform p;
        p.Key(kEscKey.Event()).Key(kEnterKey.Event());
        RunValdrix(p, path);
        const std::string message = " Writing Data To " + Upper(path);
        ExpectedScreen e(11);
        e.Frame(5, 14).Put(3, ExpectedColumn(message), message.substr(0, 80), 15);
        EXPECT_EQ(p.Row(3), e.text[2]) << length;
        EXPECT_EQ(p.AttrRow(3), e.attr[2]) << length;
        EXPECT_EQ(p.Row(2), frame_row) << length;
        EXPECT_EQ(p.Row(4), frame_row) << length;
        EXPECT_EQ(ReadBytes(path), DefinitionFileOf("Title")) << length;
    }
}

// Ctrl-C while the title is typed ends the run: the file is not written.
TEST(ClosingRoutine, BreakInTheTitleDoesNotSave) {
    EditorSession s;
    s.Keys({FunctionKey(1)}).Text("X").Keys({kEnterKey, kEscKey}).Text("T").Keys({kCtrlCKey}).p.Later().Char('x');
    s.Run();
    EXPECT_EQ(s.Bytes(), s.original);
    EXPECT_NE(s.p.Row(3).find("*Break*"), std::string::npos);
}

}  // namespace
}  // namespace vx
