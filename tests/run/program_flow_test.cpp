#include "run/program_flow.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "file/definition_file.h"
#include "base/error_report.h"
#include "screen/console.h"
#include "support/session.h"

namespace vx {
namespace {

using test::ReadBytes;
using test::ScratchDir;

// A failure ends the run with the one-line report, then the key wait when
// the program runs on the console.
TEST(FatalReport, MissingFileOnTheConsole) {
    ScratchDir dir;
    ScriptedPlatform p;
    p.Text("typed ahead").Later().Char('k');
    const std::string name = dir / "missing.def";
    EXPECT_EQ(RunValdrix(p, name), kExitFailed);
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
    // Then one line on standard error, once the console is back.
    EXPECT_EQ(p.stderr_lines,
              std::vector<std::string>{"valdrix: " + name + ": File not found (error 53); /NEW creates a new file"});
    EXPECT_FALSE(p.stderr_before_restore);
}

TEST(FatalReport, RedirectedOutputTakesTheReportAndNothingWaits) {
    ScratchDir dir;
    ScriptedPlatform p;
    p.stdout_is_console = false;
    EXPECT_EQ(RunValdrix(p, dir / "missing.def"), kExitFailed);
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
        EXPECT_EQ(RunValdrix(p, c.tail), kExitFailed) << c.tail;
        EXPECT_EQ(p.stdout_bytes.substr(2, c.text.size() + 4), c.text + " in ") << c.tail;
        ASSERT_EQ(p.stderr_lines.size(), 1u) << c.tail;
        EXPECT_NE(p.stderr_lines[0].find(": " + c.text + " (error "), std::string::npos) << p.stderr_lines[0];
    }
}

// The line on standard error names the file as it was typed (case kept,
// /NEW and what stood before it dropped, its control bytes made visible),
// with a hint where the user can act on one.
TEST(FatalReport, TheLineOnStandardErrorNamesTheFileAsTyped) {
    ScratchDir dir;
    test::WriteBytes(dir / "Short.def", "Title\r\nonly two lines\r\n");
    struct Case {
        std::string tail, line;
    };
    std::vector<Case> cases = {
        {dir / "Missing.DEF", "valdrix: " + (dir / "Missing.DEF") + ": File not found (error 53); /NEW creates a new file"},
        {"  " + (dir / "Missing.DEF") + "   ",
         "valdrix: " + (dir / "Missing.DEF") + ": File not found (error 53); /NEW creates a new file"},
        {dir / "Short.def",
         "valdrix: " + (dir / "Short.def") + ": Input past end of file (error 62); a definition file has 41 lines, each "
                                              "ended by CR LF"},
        {"/new", "valdrix: Bad file name or number (error 52); name the file after /NEW, as in: valdrix /NEW menu.def"},
        {"menu.def /NEW", "valdrix: Bad file name or number (error 52); name the file after /NEW, as in: valdrix /NEW "
                          "menu.def"},
        {"/NEW " + (dir / "no/dir/new.def"), "valdrix: " + (dir / "no/dir/new.def") + ": Path not found (error 76)"},
    };
#ifndef _WIN32
    // Windows names hold no control characters.
    cases.push_back({dir / "tab\there\x1b[2J.def",
                     "valdrix: " + (dir / "tab\\x09here\\x1b[2J.def") + ": File not found (error 53); /NEW creates a new file"});
#endif
    for (const Case& c : cases) {
        ScriptedPlatform p;
        p.stdout_is_console = false;
        EXPECT_EQ(RunValdrix(p, c.tail), kExitFailed) << c.tail;
        EXPECT_EQ(p.stderr_lines, std::vector<std::string>{c.line}) << c.tail;
    }
}

// How a run ends decides its exit status: 0 for the save, a break and an
// end from outside, 1 for a fatal report (also one whose key wait an end
// from outside cut short), 2 for the command line error screen. Only the
// fatal report writes to standard error.
TEST(ExitStatus, EachEnding) {
    ScratchDir dir;
    const std::string file = dir / "menu.def";
    const std::string missing = dir / "missing.def";
    struct Case {
        const char* what;
        std::string tail;
        std::function<void(ScriptedPlatform&)> keys;
        int status;
        std::size_t stderr_lines;
    };
    const std::vector<Case> cases = {
        {"the closing routine's save", file, [](ScriptedPlatform& p) { p.Char(27).Text("Board").Char(13); }, 0, 0},
        {"a break in a field", file, [](ScriptedPlatform& p) { p.Key({0, 59}).Text("ab").Char(3).Later().Char('k'); }, 0, 0},
        {"a break in the title", file, [](ScriptedPlatform& p) { p.Char(27).Text("ab").Char(3).Later().Char('k'); }, 0, 0},
        {"a hangup in a field", file, [](ScriptedPlatform& p) { p.Key({0, 59}).Text("ab").OutsideEndSignal(SIGHUP); }, 0,
         0},
        {"a termination on a page", file, [](ScriptedPlatform& p) { p.OutsideEndSignal(SIGTERM); }, 0, 0},
        {"the command line error screen", "ab", [](ScriptedPlatform&) {}, 2, 0},
        {"a fatal report", missing, [](ScriptedPlatform& p) { p.Later().Char('k'); }, 1, 1},
        {"a hangup in the fatal report's wait", missing, [](ScriptedPlatform& p) { p.Later().OutsideEndSignal(SIGHUP); }, 1, 1},
    };
    for (const Case& c : cases) {
        test::WriteBytes(file, test::DefinitionFileOf("Title"));
        ScriptedPlatform p;
        c.keys(p);
        EXPECT_EQ(RunValdrix(p, c.tail), c.status) << c.what;
        EXPECT_EQ(p.stderr_lines.size(), c.stderr_lines) << c.what;
        EXPECT_TRUE(p.console_restored) << c.what;
        EXPECT_FALSE(p.stderr_before_restore) << c.what;
    }
}

TEST(FatalReport, LocationsDifferByStatement) {
    const Failure first{53, LocationOf(Where::current()), {}};
    const Failure second{53, LocationOf(Where::current()), {}};
    EXPECT_NE(ReportLine(first), ReportLine(second));
    EXPECT_EQ(ErrorText(200), "Unprintable error");
    EXPECT_EQ(ReportLine(Failure{61, {0x1A2B, 0x0A17}, {}}), "Disk full in module VALDRIX  at address 1A2B:0A17");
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
