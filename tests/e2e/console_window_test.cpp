// What only the Windows console has: a screen buffer that holds more rows
// than its window shows (the lines that scrolled away above, room below).
#include "e2e/e2e_session.h"
#include "e2e/page_steps.h"

namespace vx::e2e {
namespace {

using test::DefinitionFileOf;
using test::ScratchDir;
using test::WriteBytes;

class ConsoleWindow : public testing::Test {
protected:
    void SetUp() override {
        if (!OnWindowsConsole()) GTEST_SKIP() << "about the Windows console's screen buffer, which a terminal has not";
        VX_SKIP_WITHOUT_BACKEND();
        WriteBytes(dir / "menu.def", DefinitionFileOf("My Menu"));
    }
    ScratchDir dir;
};

// The window 100 rows down a buffer of 300, as after a long session at the
// prompt: the screen is drawn in the window, and the shell goes on in it
// below the last screen.
TEST_F(ConsoleWindow, TheScreenIsDrawnInTheWindowOfATallerBuffer) {
    E2eSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    t.Console().Resize(80, TerminalRows(), 300, 100);
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    EXPECT_EQ(t.Row(1), kTitleRow);
    EXPECT_EQ(t.Row(23), kBottomRow);
    t.Keys({"F3"});
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorShown() && t.CursorRow() == 7 && t.CursorColumn() == 12; }))
        << t.Screen();
    t.Type("low");
    t.Keys({"Enter", "Escape"});
    ASSERT_TRUE(t.WaitForRow(3, "Enter A Menu Title:")) << t.Screen();
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForExit()) << t.Screen();
    EXPECT_NE(t.File("menu.def").find("\r\nlow\r\n"), std::string::npos);
    EXPECT_NE(t.Row(3).find("Writing Data To MENU.DEF"), std::string::npos) << t.Screen();
    EXPECT_EQ(t.Row(7), "[exit 0]") << t.Screen();
    EXPECT_EQ(t.ModesAfter(), t.ModesBefore());
}

}  // namespace
}  // namespace vx::e2e
