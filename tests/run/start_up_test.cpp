// The start of a run: the command line, the file named after /NEW and
// written first, the function-key page loaded and drawn, and the command
// line error screen.
#include "run/start_up.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "file/definition_file.h"
#include "run/program_flow.h"
#include "screen/console.h"
#include "support/session.h"
#include "support/snapshot.h"

namespace vx {
namespace {

using test::ReadBytes;
using test::ScratchDir;

TEST(CommandLine, FromTheCommandTail) {
    struct Case {
        std::string tail, line;
    };
    const std::vector<Case> cases = {
        {"menu.def", "MENU.DEF"},
        {"  ab", "AB"},
        {"\tab", "\tAB"},
        {"x.def  ", "X.DEF  "},
        {"a.def\rrest", "A.DEF"},
        {std::string("ab\0cd", 5), "AB"},
        {"   ", ""},
        {"m\xE9nu", "M\xE9NU"},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandLineFrom(c.tail), c.line) << c.tail;
    const char* argv[] = {"valdrix", "/new", "menu.def"};
    EXPECT_EQ(CommandTailFrom(3, argv), "/new menu.def");
}

// The file name after /NEW, and what the start-up sequence makes of it.
TEST(StartUp, NewWritesTheTemplateToTheNameAfterIt) {
    ScratchDir dir;
    struct Case {
        std::string tail;
        std::string file_name;  // as shown
        std::string path;       // relative to dir, written
    };
    const std::vector<Case> cases = {
        {"/new Menu.def", "MENU.DEF", "Menu.def"},
        {"/NEWxMenu.def", "MENU.DEF", "Menu.def"},
        {"/NEWmenu.def", "ENU.DEF", "enu.def"},
        {"/New  spaced.def  ", " SPACED.DEF  ", " spaced.def"},
    };
    for (const Case& c : cases) {
        // The tail is relative to the scratch directory: run from there.
        ScriptedPlatform p;
        Session session(p);
        const auto cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        RunValdrix(session, c.tail);
        std::filesystem::current_path(cwd);
        EXPECT_EQ(session.file.FileName, c.file_name) << c.tail;
        EXPECT_EQ(ReadBytes(dir / c.path), DefinitionBytes(NewFileTemplate())) << c.tail;
        EXPECT_EQ(session.file.slots.menu_title, "Menu Title");
        std::filesystem::remove(dir / c.path);
    }
}

// /NEW over a file that holds other bytes than the template keeps them in
// the next free NAME.save first, and standard error says where after the
// run, however it ends. Writing the template again at a way back to the
// function-key page finds the template and keeps nothing more; over a file
// that holds the template already, nothing is kept.
TEST(StartUp, NewKeepsWhatTheFileHeldBeforeTheTemplate) {
    const std::string menu = test::DefinitionFileOf("My Menu");
    const std::string template_bytes = DefinitionBytes(NewFileTemplate());
    struct Case {
        const char* what;
        std::string held;
        std::function<void(ScriptedPlatform&)> keys;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"a break in a field, after the Alt page and back", menu,
         [](ScriptedPlatform& p) { p.Key({0, 81}).Key({0, 73}).Key({0, 59}).Text("ab").Char(3).Later().Char('k'); },
         true},
        {"the save", menu, [](ScriptedPlatform& p) { p.Char(27).Char(13); }, true},
        {"the help screen and back, then a break", menu,
         [](ScriptedPlatform& p) { p.Key({0, 84}).Char('q').Char(27).Char(3).Later().Char('k'); }, true},
        {"a file that holds the template", template_bytes, [](ScriptedPlatform& p) { p.Char(27).Char(13); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir / "menu.def";
        test::WriteBytes(path, c.held);
        test::WriteBytes(path + ".save", "an earlier copy");
        ScriptedPlatform p;
        c.keys(p);
        EXPECT_EQ(RunValdrix(p, "/NEW " + path), 0);
        EXPECT_EQ(ReadBytes(path), template_bytes);
        EXPECT_EQ(ReadBytes(path + ".save"), "an earlier copy");
        EXPECT_EQ(std::filesystem::exists(path + ".save.1"), c.kept);
        if (c.kept) {
            EXPECT_EQ(ReadBytes(path + ".save.1"), c.held);
        }
        EXPECT_FALSE(std::filesystem::exists(path + ".save.2"));
        EXPECT_EQ(p.stderr_lines, c.kept ? std::vector<std::string>{ReplacedKeptNotice(path, path + ".save.1")}
                                         : std::vector<std::string>{});
        EXPECT_FALSE(p.stderr_before_restore);
    }
}

// Short command lines that pass the check: the name is taken as it stands,
// a leading tab included; /NEW alone leaves no name and writes nothing.
TEST(StartUp, CommandLinesJustLongEnough) {
    struct Case {
        std::string tail;
        std::string file_name;  // as shown; empty: no file is loaded
    };
    std::vector<Case> cases = {{"abc", "ABC"}, {"  /NEW", ""}};
#ifndef _WIN32
    // Windows names hold no control characters.
    cases.push_back({"\tab", "\tAB"});
#endif
    for (const Case& c : cases) {
        ScratchDir dir;
        if (!c.file_name.empty()) test::WriteBytes(dir / c.tail, test::DefinitionFileOf(c.tail));
        const auto cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        ScriptedPlatform p;
        Session session(p);
        p.stdout_is_console = false;
        RunValdrix(session, c.tail);
        std::filesystem::current_path(cwd);
        EXPECT_EQ(session.file.FileName, c.file_name) << c.tail;
        if (c.file_name.empty()) {
            EXPECT_EQ(p.stdout_bytes.substr(0, 27), "\r\nBad file name or number i") << c.tail;
            EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.tail;
        } else {
            EXPECT_EQ(session.file.slots.menu_title, c.tail);
            EXPECT_EQ(p.Row(3).substr(11, 5), "Def 1") << c.tail;
        }
    }
}

// A platform that changes the file on disk as the first key is taken, as
// another program might while the editor runs.
struct FileChangedAtFirstKey : ScriptedPlatform {
    std::string path, bytes;
    bool changed = false;
    KeyEvent TakeKey() override {
        const KeyEvent key = ScriptedPlatform::TakeKey();
        if (!changed) test::WriteBytes(path, bytes);
        changed = true;
        return key;
    }
};

// Every way back to the function-key page runs the whole start-up sequence:
// with /NEW the template is written over the file again, without it the
// file is loaded as it now stands; the edit made before is gone either way
// and ESC saves what was loaded.
TEST(StartUp, ReentryWritesTheTemplateAgainWithNew) {
    const std::vector<std::vector<KeyEvent>> roads = {
        {{0, 84}, {'q', 0}},  // SHIFT F1, any key
        {{0, 81}, {0, 73}},   // PageDown, PageUp
    };
    for (const bool with_new : {true, false}) {
        for (const auto& road : roads) {
            ScratchDir dir;
            FileChangedAtFirstKey p;
            p.path = dir / "menu.def";
            p.bytes = test::DefinitionFileOf("Other", "Elsewhere ");
            test::WriteBytes(p.path, test::DefinitionFileOf("Title"));
            p.Key({0, 59}).Text("X").Char(13);
            for (const KeyEvent& key : road) p.Key(key);
            p.Char(27).Char(13);
            RunValdrix(p, (with_new ? "/NEW " : "") + p.path);
            const std::string expected = with_new ? DefinitionBytes(NewFileTemplate()) : p.bytes;
            EXPECT_EQ(ReadBytes(p.path), expected) << (with_new ? "/NEW" : "plain");
        }
    }
}

// "/NEW" is the switch only where it starts the command line or a word of
// it that is not a path; inside a path it names a directory.
TEST(StartUp, NewSwitchOnlyAtTheStartOfAWord) {
    struct Case {
        std::string command_line;
        std::size_t at;
    };
    const std::vector<Case> cases = {
        {"/NEW MENU.DEF", 0},
        {"/NEWMENU.DEF", 0},
        {"MENU.DEF /NEW", 9},
        {"/SRV/BBS/NEW/MENU.DEF", std::string::npos},
        {"./NEW/MENU.DEF", std::string::npos},
        {"/NEW /SRV/NEW/MENU.DEF", 0},
        {"A/NEW /NEW B.DEF", 6},
        // A word that starts with /NEW and holds a further slash is an
        // absolute path.
        {"/NEWDIR/MENU.DEF", std::string::npos},
        {"/NEWS/BBS/MENU.DEF", std::string::npos},
        {"/NEW/MENU.DEF", std::string::npos},
        {"/NEWDIR/A.DEF /NEW B.DEF", 14},
        {"/NEWDIR/A.DEF /NEWB.DEF", 14},
        {"/NEW/X /NEW/Y", std::string::npos},
    };
    for (const Case& c : cases) EXPECT_EQ(NewSwitchPosition(c.command_line), c.at) << c.command_line;

    ScratchDir dir;
    std::filesystem::create_directory(dir / "new");
    test::WriteBytes(dir / "new/menu.def", test::DefinitionFileOf("Kept"));
    test::WriteBytes(dir / "menu.def", "other file");
    ScriptedPlatform p;
    Session session(p);
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    RunValdrix(session, dir / "new/menu.def");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(session.file.slots.menu_title, "Kept");
    EXPECT_EQ(ReadBytes(dir / "menu.def"), "other file");
    EXPECT_EQ(ReadBytes(dir / "new/menu.def"), test::DefinitionFileOf("Kept"));
}

TEST(StartUp, LoadsTheFileAndDrawsTheFunctionKeyPage) {
    ScratchDir dir;
    test::WriteBytes(dir / "Menu.def", test::DefinitionFileOf("Board"));
    ScriptedPlatform p;
    Session session(p);
    EXPECT_EQ(RunValdrix(session, dir / "Menu.def"), 0);
    EXPECT_EQ(session.file.slots.definition[20], "Def 20");
    EXPECT_EQ(p.video.Char(1, 1), 201);
    EXPECT_EQ(p.Row(1).substr(16, 45), "[ Valdrix v1.0 Sysop Definable Menu Utility ]");
}

TEST(CommandLineErrorScreen, TooShortCommandLines) {
    for (const std::string tail : {"", "   ", "  ab", "x"}) {
        ScriptedPlatform p;
        Session session(p);
        EXPECT_EQ(RunValdrix(session, tail), kExitCommandLine);
        EXPECT_EQ(test::TextPicture(p.video), test::Picture(R"(

 Valdrix v1.0 Command Line Error!

 To Run Valdrix You Must Pass It A Filename. example:

 Valdrix /NEW SELVADON.DEF

 /NEW is a parameter you pass if you are creating a new definiton file

 SELVADON.DEF Is A Sample Definition File
)"));
        // Only the printed characters take the bright white, the blank
        // after the example's name too.
        EXPECT_EQ(test::AttributePicture(p.video), test::Picture(R"(

lllllllllllllllllllllllllllllllll

lllllllllllllllllllllllllllllllllllllllllllllllllllll

lllllllllllllllllllllllllll

llllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllll

lllllllllllllllllllllllllllllllllllllllll
)"));
        EXPECT_EQ(p.bells, 1);
        EXPECT_EQ(p.cursor[0].row, 10);
        EXPECT_EQ(p.cursor[0].column, 1);
        EXPECT_EQ(session.screen.console.foreground, 15);
        EXPECT_TRUE(p.console_restored);
        EXPECT_EQ(p.waits, 0);
    }
}

}  // namespace
}  // namespace vx
