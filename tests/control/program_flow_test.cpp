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
