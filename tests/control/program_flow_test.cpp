#include "control/program_flow.h"

#include <gtest/gtest.h>

#include <csignal>

#include "control/definition_file.h"
#include "control/error_report.h"
#include "screen/console.h"
#include "support/session.h"

namespace vx {
namespace {

using test::ReadBytes;
using test::ScratchDir;

std::string Padded(std::string text) {
    text.resize(80, ' ');
    return text;
}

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
        const auto cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        RunValdrix(p, c.tail);
        std::filesystem::current_path(cwd);
        EXPECT_EQ(gFileName, c.file_name) << c.tail;
        EXPECT_EQ(ReadBytes(dir / c.path), DefinitionBytes(NewFileTemplate())) << c.tail;
        EXPECT_EQ(gSlots.menu_title, "Menu Title");
        std::filesystem::remove(dir / c.path);
    }
}

// Short command lines that pass the check: the name is taken as it stands,
// a leading tab included; /NEW alone leaves no name and writes nothing.
TEST(StartUp, CommandLinesJustLongEnough) {
    struct Case {
        std::string tail;
        std::string file_name;  // as shown; empty: no file is loaded
    };
    const std::vector<Case> cases = {{"abc", "ABC"}, {"\tab", "\tAB"}, {"  /NEW", ""}};
    for (const Case& c : cases) {
        ScratchDir dir;
        if (!c.file_name.empty()) test::WriteBytes(dir / c.tail, test::DefinitionFileOf(c.tail));
        const auto cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        ScriptedPlatform p;
        p.stdout_is_console = false;
        RunValdrix(p, c.tail);
        std::filesystem::current_path(cwd);
        EXPECT_EQ(gFileName, c.file_name) << c.tail;
        if (c.file_name.empty()) {
            EXPECT_EQ(p.stdout_bytes.substr(0, 27), "\r\nBad file name or number i") << c.tail;
            EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.tail;
        } else {
            EXPECT_EQ(gSlots.menu_title, c.tail);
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
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    RunValdrix(p, dir / "new/menu.def");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(gSlots.menu_title, "Kept");
    EXPECT_EQ(ReadBytes(dir / "menu.def"), "other file");
    EXPECT_EQ(ReadBytes(dir / "new/menu.def"), test::DefinitionFileOf("Kept"));
}

TEST(StartUp, LoadsTheFileAndDrawsTheFunctionKeyPage) {
    ScratchDir dir;
    test::WriteBytes(dir / "Menu.def", test::DefinitionFileOf("Board"));
    ScriptedPlatform p;
    EXPECT_EQ(RunValdrix(p, dir / "Menu.def"), 0);
    EXPECT_EQ(gSlots.definition[20], "Def 20");
    EXPECT_EQ(p.video.Char(1, 1), 201);
    EXPECT_EQ(p.Row(1).substr(16, 45), "[ Valdrix v1.0 Sysop Definable Menu Utility ]");
}

TEST(CommandLineErrorScreen, TooShortCommandLines) {
    for (const std::string tail : {"", "   ", "  ab", "x"}) {
        ScriptedPlatform p;
        EXPECT_EQ(RunValdrix(p, tail), 0);
        const std::vector<std::string> expected = {
            "",
            " Valdrix v1.0 Command Line Error!",
            "",
            " To Run Valdrix You Must Pass It A Filename. example:",
            "",
            " Valdrix /NEW SELVADON.DEF ",
            "",
            " /NEW is a parameter you pass if you are creating a new definiton file",
            "",
            " SELVADON.DEF Is A Sample Definition File",
        };
        for (int row = 1; row <= 25; ++row) {
            const std::string text = row <= 10 ? expected[static_cast<std::size_t>(row - 1)] : "";
            EXPECT_EQ(p.Row(row), Padded(text)) << "row " << row;
            // Only the printed characters take the bright white.
            EXPECT_EQ(p.AttrRow(row), std::string(text.size(), 15) + std::string(80 - text.size(), 7)) << "row " << row;
        }
        EXPECT_EQ(p.bells, 1);
        EXPECT_EQ(p.cursor[0].row, 10);
        EXPECT_EQ(p.cursor[0].column, 1);
        EXPECT_EQ(gConsole.foreground, 15);
        EXPECT_TRUE(p.console_restored);
        EXPECT_EQ(p.waits, 0);
    }
}

// A failure ends the run with the one-line report, then the key wait when
// the program runs on the console.
TEST(FatalReport, MissingFileOnTheConsole) {
    ScratchDir dir;
    ScriptedPlatform p;
    p.Text("typed ahead").Later().Char('k');
    const std::string name = dir / "missing.def";
    EXPECT_EQ(RunValdrix(p, name), 0);
    const std::string report = p.Row(2).substr(0, 54);
    EXPECT_EQ(report.substr(0, 45), "File not found in module VALDRIX  at address ");
    for (const std::size_t i : {45, 46, 47, 48, 50, 51, 52, 53}) {
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(report[i])) && !std::islower(report[i])) << report;
    }
    EXPECT_EQ(report[49], ':');
    // The report is drawn over the frame, keeping its cells' attributes.
    EXPECT_EQ(p.video.Char(2, 80), 186);
    EXPECT_EQ(p.video.Attr(2, 1), 14);
    EXPECT_EQ(p.Row(4).substr(0, 31), "Hit any key to return to system");
    EXPECT_EQ(p.discarded, 11);  // the type-ahead does not end the wait
    EXPECT_EQ(p.cursor[0].row, 5);
    EXPECT_EQ(p.cursor[0].column, 1);
    EXPECT_TRUE(p.console_restored);
}

TEST(FatalReport, RedirectedOutputTakesTheReportAndNothingWaits) {
    ScratchDir dir;
    ScriptedPlatform p;
    p.stdout_is_console = false;
    EXPECT_EQ(RunValdrix(p, dir / "missing.def"), 0);
    ASSERT_EQ(p.stdout_bytes.size(), 2u + 54u + 2u);
    EXPECT_EQ(p.stdout_bytes.substr(0, 47), "\r\nFile not found in module VALDRIX  at address ");
    EXPECT_EQ(p.stdout_bytes.substr(56), "\r\n");
    EXPECT_EQ(p.waits, 0);
    EXPECT_TRUE(p.console_restored);
}

TEST(FatalReport, ErrorsAtStartUp) {
    ScratchDir dir;
    test::WriteBytes(dir / "forty.def", test::DefinitionFileOf("T").substr(0, test::DefinitionFileOf("T").size() - 8));
    struct Case {
        std::string tail, text;
    };
    const std::vector<Case> cases = {
        {"/NEW", "Bad file name or number"},
        {"MENU.DEF /NEW", "Bad file name or number"},
        {dir / "forty.def", "Input past end of file"},
        {dir / "no/such/dir.def", "Path not found"},
        {dir.path(), "Path/File access error"},
    };
    for (const Case& c : cases) {
        ScriptedPlatform p;
        p.stdout_is_console = false;
        RunValdrix(p, c.tail);
        EXPECT_EQ(p.stdout_bytes.substr(2, c.text.size() + 4), c.text + " in ") << c.tail;
    }
}

TEST(FatalReport, LocationsDifferByStatement) {
    const Failure first{53, LocationOf(Where::current())};
    const Failure second{53, LocationOf(Where::current())};
    EXPECT_NE(ReportLine(first), ReportLine(second));
    EXPECT_EQ(ErrorText(200), "Unprintable error");
    EXPECT_EQ(ReportLine(Failure{61, {0x1A2B, 0x0A17}}), "Disk full in module VALDRIX  at address 1A2B:0A17");
}

// A record of what the observer of a run is told.
struct Recorder : RunObserver {
    std::vector<State> states;
    std::vector<RunEnding> endings;
    void Entered(State state) override { states.push_back(state); }
    void Ended(RunEnding ending) override { endings.push_back(ending); }
};

// The observer sees every state the loop enters, in order, and one ending,
// told before the ending of a failed run waits for its key.
TEST(RunObserver, TheStatesInOrderAndOneEnding) {
    ScratchDir dir;
    const std::string file = dir / "menu.def";
    using S = State;
    struct Case {
        const char* what;
        std::string tail;
        std::vector<KeyEvent> keys;
        std::vector<State> states;
        RunEnding ending;
    };
    const std::vector<Case> cases = {
        {"every page and the help", file,
         {{9, 0}, {0, 81}, {9, 0}, {0, 84}, {'x', 0}, {0, 73}, {0, 84}, {' ', 0}, {27, 0}, {13, 0}},
         {S::StartUp, S::FunctionKeyDefinitions, S::FunctionKeyCommands, S::AltPageEntry, S::AltDefinitions,
          S::AltCommands, S::Help, S::AltPageEntry, S::AltDefinitions, S::StartUp, S::FunctionKeyDefinitions,
          S::Help, S::StartUp, S::FunctionKeyDefinitions, S::Closing},
         RunEnding::Orderly},
        {"command line error", "ab", {}, {S::StartUp, S::CommandLineError}, RunEnding::Orderly},
        {"break in a field", file, {{0, 60}, {3, 0}, {'k', 0}}, {S::StartUp, S::FunctionKeyDefinitions},
         RunEnding::Break},
        {"missing file", dir / "missing.def", {{'k', 0}}, {S::StartUp}, RunEnding::FatalReport},
        {"keys used up", file, {{9, 0}}, {S::StartUp, S::FunctionKeyDefinitions, S::FunctionKeyCommands},
         RunEnding::ScriptUsedUp},
    };
    for (const Case& c : cases) {
        test::WriteBytes(file, test::DefinitionFileOf("Title"));
        ScriptedPlatform p;
        for (const KeyEvent& key : c.keys) p.Key(key);
        Recorder seen;
        RunValdrix(p, c.tail, &seen);
        EXPECT_EQ(seen.states, c.states) << c.what;
        EXPECT_EQ(seen.endings, std::vector<RunEnding>{c.ending}) << c.what;
    }

    // An end from outside, at a key in a field.
    ScriptedPlatform p;
    p.Key({0, 59}).Text("ab").OutsideEndSignal(SIGTERM);
    Recorder seen;
    RunValdrix(p, file, &seen);
    EXPECT_EQ(seen.endings, std::vector<RunEnding>{RunEnding::FromOutside});
    EXPECT_TRUE(p.console_restored);
}

// The scripted platform calls its hook once for every item the program
// takes, the end from outside included, and never when nothing is taken.
TEST(ScriptedPlatformHook, CalledAtEachItemTaken) {
    ScratchDir dir;
    test::WriteBytes(dir / "menu.def", test::DefinitionFileOf("Title"));
    ScriptedPlatform p;
    std::vector<int> rows;
    p.at_each_key = [&] { rows.push_back(p.cursor[0].row); };
    p.Key({0, 61}).Later().Char('z').Later().Char(13).OutsideEndSignal(SIGHUP);
    RunValdrix(p, dir / "menu.def");
    // F3 in the key loop; 'z' and Enter in the field on row 7, the signal
    // back in the key loop.
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], 7);
    EXPECT_EQ(rows[2], 7);
}

}  // namespace
}  // namespace vx
