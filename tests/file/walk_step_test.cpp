// One step of a walk through the system's own file calls, in whichever
// way the build makes it (a path descriptor, or a directory opened and a
// stand-in for anything else): what lies at the name is shown as it is, a
// link is never followed, nothing is opened that could wait or act (a
// FIFO), and a descriptor's number given to another file since shows that
// file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vx
