// The line entry's keys and the command line as a user types them, in the
// terminal and in the Windows console alike: the editing keys, a break
// among keys typed ahead, Esc among them, and file names with blanks.
#include "e2e/e2e_session.h"
#include "e2e/page_steps.h"

namespace vx::e2e {
namespace {

using test::DefinitionFileOf;
using test::ScratchDir;
using test::WriteBytes;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class TypedKeys : public testing::Test {
protected:
    void SetUp() override {
        VX_SKIP_WITHOUT_BACKEND();
        WriteBytes(dir / "menu.def", DefinitionFileOf("My Menu"));
    }
    // Esc at the page, Enter at the title: the file written.
    static bool Save(const E2eSession& t) {
        t.Keys({"Escape"});
        if (!t.WaitForRow(3, "Enter A Menu Title:")) return false;
        t.Keys({"Enter"});
        return t.WaitForExit();
    }
    ScratchDir dir;
};

// Home, End, Left, Delete, Backspace, Insert and Ctrl-\ (Right: at the end
// of the line, a space), each seen where it leaves the line and the cursor.
TEST_F(TypedKeys, TheLineEntrysEditingKeys) {
    E2eSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    t.Keys({"F3"});
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorShown() && t.CursorRow() == 7; })) << t.Screen();
    t.Type("abcd");
    ASSERT_TRUE(t.WaitForRow(7, "F3  -  abcd ")) << t.Screen();
    struct Step {
        std::initializer_list<std::string> keys;
        const char* typed;
        const char* line;  // the field as shown after it
        int column;        // the cursor's
    };
    const Step steps[] = {
        {{"Home", "DC"}, "", "F3  -  bcd ", 12},
        {{"End", "BSpace"}, "", "F3  -  bc ", 14},
        {{"Left"}, "X", "F3  -  bX ", 14},  // insert mode is off: X over the c
        {{"Home", "IC"}, "Y", "F3  -  YbX ", 13},
        {{"End", "C-\\"}, "Z", "F3  -  YbX Z ", 17},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        t.Keys(step.keys);
        if (*step.typed) t.Type(step.typed);
        ASSERT_TRUE(t.WaitForRow(7, step.line)) << t.Screen();
        ASSERT_TRUE(t.WaitFor([&] { return t.CursorColumn() == step.column; })) << t.CursorColumn();
    }
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitFor([&] { return !t.CursorShown(); })) << t.Screen();
    ASSERT_TRUE(Save(t)) << t.Screen();
    EXPECT_TRUE(Contains(t.File("menu.def"), "\r\nYbX Z\r\nCMD 3\r\n")) << t.File("menu.def");
}

// A break typed among other keys, none waited for: it lands where it was
// typed, after the keys before it, and the keys after it are never typed
// into the field. "*Break*" goes at the cursor, black on black like the
// field: the console keeps its characters, a terminal shows blanks.
void BreakAmongKeysTypedAhead(const ScratchDir& dir, const std::string& key) {
    const std::string before = test::ReadBytes(dir / "menu.def");
    E2eSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    t.Keys({"F2"});
    t.Type("xyz");
    t.Keys({key});
    t.Type("ab");
    // The keys after the break are dropped, or one of them is the key the
    // ending waits for: the run may be over, the screen scrolled by the
    // shell's line.
    ASSERT_TRUE(t.WaitForText("Hit any key to return to system")) << t.Screen();
    std::string field;
    for (const std::string& row : t.Rows()) {
        if (Contains(row, "F2  -  ")) field = row;
    }
    EXPECT_TRUE(Contains(field, t.InTerminal() ? "F2  -  xyz " : "F2  -  xyz*Break* ")) << t.Screen();
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForExit()) << t.Screen();
    EXPECT_EQ(test::ReadBytes(dir / "menu.def"), before);
}

// Ctrl-C: in the console a key record as well, since the program reads
// the keys with processed input off.
TEST_F(TypedKeys, CtrlCAmongKeysTypedAheadLandsWhereItWasTyped) { BreakAmongKeysTypedAhead(dir, "C-c"); }

// Ctrl-Break is always the console's own event; a terminal has no key for
// it.
TEST_F(TypedKeys, CtrlBreakAmongKeysTypedAheadLandsWhereItWasTyped) {
    if (!OnWindowsConsole()) GTEST_SKIP() << "a terminal has no Ctrl-Break key";
    if (const std::string why = ConsoleEventMissing("break"); !why.empty()) {
        GTEST_SKIP() << "Wine's console cannot raise Ctrl-Break: " << why;
    }
    BreakAmongKeysTypedAhead(dir, "C-Break");
}

// Esc among keys typed ahead erases the line there and then. A terminal
// sends Esc as the byte that also starts the sequences of other keys: Esc
// and the next key in one burst are Alt with that key, so there Esc is
// waited for.
TEST_F(TypedKeys, EscAmongKeysTypedAheadErasesTheLine) {
    E2eSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    t.Keys({"F3"});
    t.Type("abc");
    t.Keys({"Escape"});
    if (t.InTerminal()) {
        ASSERT_TRUE(t.WaitFor([&] { return t.CursorColumn() == 12; })) << t.Screen();
    }
    t.Type("de");
    t.Keys({"Enter", "F4"});
    t.Type("fg");
    t.Keys({"Escape"});
    if (t.InTerminal()) {
        ASSERT_TRUE(t.WaitFor([&] { return t.CursorColumn() == 12; })) << t.Screen();
    }
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForRow(7, "F3  -  de ")) << t.Screen();
    ASSERT_TRUE(t.WaitForRow(9, "F4  -  Def 4 ")) << t.Screen();
    ASSERT_TRUE(Save(t)) << t.Screen();
    EXPECT_TRUE(Contains(t.File("menu.def"), "\r\nde\r\nCMD 3\r\nDef 4\r\n")) << t.File("menu.def");
}

// A file name with blanks, as typed after the program's name: the shell's
// one word, or cmd's command line as it stands (blanks at its start do not
// count, blanks inside do).
TEST_F(TypedKeys, AFileNameWithBlanks) {
    struct Case {
        const char* shell;    // the arguments in the terminal
        const char* windows;  // the command line in the console
        const char* file;
        const char* shown;    // the name the closing routine shows
    };
    for (const Case& c : {Case{"'my menu.def'", "valdrix my menu.def", "my menu.def", "MY MENU.DEF"},
                          Case{"'  two  blanks.def'", "valdrix   two  blanks.def", "two  blanks.def", "TWO  BLANKS.DEF"}}) {
        SCOPED_TRACE(c.file);
        WriteBytes(dir / c.file, DefinitionFileOf("Blanks"));
        E2eSession t(dir, c.shell, std::string(c.windows));
        ASSERT_TRUE(WaitForPage(t)) << t.Screen();
        t.Keys({"F1"});
        t.Type("one");
        t.Keys({"Enter"});
        ASSERT_TRUE(t.WaitForRow(3, "F1  -  one ")) << t.Screen();
        t.Keys({"Escape"});
        ASSERT_TRUE(t.WaitForRow(3, "Enter A Menu Title:")) << t.Screen();
        t.Keys({"Enter"});
        ASSERT_TRUE(t.WaitForExit()) << t.Screen();
        EXPECT_TRUE(Contains(t.Screen(), std::string("Writing Data To ") + c.shown)) << t.Screen();
        std::string expected = DefinitionFileOf("Blanks");
        expected.replace(expected.find("Def 1\r\n"), 5, "one");
        EXPECT_EQ(test::ReadBytes(dir / c.file), expected);
    }
}

// A tab inside the name stays part of it. A POSIX name may hold one; a
// Windows name may not, and the console's run ends with the fatal report.
TEST_F(TypedKeys, AFileNameWithATab) {
    WriteBytes(dir / "tab\there.def", DefinitionFileOf("Tab"));
    E2eSession t(dir, "$'tab\\there.def' 2> err.txt", std::string("valdrix tab\there.def"));
    if (t.InTerminal()) {
        ASSERT_TRUE(WaitForPage(t)) << t.Screen();
        ASSERT_TRUE(Save(t)) << t.Screen();
        EXPECT_TRUE(Contains(t.Screen(), "Writing Data To TAB")) << t.Screen();
        EXPECT_EQ(test::ReadBytes(dir / "tab\there.def"), DefinitionFileOf("Tab"));
        return;
    }
    ASSERT_TRUE(t.WaitForRow(4, "Hit any key to return to system")) << t.Screen();
    EXPECT_TRUE(Contains(t.Row(2), "Bad file name in module VALDRIX")) << t.Screen();
    t.Keys({"Space"});
    ASSERT_TRUE(t.WaitForExit(1)) << t.Screen();
    EXPECT_EQ(t.File("err.txt"), t.Lines("valdrix: tab\\x09here.def: Bad file name (error 64)\n"));
}

}  // namespace
}  // namespace vx::e2e
