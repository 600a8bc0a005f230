// valdrix.exe of the Windows build under Wine in a real terminal: Wine runs
// a console program in the terminal it is started in, so tmux shows the
// console's cells and sends it keys as the console's key records. Each
// screen is compared cell by cell (glyph, foreground, background) with
// what the same keys draw in video memory on the scripted machine.
//
// VALDRIX_WINDOWS_BINARY names valdrix.exe; without it, or without wine
// or tmux, the tests are skipped. WINEPREFIX is the Wine prefix to use
// (made on first use when missing).
#include <cstdlib>

#include "pc/cp437.h"
#include "support/utf8.h"
#include "support/wine.h"

// The program the sessions run: Wine with valdrix.exe.
#undef VALDRIX_BINARY
#define VALDRIX_BINARY VALDRIX_SOURCE_DIR "/tools/windows/wine-run.sh"
#include "e2e/page_steps.h"
#include "e2e/tmux_session.h"

namespace vx::e2e {
namespace {

using test::DefinitionFileOf;
using test::HaveWine;
using test::PrepareWinePrefix;
using test::ScratchDir;
using test::WriteBytes;

// The screen the scripted machine shows after `keys`, run in `dir` on
// the command tail `tail`.
VideoMemory ScriptedScreen(const ScratchDir& dir, const std::string& tail,
                           const std::function<void(ScriptedPlatform&)>& keys) {
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    ScriptedPlatform machine;
    keys(machine);
    RunValdrix(machine, tail);
    std::filesystem::current_path(before);
    return machine.video;
}

// How Wine shows a PC colour in the terminal; its light grey and black
// may come as the terminal's own colours.
bool ColourMatches(int shown, int pc_colour) {
    const int ansi = AnsiColour(pc_colour);
    return shown == ansi || (shown == -1 && (pc_colour == 7 || pc_colour == 0));
}

// Every cell of the pane against page 0: the glyph and both colours.
testing::AssertionResult SameCells(const TmuxSession& t, const VideoMemory& video) {
    const auto cells = t.Cells();
    int wrong = 0;
    std::string first;
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            Cell shown;
            shown.text = " ";
            if (row <= static_cast<int>(cells.size()) && column <= static_cast<int>(cells[row - 1].size())) {
                shown = cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
            }
            const std::uint8_t ch = video.Char(row, column);
            const std::uint8_t attr = video.Attr(row, column);
            const std::string glyph = test::Utf8Of(Cp437Glyph(ch));
            const bool blank = glyph == " ";
            const bool same = shown.text == glyph && ColourMatches(shown.background, attr >> 4) &&
                              (blank || ColourMatches(shown.foreground, attr & 15));
            if (!same && wrong++ == 0) {
                first = "row " + std::to_string(row) + " column " + std::to_string(column) + ": shown \"" +
                        shown.text + "\" " + std::to_string(shown.foreground) + "/" + std::to_string(shown.background) +
                        ", wanted \"" + glyph + "\" attribute " + std::to_string(attr);
            }
        }
    }
    if (wrong == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << wrong << " cells differ; the first at " << first << "\n" << t.Screen();
}

class WineConsole : public testing::Test {
protected:
    void SetUp() override {
        const char* exe = std::getenv("VALDRIX_WINDOWS_BINARY");
        if (exe == nullptr || !std::filesystem::exists(exe)) GTEST_SKIP() << "VALDRIX_WINDOWS_BINARY names no valdrix.exe";
        if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
        if (!HaveWine()) GTEST_SKIP() << "wine is not installed";
        PrepareWinePrefix();
        WriteBytes(dir / "menu.def", DefinitionFileOf("My Menu"));
    }
    ScratchDir dir;
};

TEST_F(WineConsole, TheFunctionKeyPageAndTheAltPageCellByCell) {
    TmuxSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    EXPECT_TRUE(SameCells(t, ScriptedScreen(dir, "menu.def", [](ScriptedPlatform&) {})));
    t.Keys({"PageDown"});
    ASSERT_TRUE(t.WaitForRow(3, "ALT F1") && WaitForPage(t, "CMD 20")) << t.Screen();
    EXPECT_TRUE(SameCells(t, ScriptedScreen(dir, "menu.def", [](ScriptedPlatform& m) { m.Extended(81); })));
    // F1 edits the page's first slot, ALT F1.
    t.Keys({"F1"});
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorShown() && t.CursorRow() == 3; })) << t.Screen();
    t.Type("alt one");
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForRow(3, "alt one")) << t.Screen();
    ASSERT_TRUE(t.WaitForStill());
    EXPECT_TRUE(SameCells(t, ScriptedScreen(dir, "menu.def", [](ScriptedPlatform& m) {
        m.Extended(81).Extended(59).Text("alt one").Char(13);
    })));
}

TEST_F(WineConsole, ShiftF1ShowsTheHelpAndAnyKeyGoesBack) {
    TmuxSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    t.Keys({"S-F1"});
    ASSERT_TRUE(t.WaitForText("Displays This Help Screen") && t.WaitForStill()) << t.Screen();
    EXPECT_TRUE(SameCells(t, ScriptedScreen(dir, "menu.def", [](ScriptedPlatform& m) { m.Extended(84); })));
    t.Keys({"Tab"});
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    EXPECT_TRUE(SameCells(t, ScriptedScreen(dir, "menu.def", [](ScriptedPlatform& m) { m.Extended(84).Char(9); })));
}

TEST_F(WineConsole, AFieldTypedAndSavedByteForByteAndTheLastScreenStays) {
    TmuxSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    t.Keys({"F3"});
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorShown() && t.CursorRow() == 7; })) << t.Screen();
    t.Type("Caf\xc3\xa9 \xe2\x95\x90");  // é and ═ typed as UTF-8: codes 130 and 205
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForRow(7, "Café ═")) << t.Screen();
    t.Keys({"Escape"});
    ASSERT_TRUE(t.WaitForRow(3, "Enter A Menu Title:")) << t.Screen();
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForExit()) << t.Screen();

    std::string expected = DefinitionFileOf("My Menu");
    const std::string old_slot = "Def 3\r\n";
    expected.replace(expected.find(old_slot), old_slot.size(), "Caf\x82 \xcd\r\n");
    EXPECT_EQ(t.File("menu.def"), expected);
    // The writing screen stays, and the shell goes on at row 7, where the
    // program left the cursor.
    const auto rows = t.Rows();
    ASSERT_GE(rows.size(), 7u) << t.Screen();
    EXPECT_NE(rows[0].find("[ Closing Routine ]"), std::string::npos) << t.Screen();
    EXPECT_NE(rows[2].find("Writing Data To MENU.DEF"), std::string::npos) << t.Screen();
    EXPECT_EQ(rows[6], "[exit 0]") << t.Screen();
    EXPECT_TRUE(t.CursorShown());
}

TEST_F(WineConsole, CtrlCBreaksTheLineEntryAndNothingIsSaved) {
    const std::string before = test::ReadBytes(dir / "menu.def");
    TmuxSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    ASSERT_TRUE(BreakAnEdit(t));
    ASSERT_TRUE(t.WaitForExit()) << t.Screen();
    EXPECT_EQ(test::ReadBytes(dir / "menu.def"), before);
    // The last screen stays above the shell's line.
    EXPECT_TRUE(t.WaitForRow(1, "Valdrix v1.0 Sysop Definable Menu Utility")) << t.Screen();
}

TEST_F(WineConsole, AConsoleOf24RowsShowsRows1To24) {
    TmuxOptions rows_24;
    rows_24.height = 24;
    TmuxSession t(dir, "menu.def", rows_24);
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    EXPECT_TRUE(SameCells(t, ScriptedScreen(dir, "menu.def", [](ScriptedPlatform&) {})));
    EXPECT_EQ(t.Rows().size(), 24u) << t.Screen();
}

TEST_F(WineConsole, AConsoleTooSmallShowsTheNoticeAndDropsKeysWithABell) {
    TmuxOptions small;
    small.width = 70;
    small.height = 20;
    const std::string before = test::ReadBytes(dir / "menu.def");
    TmuxSession t(dir, "menu.def", small);
    ASSERT_TRUE(t.WaitForRow(1, "Valdrix needs a console of at least 80 x 24; this one is 70 x 20.")) << t.Screen();
    t.Type("q");
    t.Keys({"Escape"});
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitFor([&] { return t.Bells() >= 1; })) << t.Screen();
    // Still waiting, nothing written, the notice alone on the screen.
    EXPECT_EQ(test::ReadBytes(dir / "menu.def"), before);
    const auto rows = t.Rows();
    ASSERT_GE(rows.size(), 2u) << t.Screen();
    EXPECT_EQ(rows[1], "Make it larger, or press Ctrl-C to leave without saving.");
    for (std::size_t i = 2; i < rows.size(); ++i) EXPECT_EQ(rows[i], "") << "row " << i + 1 << "\n" << t.Screen();
}

// Ctrl-C at the notice is its way out: the run ends at once without
// saving, exit status 0, the shell below the notice. (Wine's console in a
// terminal keeps the size it started at, so the run starts small.)
TEST_F(WineConsole, CtrlCAtTheSizeNoticeEndsTheRunWithTheFileUntouched) {
    TmuxOptions small;
    small.width = 70;
    small.height = 20;
    const std::string before = test::ReadBytes(dir / "menu.def");
    TmuxSession t(dir, "menu.def", small);
    ASSERT_TRUE(t.WaitForRow(2, "Make it larger, or press Ctrl-C to leave without saving.")) << t.Screen();
    t.Type("q");
    t.Keys({"C-c"});
    ASSERT_TRUE(t.WaitForExit()) << t.Screen();
    EXPECT_EQ(test::ReadBytes(dir / "menu.def"), before);
    EXPECT_FALSE(test::Exists(dir / "menu.def.save"));
    EXPECT_EQ(t.Row(3), "[exit 0]") << t.Screen();
}

}  // namespace
}  // namespace vx::e2e
