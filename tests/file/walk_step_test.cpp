// One step of a walk through the system's own file calls, in whichever
// way the build makes it (a path descriptor, or a directory opened and a
// stand-in for anything else): what lies at the name is shown as it is, a
// link is never followed, nothing is opened that could wait or act (a
// FIFO), and a descriptor's number given to another file since shows that
// file. Then the walk itself: the rule for the links it meets, and the
// directory's path it gives back for names with "..".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file/path_walk.h"
#include "file/posix_file_calls.h"
#include "file/unique_fd.h"
#include "support/session.h"

namespace vx {
namespace {

using test::ScratchDir;
using test::WriteBytes;

class WalkStep : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(dir / "file", "bytes");
        ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
        WriteBytes(dir / "sub/inner", "inner");
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
        ASSERT_EQ(::symlink("sub", (dir / "to-sub").c_str()), 0);
        ASSERT_EQ(::symlink("nowhere/at/all", (dir / "dangling").c_str()), 0);
        dir_fd.reset(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(dir_fd.is_open());
    }

    ScratchDir dir;
    UniqueFd dir_fd;
    PosixFileCalls calls;
};

TEST_F(WalkStep, ShowsWhatLiesAtTheNameAndFollowsNoLink) {
    struct Case {
        const char* name;
        mode_t type;
        std::string link_text;  // for a link
    };
    const std::vector<Case> cases = {
        {"file", S_IFREG, ""}, {"sub", S_IFDIR, ""},          {"fifo", S_IFIFO, ""},
        {"to-sub", S_IFLNK, "sub"}, {"dangling", S_IFLNK, "nowhere/at/all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct stat there {};
        ASSERT_EQ(::fstatat(dir_fd.get(), c.name, &there, AT_SYMLINK_NOFOLLOW), 0);
        const UniqueFd step(calls.OpenStep(dir_fd.get(), c.name));
        ASSERT_TRUE(step.is_open()) << std::strerror(errno);
        struct stat seen {};
        ASSERT_EQ(calls.Stat(step.get(), &seen), 0);
        EXPECT_EQ(seen.st_mode & S_IFMT, c.type);
        EXPECT_EQ(seen.st_ino, there.st_ino);
        EXPECT_EQ(seen.st_dev, there.st_dev);
        if (c.type == S_IFLNK) {
            char text[4096];
            const ssize_t size = calls.ReadLink(step.get(), text, sizeof text);
            ASSERT_GE(size, 0);
            EXPECT_EQ(std::string(text, static_cast<std::size_t>(size)), c.link_text);
        }
    }
    // A directory's step is one to walk on from.
    const UniqueFd sub(calls.OpenStep(dir_fd.get(), "sub"));
    struct stat inner {};
    EXPECT_EQ(calls.StatAt(sub.get(), "inner", &inner, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_TRUE(S_ISREG(inner.st_mode));
    // Nothing at the name: ENOENT, as the walk needs to make a new file.
    errno = 0;
    EXPECT_LT(calls.OpenStep(dir_fd.get(), "absent"), 0);
    EXPECT_EQ(errno, ENOENT);
}

// A step's descriptor closed, and its number given to another file: the
// calls show that file, never what the step saw.
TEST_F(WalkStep, NumberReusedShowsTheFileItIsNow) {
    for (const char* name : {"to-sub", "fifo", "file"}) {
        SCOPED_TRACE(name);
        const int number = calls.OpenStep(dir_fd.get(), name);
        ASSERT_GE(number, 0);
        ::close(number);
        const int other = ::open((dir / "sub/inner").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        if (other != number) {
            ASSERT_EQ(::dup2(other, number), number);
            ::close(other);
        }
        struct stat seen {}, real {};
        ASSERT_EQ(calls.Stat(number, &seen), 0);
        ASSERT_EQ(::fstat(number, &real), 0);
        EXPECT_EQ(seen.st_ino, real.st_ino);
        EXPECT_TRUE(S_ISREG(seen.st_mode));
        char text[16];
        EXPECT_LT(calls.ReadLink(number, text, sizeof text), 0);
        ::close(number);
    }
}

// Who may follow a link, by its directory and its owner: the superuser
// (0), the user following it (1000), another user (2000) who may own the
// directory or the link.
TEST(LinkRule, FollowsOnlyWhatNoOtherUserCouldHavePutThere) {
    constexpr uid_t kRoot = 0, kMe = 1000, kOther = 2000;
    struct Case {
        mode_t dir_mode;
        uid_t dir_owner;
        uid_t link_owner;
        uid_t follower;
        bool followed;
    };
    const std::vector<Case> cases = {
        // Directories no one but the follower (or the superuser) can write:
        // every link is followed.
        {0755, kRoot, kOther, kMe, true},
        {0755, kMe, kOther, kMe, true},
        {0700, kRoot, kOther, kRoot, true},
        {0555, kRoot, kOther, kMe, true},
        // The group or everyone may write, or another user owns it: only the
        // follower's own links and the superuser's.
        {02775, kRoot, kOther, kRoot, false},
        {02775, kRoot, kOther, kMe, false},
        {03775, kRoot, kOther, kRoot, false},
        {01770, kRoot, kOther, kRoot, false},
        {00777, kRoot, kOther, kRoot, false},
        {00775, kMe, kOther, kMe, false},
        {00755, kOther, kOther, kRoot, false},
        {00755, kOther, kOther, kMe, false},
        {02775, kRoot, kMe, kMe, true},
        {02775, kRoot, kRoot, kMe, true},
        {00777, kOther, kRoot, kRoot, true},
        {00755, kOther, kMe, kMe, true},
        // Sticky directories everyone may write: the kernel's rule as well
        // (the follower's own, or the directory owner's).
        {01777, kRoot, kOther, kMe, false},
        {01777, kRoot, kRoot, kMe, true},
        {01777, kRoot, kMe, kMe, true},
        {01777, kOther, kOther, kRoot, false},
        {01777, kOther, kOther, kMe, false},
        {01777, kOther, kRoot, kMe, false},
        {01777, kOther, kMe, kMe, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("directory " + std::to_string(c.dir_mode) + " of " + std::to_string(c.dir_owner) + ", link of " +
                     std::to_string(c.link_owner) + ", followed by " + std::to_string(c.follower));
        struct stat link {}, dir {};
        link.st_mode = S_IFLNK | 0777;
        link.st_uid = c.link_owner;
        dir.st_mode = S_IFDIR | c.dir_mode;
        dir.st_uid = c.dir_owner;
        EXPECT_EQ(LinkMayBeFollowed(link, dir, c.follower), c.followed);
    }
}

// The directory a name leads to, as a path from the working directory:
// each ".." takes back the component before it, or goes one further up;
// a link's text is walked where the link lies.
TEST(WalkedPath, DotDotTakesBackTheComponentBeforeIt) {
    ScratchDir dir;
    for (const char* sub : {"a", "a/b", "a/b/c", "a/b/c/sub", "a/b/x", "a/b/c/x", "a/b/c/x/y"}) {
        ASSERT_EQ(::mkdir((dir / sub).c_str(), 0755), 0);
    }
    for (const char* file : {"menu.def", "a/menu.def", "a/b/menu.def", "a/b/c/x/menu.def"}) WriteBytes(dir / file, "menu");
    ASSERT_EQ(::symlink("../..", (dir / "a/b/c/up").c_str()), 0);
    ASSERT_EQ(::symlink("x/y", (dir / "a/b/c/deep").c_str()), 0);
    struct Case {
        const char* path;
        const char* dir_path;
    };
    const std::vector<Case> cases = {
        {"../../menu.def", "../.."},
        {"../../../menu.def", "../../.."},
        {"../x/../../menu.def", "../.."},
        {"sub/../../menu.def", ".."},
        {"sub/../sub/../../../menu.def", "../.."},
        {"x/y/../menu.def", "x"},
        {"up/menu.def", "../.."},
        {"deep/../menu.def", "x"},
        {"deep/../../../../menu.def", "../.."},
        {"./x/./y/.././menu.def", "x"},
    };
    const std::string cwd = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir((dir / "a/b/c").c_str()), 0);
    PosixFileCalls calls;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const WalkedName walked = WalkName(calls, c.path);
        EXPECT_EQ(walked.error, 0);
        EXPECT_EQ(walked.dir_path, c.dir_path);
        EXPECT_EQ(walked.name, "menu.def");
        EXPECT_TRUE(walked.exists);
    }
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

}  // namespace
}  // namespace vx
