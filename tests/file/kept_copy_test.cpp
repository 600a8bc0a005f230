// A copy kept beside a file on a volume that keeps no modes and makes no
// links, as a FAT volume mounted through FUSE (fusefat) answers the calls:
// named by a claim renamed over, kept beside the file only where what the
// volume shows of it grants no more than the file does. The volume is a
// scratch directory whose calls are answered that way (elsewhere, $HOME
// among them, the system's own), recorded on the way.
#include "file/kept_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/recording_file_calls.h"
#include "support/session.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

// The calls as fusefat answers them in the directory `volume`: no unnamed
// files (EOPNOTSUPP), no rename that refuses to replace (EINVAL), no hard
// links (EPERM), no owners or modes (ENOSYS), and every file shown with
// the mount's mode (and owner, when told). A no-replace rename there is
// recorded as "rename-no-replace".
class FatVolumeCalls : public test::RecordingFileCalls {
public:
    explicit FatVolumeCalls(const std::string& volume) {
        struct stat st {};
        if (::stat(volume.c_str(), &st) == 0) volume_ = {st.st_dev, st.st_ino};
        for (const auto& entry : fs::directory_iterator(volume)) {
            if (::stat(entry.path().c_str(), &st) == 0) files_.insert(st.st_ino);
        }
    }

    mode_t shown_mode = 0755;  // umask=022
    uid_t shown_owner = static_cast<uid_t>(-1);  // -1: the file's own
    // A change of mode taken (as NTFS through FUSE takes it), though the
    // mount's mode is what shows all the same.
    bool modes_taken = false;
    // A name another program makes (holding "theirs") just before the copy
    // is given it.
    std::string taken_meanwhile;

    int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
        if (!OnVolume(dir_fd)) return RecordingFileCalls::OpenAt(dir_fd, name, flags, mode);
        if ((flags & O_EXCL) != 0 && name == taken_meanwhile) {
            const int theirs = ::openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (theirs >= 0) {
                [[maybe_unused]] const ssize_t written = ::write(theirs, "theirs", 6);
                ::close(theirs);
            }
            taken_meanwhile.clear();
        }
        const int fd = RecordingFileCalls::OpenAt(dir_fd, name, flags, mode);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) files_.insert(st.st_ino);
        return fd;
    }
    int OpenUnnamed(int dir_fd, mode_t mode) override {
        if (!OnVolume(dir_fd)) return RecordingFileCalls::OpenUnnamed(dir_fd, mode);
        errno = EOPNOTSUPP;
        return -1;
    }
    int Stat(int fd, struct stat* st) override {
        const int got = RecordingFileCalls::Stat(fd, st);
        if (got == 0) Show(*st);
        return got;
    }
    int StatAt(int dir_fd, const char* name, struct stat* st, int flags) override {
        const int got = RecordingFileCalls::StatAt(dir_fd, name, st, flags);
        if (got == 0) Show(*st);
        return got;
    }
    int RenameAt(int from_dir, const char* from, int to_dir, const char* to, bool no_replace) override {
        if (!OnVolume(from_dir)) return RecordingFileCalls::RenameAt(from_dir, from, to_dir, to, no_replace);
        if (!no_replace) {
            const ino_t replaced = InodeAt(to_dir, to);
            const int done = RecordingFileCalls::RenameAt(from_dir, from, to_dir, to, false);
            if (done == 0) files_.erase(replaced);
            return done;
        }
        Note("rename-no-replace " + Shown(from) + " " + Shown(to));
        errno = EINVAL;
        return -1;
    }
    int UnlinkAt(int dir_fd, const char* name, int flags) override {
        if (!OnVolume(dir_fd)) return RecordingFileCalls::UnlinkAt(dir_fd, name, flags);
        const ino_t removed = InodeAt(dir_fd, name);
        const int done = RecordingFileCalls::UnlinkAt(dir_fd, name, flags);
        if (done == 0) files_.erase(removed);
        return done;
    }
    int LinkAt(int from_dir, const char* from, int to_dir, const char* to) override {
        if (!OnVolume(from_dir)) return RecordingFileCalls::LinkAt(from_dir, from, to_dir, to);
        Note("link " + Shown(from) + " " + Shown(to));
        errno = EPERM;
        return -1;
    }
    int ChangeOwner(int fd, uid_t owner, gid_t group) override {
        if (!IsVolumeFile(fd)) return RecordingFileCalls::ChangeOwner(fd, owner, group);
        Note("chown " + Tag(fd));
        errno = ENOSYS;
        return -1;
    }
    int ChangeMode(int fd, mode_t mode) override {
        if (!IsVolumeFile(fd) || modes_taken) return RecordingFileCalls::ChangeMode(fd, mode);
        Note("chmod " + Tag(fd));
        errno = ENOSYS;
        return -1;
    }

private:
    // (An inode number the volume no longer uses may be given to a file
    // made elsewhere.)
    static ino_t InodeAt(int dir_fd, const char* name) {
        struct stat st {};
        return ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_ino : 0;
    }
    bool OnVolume(int dir_fd) const {
        struct stat st {};
        return ::fstat(dir_fd, &st) == 0 && st.st_dev == volume_.first && st.st_ino == volume_.second;
    }
    bool IsVolumeFile(int fd) const {
        struct stat st {};
        return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && files_.count(st.st_ino) != 0;
    }
    void Show(struct stat& st) const {
        if (!S_ISREG(st.st_mode) || files_.count(st.st_ino) == 0) return;
        st.st_mode = S_IFREG | shown_mode;
        if (shown_owner != static_cast<uid_t>(-1)) st.st_uid = shown_owner;
    }

    std::pair<dev_t, ino_t> volume_{};
    std::set<ino_t> files_;
};

std::map<std::string, std::string> Contents(const std::string& dir) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        found[entry.path().filename().string()] = ReadBytes(entry.path().string());
    }
    return found;
}

const std::string kMenu = "the menu's bytes";
const std::string kCopy = "the edits kept";

class CopyOnFatVolume : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(volume / "menu.def", kMenu);
        dir_fd = ::open(volume.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir_fd, 0);
        ::setenv("HOME", home.path().c_str(), 1);
    }
    void TearDown() override {
        if (dir_fd >= 0) ::close(dir_fd);
        if (had_home) {
            ::setenv("HOME", old_home.c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    // What the file grants, as the volume shows it (with no access list).
    CopyLimits FileLimits(FatVolumeCalls& calls) {
        struct stat st {};
        EXPECT_EQ(calls.StatAt(dir_fd, "menu.def", &st, AT_SYMLINK_NOFOLLOW), 0);
        return CopyLimits{st.st_gid, static_cast<mode_t>(st.st_mode & 07777), "", st.st_uid};
    }
    KeptCopy Keep(FatVolumeCalls& calls, const CopyLimits& limits) {
        calls.record.clear();
        return KeepCopy(calls, CopyPlace{dir_fd, "", "menu.def", -1}, limits, kCopy);
    }

    ScratchDir volume;
    ScratchDir home;
    int dir_fd = -1;
    const bool had_home = std::getenv("HOME") != nullptr;
    const std::string old_home = had_home ? std::getenv("HOME") : "";
};

// Whole and synced under its hidden name, its mode and group refused, then
// the name claimed with an empty file of its own and the copy renamed over
// that claim; nothing else left.
TEST_F(CopyOnFatVolume, NamedByAClaimRenamedOver) {
    FatVolumeCalls calls(volume.path());
    const KeptCopy copy = Keep(calls, FileLimits(calls));
    ASSERT_EQ(copy.error, 0) << copy.why << "\n" << calls.Shown();
    EXPECT_EQ(copy.shown, "menu.def.save");
    EXPECT_TRUE(copy.durable);
    EXPECT_TRUE(calls.Made({"open hidden", "write hidden", "sync hidden", "chown hidden", "chmod hidden",
                            "rename-no-replace hidden menu.def.save", "link hidden menu.def.save",
                            "open menu.def.save", "rename hidden menu.def.save", "open dir", "sync dir"}))
        << calls.Shown();
    EXPECT_EQ(Contents(volume.path()), (std::map<std::string, std::string>{{"menu.def", kMenu},
                                                                          {"menu.def.save", kCopy}}));
    EXPECT_TRUE(fs::is_empty(home.path()));
}

// A name taken before the claim (by another program meanwhile, or long
// since) is left as it is: the claim is refused and the next numbered name
// claimed.
TEST_F(CopyOnFatVolume, NameTakenMeanwhileIsLeftAndTheNextClaimed) {
    FatVolumeCalls calls(volume.path());
    calls.taken_meanwhile = "menu.def.save";
    const KeptCopy copy = Keep(calls, FileLimits(calls));
    ASSERT_EQ(copy.error, 0) << copy.why << "\n" << calls.Shown();
    EXPECT_EQ(copy.shown, "menu.def.save.1");
    EXPECT_TRUE(calls.Made({"rename-no-replace hidden menu.def.save", "link hidden menu.def.save",
                            "rename-no-replace hidden menu.def.save.1", "link hidden menu.def.save.1",
                            "open menu.def.save.1", "rename hidden menu.def.save.1"}))
        << calls.Shown();
    EXPECT_FALSE(calls.Has("rename hidden menu.def.save")) << calls.Shown();
    EXPECT_EQ(Contents(volume.path()),
              (std::map<std::string, std::string>{
                  {"menu.def", kMenu}, {"menu.def.save", "theirs"}, {"menu.def.save.1", kCopy}}));
}

// The rename over the claim failing: the claim and the hidden file go, and
// the copy is kept in $HOME.
TEST_F(CopyOnFatVolume, ClaimGoesWhenTheRenameFails) {
    FatVolumeCalls calls(volume.path());
    calls.faults = {{"rename hidden menu.def.save", EIO, 1}};
    const KeptCopy copy = Keep(calls, FileLimits(calls));
    ASSERT_EQ(copy.error, 0) << copy.why << "\n" << calls.Shown();
    EXPECT_EQ(copy.shown, home.path() + "/menu.def.save");
    EXPECT_TRUE(calls.Made({"open menu.def.save", "rename hidden menu.def.save", "unlink menu.def.save"}))
        << calls.Shown();
    EXPECT_EQ(Contents(volume.path()), (std::map<std::string, std::string>{{"menu.def", kMenu}}));
    EXPECT_EQ(Contents(home.path()), (std::map<std::string, std::string>{{"menu.def.save", kCopy}}));
}

// Where the copy cannot be given its permissions (or is, but shows the
// mount's), it stays beside the file only where what the volume shows of
// it grants no more than the file does: no bit the file lacks (but its
// maker's read), the group's bits only with the file's group, the owner
// its maker or the file's. Else it goes to $HOME, the user's alone.
TEST_F(CopyOnFatVolume, KeptBesideOnlyWhereItShowsNoMoreThanTheFile) {
    struct stat made {};
    ASSERT_EQ(::stat((volume / "menu.def").c_str(), &made), 0);
    const gid_t group = made.st_gid;
    const gid_t other_group = group + 1;
    const uid_t me = ::geteuid();
    const uid_t other = me + 4243;
    struct Case {
        const char* name;
        mode_t shown;
        uid_t shown_owner;
        CopyLimits limits;
        bool beside;
        bool modes_taken = false;
    };
    const Case cases[] = {
        {"AsTheFile", 0755, static_cast<uid_t>(-1), {group, 0755, "", me}, true},
        {"NarrowerThanTheFile", 0600, static_cast<uid_t>(-1), {group, 0644, "", me}, true},
        {"ABitTheFileLacks", 0644, static_cast<uid_t>(-1), {group, 0640, "", me}, false},
        {"OnlyTheOwnersOfAFileWhoseListCannotBeRead", 0755, static_cast<uid_t>(-1), {group, 0700, "", me}, false},
        {"GroupBitsWithAnotherGroup", 0750, static_cast<uid_t>(-1), {other_group, 0750, "", me}, false},
        {"NoGroupBitsWithAnotherGroup", 0700, static_cast<uid_t>(-1), {other_group, 0700, "", me}, true},
        {"GroupBitsWithNoGroupKnown", 0750, static_cast<uid_t>(-1), {static_cast<gid_t>(-1), 0750, "", me}, false},
        {"ShownOwnedByTheFilesOwner", 0644, other, {group, 0644, "", other}, true},
        {"ShownOwnedBySomeoneElse", 0644, other, {group, 0644, "", me + 1}, false},
        {"ReadableByItsMakerWhereTheFileIsNot", 0600, static_cast<uid_t>(-1), {group, 0200, "", me}, true},
        {"ReadableByTheFilesOwnerWhereTheFileIsNot", 0600, other, {group, 0200, "", other}, false},
        {"ModeTakenAndShownAsTheFile", 0755, static_cast<uid_t>(-1), {group, 0755, "", me}, true, true},
        {"ModeTakenButShownWiderThanTheFile", 0755, static_cast<uid_t>(-1), {group, 0700, "", me}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FatVolumeCalls calls(volume.path());
        calls.shown_mode = c.shown;
        calls.shown_owner = c.shown_owner;
        calls.modes_taken = c.modes_taken;
        KeptCopy copy = Keep(calls, c.limits);
        ASSERT_EQ(copy.error, 0) << copy.why << "\n" << calls.Shown();
        EXPECT_EQ(copy.shown, c.beside ? "menu.def.save" : home.path() + "/menu.def.save") << calls.Shown();
        const std::map<std::string, std::string> expected =
            c.beside ? std::map<std::string, std::string>{{"menu.def", kMenu}, {"menu.def.save", kCopy}}
                     : std::map<std::string, std::string>{{"menu.def", kMenu}};
        EXPECT_EQ(Contents(volume.path()), expected);
        RemoveCopy(calls, copy);
        EXPECT_EQ(Contents(volume.path()), (std::map<std::string, std::string>{{"menu.def", kMenu}}));
        EXPECT_TRUE(fs::is_empty(home.path()));
    }
}

}  // namespace
}  // namespace vx
