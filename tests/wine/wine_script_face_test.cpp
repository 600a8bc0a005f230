// The script face of valdrix.exe under Wine, as a shell script runs it
// with no console: its standard output a pipe, its changes on standard
// input, the file written as 41 CR LF lines through the Windows save. What
// it prints is what the script face's own code prints for the same file on
// any system.
//
// VALDRIX_WINDOWS_BINARY names valdrix.exe; without it, or without wine,
// the tests are skipped. WINEPREFIX is the Wine prefix to use (made on
// first use when missing).
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "file/definition_file.h"
#include "script/json_form.h"
#include "script/menu_print.h"
#include "support/child_program.h"
#include "support/session.h"
#include "support/wine.h"

namespace vx {
namespace {

using test::HaveWine;
using test::PrepareWinePrefix;
using test::ReadBytes;
using test::ScratchDir;
using test::TableOf;
using test::WriteBytes;

const std::string kSample = std::string(VALDRIX_SOURCE_DIR) + "/examples/SELVADON.DEF";

using Shell = test::ShellOutcome;

// `script` run by sh in `dir`, `windows` the Windows program under Wine.
// Wine's own line ends on standard error are taken away.
Shell RunShell(const std::string& dir, const std::string& script) {
    test::ChildProgram p = test::ShellScript(dir, "windows() { wine \"$EXE\" \"$@\"; }; " + script);
    p.set_environment = {{"EXE", std::getenv("VALDRIX_WINDOWS_BINARY")},
                         {"LANG", "C.UTF-8"}, {"WINEDEBUG", "-all"}};
    p.unset_environment = {"TERM", "DISPLAY"};
    Shell shell = test::RunShellScript(p);
    std::erase(shell.err, '\r');
    return shell;
}

class WineScriptFace : public testing::Test {
protected:
    void SetUp() override {
        const char* exe = std::getenv("VALDRIX_WINDOWS_BINARY");
        if (exe == nullptr || !std::filesystem::exists(exe)) GTEST_SKIP() << "VALDRIX_WINDOWS_BINARY names no valdrix.exe";
        if (!HaveWine()) GTEST_SKIP() << "wine is not installed";
        PrepareWinePrefix();
    }
    ScratchDir dir;
};

TEST_F(WineScriptFace, SetWritesFortyOneCrLfLinesInCodePage437) {
    std::filesystem::copy_file(kSample, dir / "MENU.DEF");
    const Shell run = RunShell(dir.path(), "windows --set 'title=Node 2' --set 'F3.definition=Caf\xC3\xA9 \xE2\x95\x90' "
                                           "--set 'alt-f2.command=USEREDIT.EXE /N' MENU.DEF");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    std::string expected = ReadBytes(kSample);
    const auto replace = [&](const std::string& from, const std::string& to) {
        expected.replace(expected.find(from), from.size(), to);
    };
    replace("Selvadon BBS Main Menu\r\n", "Node 2\r\n");
    replace("File Library\r\n", "Caf\x82 \xCD\r\n");
    replace("USEREDIT.EXE\r\n", "USEREDIT.EXE /N\r\n");
    EXPECT_TRUE(ReadBytes(dir / "MENU.DEF") == expected);
}

TEST_F(WineScriptFace, PrintsWhatTheScriptFacePrintsEverywhere) {
    std::string bytes = test::DefinitionFileOf("Caf\x82 \xCD\xCD");
    bytes.replace(bytes.find("CMD 3"), 5, "\x1b[1mBOLD");
    WriteBytes(dir / "menu.def", bytes);
    const SlotTable t = TableOf(bytes);
    const Shell printed = RunShell(dir.path(), "windows --print menu.def");
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.err, "");
    EXPECT_EQ(printed.out, PrintedMenu(t, true));
    const Shell json = RunShell(dir.path(), "windows --print --json menu.def");
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.out, MenuJson(t));
}

TEST_F(WineScriptFace, TheJsonFormThroughApplyAndTheFailures) {
    WriteBytes(dir / "new.def", DefinitionBytes(NewFileTemplate()));
    const std::string sample = ReadBytes(kSample);
    WriteBytes(dir / "sample.json", MenuJson(TableOf(sample)));
    const Shell applied = RunShell(dir.path(), "cat sample.json | windows --apply new.def");
    EXPECT_EQ(applied.status, 0);
    EXPECT_EQ(applied.err, "");
    EXPECT_TRUE(ReadBytes(dir / "new.def") == ReadBytes(kSample));

    const std::string before = ReadBytes(dir / "new.def");
    const Shell refused = RunShell(dir.path(), "windows --set 'F1.command=a\"b,c' new.def");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "valdrix: new.def: F1.command: with a comma it must be typed after a double quote, but it "
                           "holds a double quote, and that would end it\n");
    EXPECT_TRUE(ReadBytes(dir / "new.def") == before);

    WriteBytes(dir / "short.def", "Title\r\n");
    const Shell check = RunShell(dir.path(), "windows --check new.def short.def");
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, "short.def: line 2: Input past end of file (error 62); a definition file has 41 lines, each "
                         "ended by CR LF\n");
    const Shell usage = RunShell(dir.path(), "windows --print");
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err.substr(0, usage.err.find('\n')), "valdrix: no FILE named");
}

}  // namespace
}  // namespace vx
