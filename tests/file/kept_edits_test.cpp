#include "file/kept_edits.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "file/definition_file.h"
#include "file/kept_copy.h"
#include "file/posix_file_calls.h"
#include "support/child_run.h"
#include "support/session.h"
#include "support/temporary_places.h"
#include "valdrix_features.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using test::EntriesOf;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

using test::kNobody;
using test::kNoGroup;

constexpr KeyEvent kF1{0, 59};

const std::string kOriginal = test::DefinitionFileOf("Title");

std::string Edited(const std::string& definition_1 = "Edited") {
    std::string bytes = kOriginal;
    bytes.replace(bytes.find("Def 1"), 5, definition_1);
    return bytes;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What a shell command prints.
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        ::pclose(f);
    }
    return text;
}

// A run that loads `path`, types `text` into F1's definition and is then
// ended from outside by `signal_number`; returns the lines written to
// standard error.
std::vector<std::string> EditThenEnd(const std::string& path, const std::string& text, int signal_number) {
    ScriptedPlatform p;
    p.Key(kF1).Text(text).Char(13).OutsideEndSignal(signal_number);
    EXPECT_EQ(RunValdrix(p, path), 0);
    EXPECT_TRUE(p.console_restored);
    EXPECT_FALSE(p.stderr_before_restore);
    return p.stderr_lines;
}

class KeptEdits : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(path, kOriginal);
        ::setenv("HOME", home.path().c_str(), 1);
    }
    void TearDown() override {
        if (had_home) {
            ::setenv("HOME", old_home.c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    ScratchDir dir;
    ScratchDir home;
    const std::string path = dir / "menu.def";
    const bool had_home = std::getenv("HOME") != nullptr;
    const std::string old_home = had_home ? std::getenv("HOME") : "";
};

TEST_F(KeptEdits, AHangupKeepsTheEditsBesideTheFile) {
    EXPECT_EQ(EditThenEnd(path, "Edited", SIGHUP), std::vector<std::string>{KeptEditsNotice(path + ".save")});
    EXPECT_EQ(ReadBytes(path), kOriginal);
    EXPECT_EQ(ReadBytes(path + ".save"), Edited());
    EXPECT_TRUE(fs::is_empty(home.path()));
}

// Which ends keep edits, and which tables count as edited: an edit that
// typed the loaded value again changes nothing.
TEST_F(KeptEdits, OnlyAHangupOrATerminationOfARunWithEditsKeepsThem) {
    struct Case {
        int signal_number;
        std::string typed;
        bool kept;
    };
    const std::vector<Case> cases = {
        {SIGHUP, "Edited", true},  {SIGTERM, "Edited", true}, {SIGQUIT, "Edited", false},
        {SIGINT, "Edited", false}, {SIGHUP, "Def 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.signal_number) + " " + c.typed);
        const std::vector<std::string> said = EditThenEnd(path, c.typed, c.signal_number);
        EXPECT_EQ(fs::exists(path + ".save"), c.kept);
        EXPECT_EQ(said.size(), c.kept ? 1u : 0u);
        fs::remove(path + ".save");
        EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{"menu.def"});
    }
}

// A changed menu title alone is an edit: a failed save keeps it.
TEST_F(KeptEdits, AFailedSaveKeepsANewTitle) {
    ::chmod(path.c_str(), 0444);
    ScriptedPlatform p;
    p.stdout_is_console = false;
    p.Char(27).Text("New Title").Char(13);
    EXPECT_EQ(RunValdrix(p, path), 1);
    EXPECT_EQ(p.stdout_bytes.substr(0, 24), "\r\nPath/File access error");
    EXPECT_EQ(ReadBytes(path + ".save"), test::DefinitionFileOf("New Title"));
    // What failed, then where the edits went.
    EXPECT_EQ(p.stderr_lines, (std::vector<std::string>{"valdrix: " + path + ": Path/File access error (error 75)",
                                                        KeptEditsNotice(path + ".save")}));
    EXPECT_FALSE(p.stderr_before_restore);
}

// Names already taken, by files or by a link planted to catch the write,
// are passed over and left as they are.
TEST_F(KeptEdits, TakenNamesAreNeverWrittenThrough) {
    WriteBytes(path + ".save", "earlier");
    WriteBytes(dir / "target", "not to be written");
    fs::create_symlink(dir / "target", path + ".save.1");
    fs::create_symlink(dir / "nowhere", path + ".save.2");
    EXPECT_EQ(EditThenEnd(path, "Edited", SIGHUP), std::vector<std::string>{KeptEditsNotice(path + ".save.3")});
    EXPECT_EQ(ReadBytes(path + ".save"), "earlier");
    EXPECT_EQ(ReadBytes(dir / "target"), "not to be written");
    EXPECT_TRUE(fs::is_symlink(path + ".save.1"));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_EQ(ReadBytes(path + ".save.3"), Edited());
}

// A directory the user cannot write sends the edits to the home directory;
// with no home, to a private directory made for them in the temporary
// directory; with none of these, nothing is kept, and standard error says
// so. Run as nobody, for whom the permissions count.
TEST_F(KeptEdits, ElsewhereOrNowhere) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to become nobody";
    ::chmod(dir.path().c_str(), 0755);
    ::chown(path.c_str(), kNobody, kNoGroup);
    ::chown(home.path().c_str(), kNobody, kNoGroup);
    ScratchDir temporary;
    ::chmod(temporary.path().c_str(), 01777);
    enum class Place { Home, Temporary, Nowhere };
    for (const Place place : {Place::Home, Place::Temporary, Place::Nowhere}) {
        SCOPED_TRACE(static_cast<int>(place));
        const test::ChildResult run = test::RunInChild([&] {
            if (place == Place::Nowhere) {
                if (const std::string why = test::MakeTemporaryPlacesReadOnly({dir.path(), home.path()}); !why.empty()) {
                    return std::pair{3, why};
                }
                ::chmod(temporary.path().c_str(), 0755);
            }
            if (!test::BecomeNobody()) ::_exit(126);
            if (place != Place::Home) ::unsetenv("HOME");
            ::setenv("TMPDIR", temporary.path().c_str(), 1);
            std::string said;
            for (const std::string& line : EditThenEnd(path, "Edited", SIGHUP)) said += line;
            return std::pair{0, said};
        });
        ASSERT_TRUE(run.exited);
        if (run.status == 3) {
            std::cout << "not tried without temporary places: " << run.output << "\n";
            continue;
        }
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{"menu.def"});
        if (place == Place::Home) {
            EXPECT_EQ(run.output, KeptEditsNotice(home / "menu.def.save"));
            EXPECT_EQ(ReadBytes(home / "menu.def.save"), Edited());
            fs::remove(home / "menu.def.save");
        } else if (place == Place::Temporary) {
            // valdrix-XXXXXX, nobody's alone, holding the copy, nobody's alone.
            const std::set<std::string> made = EntriesOf(temporary.path());
            ASSERT_EQ(made.size(), 1u);
            const std::string private_dir = temporary / *made.begin();
            EXPECT_EQ(made.begin()->rfind("valdrix-", 0), 0u) << *made.begin();
            struct stat st {};
            ASSERT_EQ(::lstat(private_dir.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_uid, kNobody);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_EQ(EntriesOf(private_dir), std::set<std::string>{"menu.def.save"});
            EXPECT_EQ(run.output, KeptEditsNotice(private_dir + "/menu.def.save"));
            EXPECT_EQ(ReadBytes(private_dir + "/menu.def.save"), Edited());
            EXPECT_EQ(ModeOf(private_dir + "/menu.def.save"), 0600u);
            fs::remove_all(private_dir);
        } else {
            EXPECT_EQ(run.output, NothingKeptNotice(path));
            EXPECT_TRUE(fs::is_empty(temporary.path()));
        }
        EXPECT_TRUE(fs::is_empty(home.path()));
    }
}

// The keeping file is never readable by more than the file: its mode is
// the file's narrowed by the umask, and the group's bits go where the file's
// group cannot be given to it.
TEST_F(KeptEdits, NeverWiderThanTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to become nobody";
    ::chmod(dir.path().c_str(), 0777);
    struct Case {
        mode_t mode;
        gid_t group;
        mode_t kept;
    };
    const std::vector<Case> cases = {
        {0644, kNoGroup, 0644}, {0604, kNoGroup, 0604}, {0666, kNoGroup, 0644},
        {0660, 4242, 0600},     {0755, kNoGroup, 0644}, {0600, kNoGroup, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " group " + std::to_string(c.group));
        WriteBytes(path, kOriginal);
        ::chown(path.c_str(), kNobody, c.group);
        ::chmod(path.c_str(), c.mode);
        const test::ChildResult run = test::RunInChild([&] {
            if (!test::BecomeNobody()) ::_exit(126);
            ::umask(022);
            return std::pair{static_cast<int>(EditThenEnd(path, "Edited", SIGHUP).size()), std::string()};
        });
        ASSERT_TRUE(run.exited);
        ASSERT_EQ(run.status, 1);
        // Where the file's access list cannot be read, the keeping file is
        // the owner's alone.
        EXPECT_EQ(ModeOf(path + ".save"), VALDRIX_HAVE_LINUX_XATTR ? c.kept : (c.kept & 0700));
        fs::remove(path + ".save");
    }
}

// The rights of the keeping file are the file's when the edits are kept,
// not at the load: alice narrows her file during the session (chmod 600, or
// mallory's entry taken out of its access list), and after the hangup the
// copy grants no more than the file then does.
TEST_F(KeptEdits, RightsAsTheFileHasThemWhenTheEditsAreKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to become alice";
    constexpr uid_t kAlice = 4244;
    constexpr gid_t kShared = 4242;
    struct Case {
        const char* what;
        mode_t at_load;
        const char* acl_at_load;  // setfacl -m, or nullptr
        const char* narrowing;    // a command alice runs on the file
        mode_t kept;
        std::string kept_acl_has;  // an entry the copy's list must show
        std::string kept_acl_lacks;
    };
    const std::vector<Case> cases = {
        {"chmod 600", 0664, nullptr, "chmod 600", 0600, "", ""},
        {"chmod 640", 0664, nullptr, "chmod 640", 0640, "", ""},
        {"an entry removed", 0660, "u:4243:rw,u:4245:r", "setfacl -x u:4243", 0640, "user:4245:r", "user:4243"},
    };
    ::chown(dir.path().c_str(), kAlice, kShared);
    ::chmod(dir.path().c_str(), 0755);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, kOriginal);
        ::chown(path.c_str(), kAlice, kShared);
        ::chmod(path.c_str(), c.at_load);
        if (c.acl_at_load != nullptr) {
            ASSERT_EQ(std::system(("setfacl -m " + std::string(c.acl_at_load) + " '" + path + "'").c_str()), 0);
        }
        const std::string narrow = std::string(c.narrowing) + " '" + path + "'";
        const test::ChildResult run = test::RunInChild([&] {
            const gid_t groups[] = {kShared};
            if (::setgroups(1, groups) != 0 || ::setgid(kAlice) != 0 || ::setuid(kAlice) != 0) ::_exit(126);
            ::umask(022);
            ScriptedPlatform p;
            p.Key(kF1).Text("Edited").Char(13);
            bool done = false;
            p.at_each_key = [&] {
                if (!std::exchange(done, true) && std::system(narrow.c_str()) != 0) ::_exit(125);
            };
            p.OutsideEndSignal(SIGHUP);
            return std::pair{RunValdrix(p, path), p.stderr_lines.empty() ? "" : p.stderr_lines[0]};
        });
        ASSERT_TRUE(run.exited);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.output, KeptEditsNotice(path + ".save"));
        EXPECT_EQ(ReadBytes(path + ".save"), Edited());
        // Where the access list cannot be read, the copy is the owner's.
        EXPECT_EQ(ModeOf(path + ".save"), VALDRIX_HAVE_LINUX_XATTR ? c.kept : (c.kept & 0700));
        const std::string acl = Output("getfacl -cp '" + path + ".save' 2>/dev/null");
        if (!c.kept_acl_has.empty() && VALDRIX_HAVE_LINUX_XATTR) {
            EXPECT_NE(acl.find(c.kept_acl_has), std::string::npos) << acl;
        }
        if (!c.kept_acl_lacks.empty()) {
            EXPECT_EQ(acl.find(c.kept_acl_lacks), std::string::npos) << acl;
        }
        fs::remove(path + ".save");
        ::chmod(path.c_str(), 0644);
        ASSERT_EQ(std::system(("setfacl -b '" + path + "'").c_str()), 0);
    }
}

// A private directory swapped for a link (or another's directory) between
// its making and its use, as another user could in a temporary directory
// that everyone may write without the sticky bit: the copy is not written
// through it.
TEST(PrivateDirectory, SwappedAfterItIsMadeIsNotUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to make /var/tmp and /tmp read-only";
    ScratchDir temporary, elsewhere;
    ::chmod(temporary.path().c_str(), 0777);
    struct Swapping : PosixFileCalls {
        std::string temporary, elsewhere;
        bool by_link = true;
        int MakeDirectory(int dir_fd, const char* name, mode_t mode) override {
            const int made = PosixFileCalls::MakeDirectory(dir_fd, name, mode);
            if (made == 0) {
                const std::string path = temporary + "/" + name;
                std::filesystem::rename(path, path + ".moved");
                if (by_link) {
                    std::filesystem::create_directory_symlink(elsewhere, path);
                } else {
                    // mallory's own, as private as the one made: the
                    // superuser could write in it all the same.
                    ::mkdir(path.c_str(), 0700);
                    ::chown(path.c_str(), 4243, 4243);
                }
            }
            return made;
        }
    };
    for (const bool by_link : {true, false}) {
    SCOPED_TRACE(by_link ? "a link" : "mallory's directory");
    const test::ChildResult run = test::RunInChild([&] {
        if (const std::string why = test::MakeTemporaryPlacesReadOnly({temporary.path(), elsewhere.path()}); !why.empty()) {
            return std::pair{3, why};
        }
        ::unsetenv("HOME");
        ::setenv("TMPDIR", temporary.path().c_str(), 1);
        Swapping calls;
        calls.temporary = temporary.path();
        calls.elsewhere = elsewhere.path();
        calls.by_link = by_link;
        const KeptCopy copy = KeepCopy(calls, CopyPlace{}, OwnerOnlyLimits(), "the edits");
        return std::pair{copy.error, copy.why};
    });
    ASSERT_TRUE(run.exited);
    if (run.status == 3) GTEST_SKIP() << run.output;
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.output, "no place for a safety copy: $HOME and the temporary directories cannot be written");
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    // The directory made, moved aside, is left empty; the link is not the
    // user's to remove.
    for (const std::string& name : EntriesOf(temporary.path())) {
        if (fs::is_directory(fs::symlink_status(temporary / name))) {
            EXPECT_TRUE(fs::is_empty(temporary / name)) << name;
        }
    }
    for (const std::string& name : EntriesOf(temporary.path())) fs::remove_all(temporary / name);
    }
}

// The name of a copy: NAME.save and its numbers, the start of NAME alone
// where the whole would be longer than a name may be, never cut inside a
// character of several bytes.
TEST(CopyName, ShortenedToFitTheLongestName) {
    EXPECT_EQ(CopyName("menu.def", 0, 255), "menu.def.save");
    EXPECT_EQ(CopyName("menu.def", 12, 255), "menu.def.save.12");
    const std::string n250(250, 'm');
    EXPECT_EQ(CopyName(n250, 0, 255), n250 + ".save");
    EXPECT_EQ(CopyName(n250, 1, 255), std::string(248, 'm') + ".save.1");
    EXPECT_EQ(CopyName(std::string(255, 'm'), 99, 255), std::string(247, 'm') + ".save.99");
    // "é" is two bytes: the cut goes before it, not through it.
    const std::string accented = std::string(249, 'm') + "\xc3\xa9" + "z";
    EXPECT_EQ(CopyName(accented, 0, 255), std::string(249, 'm') + ".save");
    EXPECT_EQ(CopyName("menu.def", 0, 14), "menu.def.save");
    EXPECT_EQ(CopyName("menu.def", 0, 12), "menu.de.save");
}

}  // namespace
}  // namespace vx
