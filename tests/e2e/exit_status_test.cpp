// How each ending of a run reaches the shell, as a script or a user at a
// shell prompt meets it: the built program in a tmux pane, its standard
// error caught in a file, its exit status as the shell saw it.
#include <signal.h>

#include <algorithm>
#include <functional>

#include "e2e/e2e_session.h"
#include "e2e/page_steps.h"
#include "file/definition_file.h"

namespace vx::e2e {
namespace {

using test::DefinitionFileOf;
using test::ScratchDir;
using test::WriteBytes;

struct Ending {
    const char* what;
    std::string arguments;              // after the program's name, before "2> err.txt"
    std::function<bool(E2eSession&)> act;  // false: the run did not get where it should
    int status;
    std::string stderr_text;
};

void Signal(E2eSession& t, int signal_number) {
    const pid_t pid = t.ProgramPid();
    if (pid > 0) ::kill(pid, signal_number);
}

TEST(ExitStatus, EveryEndingAsTheShellSeesIt) {
    VX_SKIP_WITHOUT_BACKEND();
    const std::string missing_line = "valdrix: missing.def: File not found (error 53); /NEW creates a new file\n";
    const std::string usage_line = "valdrix: usage: valdrix [/NEW] FILE (valdrix --help for more)\n";
    std::vector<Ending> endings = {
        {"the save", "menu.def",
         [](E2eSession& t) {
             if (!WaitForPage(t)) return false;
             t.Keys({"Escape"});
             if (!t.WaitForRow(3, "Enter A Menu Title:")) return false;
             t.Keys({"Enter"});
             return true;
         },
         0, ""},
        {"a break in a field", "menu.def", [](E2eSession& t) { return WaitForPage(t) && BreakAnEdit(t); },
         0, ""},
        {"a break at the menu title", "menu.def",
         [](E2eSession& t) {
             if (!WaitForPage(t)) return false;
             t.Keys({"Escape"});
             if (!t.WaitForRow(3, "Enter A Menu Title:")) return false;
             t.Keys({"C-c"});
             if (!t.WaitForText("Hit any key to return to system")) return false;
             t.Keys({"Enter"});
             return true;
         },
         0, ""},
        {"SIGHUP without edits", "menu.def",
         [](E2eSession& t) {
             if (!WaitForPage(t)) return false;
             Signal(t, SIGHUP);
             return true;
         },
         0, ""},
        {"SIGTERM after an edit", "menu.def",
         [](E2eSession& t) {
             if (!WaitForPage(t)) return false;
             t.Keys({"F3"});
             t.Type("changed");
             t.Keys({"Enter"});
             if (!t.WaitForRow(7, "changed")) return false;
             Signal(t, SIGTERM);
             return true;
         },
         0, "valdrix: the edits not saved are kept in menu.def.save\n"},
        {"the command line error screen", "",
         [](E2eSession& t) { return t.WaitForText("SELVADON.DEF Is A Sample Definition File"); }, 2, usage_line},
        {"a fatal report, after its key", "missing.def",
         [](E2eSession& t) {
             if (!t.WaitForRow(4, "Hit any key to return to system")) return false;
             t.Keys({"Space"});
             return true;
         },
         1, missing_line},
        {"a fatal report with standard output redirected", "missing.def > report.txt",
         [](E2eSession&) { return true; }, 1, missing_line},
        {"a fatal report cut short by SIGHUP", "missing.def",
         [](E2eSession& t) {
             if (!t.WaitForRow(4, "Hit any key to return to system")) return false;
             Signal(t, SIGHUP);
             return true;
         },
         1, missing_line},
        {"a name with control bytes", "$'bad\\x1b[2Jname.def'",
         [](E2eSession& t) {
             if (!t.WaitForRow(4, "Hit any key to return to system")) return false;
             t.Keys({"Space"});
             return true;
         },
         1, "valdrix: bad\\x1b[2Jname.def: File not found (error 53); /NEW creates a new file\n"},
    };
    // What a newcomer types for help, or a name too short to be one: the
    // command line error screen, and the usage line below the shell's
    // prompt.
    for (const char* arguments : {"'/?'", "-h", "-v", "/h"}) {
        endings.push_back({arguments, arguments,
                           [](E2eSession& t) { return t.WaitForText("SELVADON.DEF Is A Sample Definition File"); }, 2,
                           usage_line});
    }
    // Signals are POSIX: in the Windows console those endings are not
    // reached this way.
    const std::vector<std::string> posix_only = {"SIGHUP without edits", "SIGTERM after an edit",
                                                 "a fatal report cut short by SIGHUP"};
    for (const Ending& e : endings) {
        if (OnWindowsConsole() && std::find(posix_only.begin(), posix_only.end(), e.what) != posix_only.end()) continue;
        SCOPED_TRACE(e.what);
        ScratchDir dir;
        WriteBytes(dir / "menu.def", DefinitionFileOf("My Menu"));
        E2eSession t(dir, e.arguments + " 2> err.txt");
        ASSERT_TRUE(e.act(t)) << t.Screen();
        ASSERT_TRUE(t.WaitForExit(e.status)) << t.Screen();
        std::string expected = e.stderr_text;
        // Windows refuses a name that holds control characters.
        if (OnWindowsConsole() && std::string(e.what) == "a name with control bytes") {
            expected = "valdrix: bad\\x1b[2Jname.def: Bad file name (error 64)\n";
        }
        EXPECT_EQ(t.File("err.txt"), t.Lines(expected));
        EXPECT_EQ(t.ModesAfter(), t.ModesBefore());
    }
}

// /NEW over an existing menu, the example the command line error screen
// gives: the template is written at once, what the file held goes to
// NAME.save first, and after a break (the user's way out without saving)
// standard error says where it is.
TEST(ExitStatus, NewOverAnExistingMenuKeepsItAndSaysWhere) {
    VX_SKIP_WITHOUT_BACKEND();
    ScratchDir dir;
    const std::string menu = DefinitionFileOf("My Menu");
    WriteBytes(dir / "SELVADON.DEF", menu);
    E2eSession t(dir, "/NEW SELVADON.DEF 2> err.txt");
    ASSERT_TRUE(WaitForPage(t, "")) << t.Screen();
    EXPECT_TRUE(t.WaitForText("Not Defined")) << t.Screen();
    ASSERT_TRUE(BreakAnEdit(t));
    ASSERT_TRUE(t.WaitForExit(0)) << t.Screen();
    EXPECT_EQ(t.File("SELVADON.DEF"), DefinitionBytes(NewFileTemplate()));
    EXPECT_EQ(t.File("SELVADON.DEF.save"), menu);
    EXPECT_EQ(t.File("err.txt"), t.Lines("valdrix: what SELVADON.DEF held before /NEW is kept in SELVADON.DEF.save\n"));
    EXPECT_EQ(t.ModesAfter(), t.ModesBefore());
}

}  // namespace
}  // namespace vx::e2e
