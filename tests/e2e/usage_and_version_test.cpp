// --help and --version as the built program answers them: with no terminal
// at all (no TERM, standard input and output not terminals, no controlling
// terminal), or valdrix.exe with no console, in a directory that must stay
// as it was. Where a file of that name exists, or the command line holds
// anything else, the name is the editor's, which then looks for its
// terminal or console and finds none.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/e2e_session.h"
#include "run/usage_and_version.h"
#include "support/child_program.h"
#include "support/session.h"

namespace vx {
namespace {

using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

struct Outcome {
    int status = -1;  // -1: did not exit normally
    std::string out, err;
};

// Runs the program in `dir` without a terminal: no TERM, no controlling
// terminal; valdrix.exe without a console. With `out_path`, standard output
// goes to that file.
Outcome RunProgram(const std::string& dir, const std::vector<std::string>& arguments, const char* out_path = nullptr) {
    if (e2e::OnWindowsConsole()) {
        e2e::RunWithoutConsole run = e2e::RunWindowsProgramWithoutConsole(dir, arguments);
        return {run.status, std::move(run.out), std::move(run.err)};
    }
    test::ChildProgram p;
    p.program = VALDRIX_BINARY;
    p.name = "valdrix";
    p.arguments = arguments;
    p.directory = dir;
    p.own_session = true;
    p.unset_environment = {"TERM"};
    if (out_path != nullptr) p.output_file = out_path;
    test::ChildOutcome run = test::RunChild(p);
    return {run.status(), std::move(run.out), std::move(run.err)};
}

// The text as the program writes it through its system's C library: on
// Windows its lines end in CR LF.
std::string Lines(const std::string& text) {
    if (!e2e::OnWindowsConsole()) return text;
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

TEST(UsageAndVersion, PrintedWithoutATerminalTouchingNoFile) {
    VX_SKIP_WITHOUT_BACKEND();
    ScratchDir dir;
    WriteBytes(dir / "menu.def", "keep");
    const Outcome help = RunProgram(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    if (e2e::OnWindowsConsole()) {
        // The Windows build's text is its own: its usage lines are the same.
        EXPECT_EQ(help.out.rfind(Lines(UsageText().substr(0, UsageText().find("\n\n") + 2)), 0), 0u) << help.out;
    } else {
        EXPECT_EQ(help.out, UsageText());
    }
    EXPECT_EQ(help.err, "");
    const Outcome version = RunProgram(dir.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, Lines("valdrix " + std::string(ProgramVersion()) + "\n"));
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(test::NamesIn(dir.path()), std::vector<std::string>{"menu.def"});
    EXPECT_EQ(ReadBytes(dir / "menu.def"), "keep");
}

// Anything else is a command line for the editor, which needs a terminal:
// its message says there is none, and no usage text is printed.
TEST(UsageAndVersion, EveryOtherCommandLineIsTheEditors) {
    VX_SKIP_WITHOUT_BACKEND();
    struct Case {
        std::vector<std::string> arguments;
        std::string existing;  // a file of this name made first
    };
    const std::vector<Case> cases = {
        {{"--help"}, "--help"},
        {{"--version"}, "--version"},
        {{"--help", "menu.def"}, ""},
        {{"menu.def", "--version"}, ""},
        {{"--HELP"}, ""},
        {{"-h"}, ""},
        {{"--vers"}, ""},
        {{"--help "}, ""},
        {{"/NEW", "--help"}, ""},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        if (!c.existing.empty()) WriteBytes(dir / c.existing, "a file");
        const Outcome o = RunProgram(dir.path(), c.arguments);
        const std::string what = c.arguments[0] + (c.existing.empty() ? "" : " (a file of that name exists)");
        EXPECT_EQ(o.status, 1) << what;
        EXPECT_EQ(o.out, "") << what;
        EXPECT_NE(o.err.find("valdrix: no " + e2e::WindowName() + " to run on"), std::string::npos)
            << what << ": " << o.err;
        if (!c.existing.empty()) {
            EXPECT_EQ(ReadBytes(dir / c.existing), "a file") << what;
        }
    }
    // A directory of that name counts as well.
    ScratchDir dir;
    std::filesystem::create_directory(dir / "--version");
    EXPECT_EQ(RunProgram(dir.path(), {"--version"}).out, "");
}

TEST(UsageAndVersion, AFailedWriteIsReported) {
    VX_SKIP_ON_WINDOWS_CONSOLE("/dev/full, the device that is always full, is Linux's");
    ScratchDir dir;
    const Outcome o = RunProgram(dir.path(), {"--help"}, "/dev/full");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "valdrix: cannot write to standard output: No space left on device\n");
}

// The version has one source, the build's; the manual page names the same.
TEST(UsageAndVersion, TheManualPageNamesTheVersion) {
    EXPECT_TRUE(std::regex_match(std::string(ProgramVersion()), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")));
    std::ifstream page(std::string(VALDRIX_SOURCE_DIR) + "/doc/valdrix.1");
    std::string header;
    std::getline(page, header);
    EXPECT_NE(header.find("\"Valdrix " + std::string(ProgramVersion()) + "\""), std::string::npos) << header;
}

}  // namespace
}  // namespace vx
