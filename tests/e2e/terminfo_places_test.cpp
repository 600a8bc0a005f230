// The built program on terminal descriptions that could stall it or that
// come from places another user can change.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "e2e/e2e_session.h"

namespace vx::e2e {
namespace {

using test::DefinitionFileOf;
using test::ScratchDir;
using test::WriteBytes;

// tmux's own description, with hours of padding on every cursor address
// and on clearing the screen, and no pad character: tputs would sleep that
// long on each, before the first screen and deaf to signals.
constexpr const char* kSlowEntry =
    "vx-slow|tmux whose addresses ask for hours of padding,\n"
    "\tnpc, clear=\\E[H\\E[J$<9999999/>, cup=\\E[%i%p1%d;%p2%dH$<9999999/>,\n"
    "\tuse=tmux-256color,\n";

class TerminfoPlaces : public testing::Test {
protected:
    void SetUp() override {
        VX_SKIP_ON_WINDOWS_CONSOLE("terminfo is the terminal's");
        VX_SKIP_WITHOUT_BACKEND();
        WriteBytes(dir / "menu.def", DefinitionFileOf("My Menu"));
        WriteBytes(dir / "entries.src", kSlowEntry);
        ASSERT_EQ(std::system(("tic -x -o '" + (dir / "terminfo") + "' '" + (dir / "entries.src") + "' >/dev/null 2>&1").c_str()), 0);
    }
    ScratchDir dir;
};

TEST_F(TerminfoPlaces, HoursOfPaddingDoNotStallTheFirstScreen) {
    TmuxOptions options;
    options.term = "vx-slow";
    options.environment = "TERMINFO='" + (dir / "terminfo") + "'";
    E2eSession t(dir, "menu.def", options);
    ASSERT_TRUE(t.WaitForRow(23, "SHIFT F1 For Help")) << t.Screen();
    EXPECT_EQ(t.Row(1), kTitleRow);
    t.Keys({"Escape"});
    ASSERT_TRUE(t.WaitForRow(3, "Enter A Menu Title:")) << t.Screen();
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForExit()) << t.Screen();
}

// A description directory anyone can write is not read: the type is then
// not known, as if the entry were not there.
TEST_F(TerminfoPlaces, AnEntryOthersCanWriteIsNotRead) {
    ASSERT_EQ(::chmod((dir / "terminfo").c_str(), 0777), 0);
    TmuxOptions options;
    options.term = "vx-slow";
    options.environment = "TERMINFO='" + (dir / "terminfo") + "'";
    E2eSession t(dir, "menu.def 2> err.txt", options);
    ASSERT_TRUE(t.WaitForExit(1)) << t.Screen();
    EXPECT_EQ(t.File("err.txt"),
              "valdrix: the terminal type \"vx-slow\" is not known here (no terminfo entry; set TERM)\n");
    EXPECT_EQ(t.File("menu.def"), DefinitionFileOf("My Menu"));
}

// A description directory its owner keeps to itself is still not read
// down an entry's subdirectory or an entry file another can change: the
// group's write on the subdirectory, and for root another user's
// subdirectory or entry (its strings would be sent to root's terminal).
TEST_F(TerminfoPlaces, AnEntryBelowWhatOthersCanChangeIsNotRead) {
    constexpr uid_t kAnotherUser = 54321;
    struct Case {
        const char* name;
        const char* path;  // below the description directory
        mode_t mode;
        bool another_owner;
    };
    const Case cases[] = {
        {"the subdirectory group-writable", "v", 0775, false},
        {"the entry writable by all", "v/vx-slow", 0646, false},
        {"the subdirectory another user's", "v", 0755, true},
        {"the entry another user's", "v/vx-slow", 0644, true},
    };
    const std::string terminfo = dir / "terminfo";
    ASSERT_EQ(::chmod(terminfo.c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.another_owner && ::geteuid() != 0) continue;
        const std::string path = terminfo + "/" + c.path;
        struct stat was {};
        ASSERT_EQ(::lstat(path.c_str(), &was), 0) << path;
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        if (c.another_owner) {
            ASSERT_EQ(::lchown(path.c_str(), kAnotherUser, static_cast<gid_t>(-1)), 0);
        }
        TmuxOptions options;
        options.term = "vx-slow";
        options.environment = "TERMINFO='" + terminfo + "'";
        {
            E2eSession t(dir, "menu.def 2> err.txt", options);
            ASSERT_TRUE(t.WaitForExit(1)) << t.Screen();
            EXPECT_EQ(t.File("err.txt"),
                      "valdrix: the terminal type \"vx-slow\" is not known here (no terminfo entry; set TERM)\n");
            EXPECT_EQ(t.File("menu.def"), DefinitionFileOf("My Menu"));
        }
        ASSERT_EQ(::chmod(path.c_str(), was.st_mode & 07777), 0);
        ASSERT_EQ(::lchown(path.c_str(), was.st_uid, static_cast<gid_t>(-1)), 0);
    }
}

}  // namespace
}  // namespace vx
