// The save as the file system sees it: the calls it makes, in order, on
// each road, and what it does when one of them fails. The calls are the
// system's own, recorded on the way (support/recording_file_calls.h), on
// real files in a scratch directory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "file/definition_file.h"
#include "file/file_rewrite.h"
#include "file/kept_edits.h"
#include "file/new_file.h"
#include "support/child_run.h"
#include "support/recording_file_calls.h"
#include "support/session.h"
#include "valdrix_features.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using test::EntriesOf;
using test::ErrorOf;
using test::ReadBytes;
using test::RecordingFileCalls;
using test::ScratchDir;
using test::WriteBytes;

// What the build's file calls can do, and so which calls a save makes: a
// new file is made unnamed where the system makes such files, else with a
// hidden name (and named by a second link and an unlink where no rename
// refuses a taken name); a save renames a new file over the old only where
// the file's attributes and access list can be read, to be kept, and the
// user may see them all (the superuser: the scratch directory's file
// system may keep trusted.* attributes, which only the superuser sees).
constexpr bool kUnnamedFiles = VALDRIX_HAVE_UNNAMED_FILES;
const bool kRenameRoad = VALDRIX_HAVE_LINUX_XATTR && ::geteuid() == 0;
const std::string kMade = kUnnamedFiles ? "unnamed" : "hidden";

// The calls that make a whole copy of the new content and give it `name`.
std::vector<std::string> CopyMadeAs(const std::string& name) {
    std::vector<std::string> calls = {"write " + kMade, "sync " + kMade, "chmod " + kMade};
    if (kUnnamedFiles) {
        calls.push_back("link unnamed " + name);
    } else if (VALDRIX_HAVE_RENAMEAT2) {
        calls.push_back("rename hidden " + name);
    } else {
        calls.insert(calls.end(), {"link hidden " + name, "unlink hidden"});
    }
    return calls;
}

// The rewrite in place: the copy on disk under its name, the directory
// synced, then the file; the copy goes once the file is synced, and its
// removal is synced too (no stale copy after a crash soon after).
std::vector<std::string> InPlaceCalls() {
    std::vector<std::string> calls = CopyMadeAs("menu.def.save");
    calls.insert(calls.end(), {"open dir", "sync dir", "allocate menu.def", "write menu.def", "truncate menu.def",
                               "sync menu.def", "unlink menu.def.save", "open dir", "sync dir"});
    return calls;
}

const std::string kOld = test::DefinitionFileOf("Old Title");
const std::string kNew = test::DefinitionFileOf("New Title");

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class SaveCalls : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(path, kOld);
        file.FileName = file.path = path;
        file.calls = &calls;
        ::setenv("HOME", home.path().c_str(), 1);
    }
    void TearDown() override {
        if (had_home) {
            ::setenv("HOME", old_home.c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    int Load() {
        return ErrorOf([&] { LoadDefinitionFile(platform, file); });
    }
    // Loads the file, gives it the new title and saves it; the error
    // number, or 0.
    int LoadAndSave() {
        if (const int e = Load()) return e;
        file.slots.menu_title = "New Title";
        calls.record.clear();
        return ErrorOf([&] { WriteDefinitionFile(platform, file, file.slots); });
    }
    void MakeSecondLink() { fs::create_hard_link(path, dir / "second.def"); }

    ScratchDir dir;
    ScratchDir home;
    const std::string path = dir / "menu.def";
    ScriptedPlatform platform;
    RecordingFileCalls calls;
    DefinitionFile file;
    const bool had_home = std::getenv("HOME") != nullptr;
    const std::string old_home = had_home ? std::getenv("HOME") : "";
};

// The new file is what the old one is (owner, attributes, mode) and holds
// its bytes on disk before it has any name; only then is it named and
// renamed over the old, and the directory synced.
// Where the file's attributes cannot be read the road is not taken: the
// file is rewritten in place, with its whole copy first.
TEST_F(SaveCalls, RenameRoadSyncsTheNewFileBeforeItHasAName) {
    const ino_t before = InodeOf(path);
    ASSERT_EQ(LoadAndSave(), 0);
    if (!kRenameRoad) {
        EXPECT_TRUE(calls.Made(InPlaceCalls())) << calls.Shown();
        EXPECT_FALSE(calls.Has("rename hidden menu.def")) << calls.Shown();
        EXPECT_EQ(ReadBytes(path), kNew);
        EXPECT_EQ(InodeOf(path), before);
        EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{"menu.def"});
        EXPECT_TRUE(fs::is_empty(home.path()));
        return;
    }
    EXPECT_TRUE(calls.Made({"open unnamed", "chown unnamed", "chmod unnamed", "write unnamed", "sync unnamed",
                            "link unnamed hidden", "rename hidden menu.def", "open dir", "sync dir"}))
        << calls.Shown();
    EXPECT_FALSE(calls.Has("write menu.def")) << calls.Shown();
    EXPECT_EQ(ReadBytes(path), kNew);
    EXPECT_NE(InodeOf(path), before);
    EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{"menu.def"});
}

// In place, a whole copy of the new content is on disk under its name
// before a byte of the file changes, and goes once the file is synced.
TEST_F(SaveCalls, InPlaceRoadKeepsAWholeCopyUntilTheFileIsSynced) {
    MakeSecondLink();
    const ino_t before = InodeOf(path);
    ASSERT_EQ(LoadAndSave(), 0);
    EXPECT_TRUE(calls.Made(InPlaceCalls())) << calls.Shown();
    EXPECT_EQ(ReadBytes(path), kNew);
    EXPECT_EQ(ReadBytes(dir / "second.def"), kNew);
    EXPECT_EQ(InodeOf(path), before);
    EXPECT_EQ(EntriesOf(dir.path()), (std::set<std::string>{"menu.def", "second.def"}));
    EXPECT_TRUE(fs::is_empty(home.path()));
}

// One call failing, on either road: the error reported, the file as it
// was (or saved, where another road gets past the failure), nothing left
// beside it, and standard error told what it must know.
struct FailingCall {
    const char* name;
    bool in_place;  // the file has a second link
    RecordingFileCalls::Fault fault;
    int error;              // the error number the save ends with, 0 when it saves
    bool falls_back;        // the file is rewritten in place after all
    bool said_not_durable;  // a notice says the save may not survive a power cut
};

void PrintTo(const FailingCall& c, std::ostream* os) { *os << c.name; }

class SaveCallFails : public SaveCalls, public ::testing::WithParamInterface<FailingCall> {};

TEST_P(SaveCallFails, LeavesTheFileWholeAndSaysWhatHappened) {
    const FailingCall& c = GetParam();
    if (c.in_place) MakeSecondLink();
    const std::set<std::string> listing = EntriesOf(dir.path());
    const ino_t before = InodeOf(path);
    calls.faults = {c.fault};
    EXPECT_EQ(LoadAndSave(), c.error) << calls.Shown();
    EXPECT_EQ(ReadBytes(path), c.error == 0 ? kNew : kOld);
    if (c.in_place) {
        EXPECT_EQ(ReadBytes(dir / "second.def"), ReadBytes(path));
    }
    // Without the rename road every save that gets to the file is in place.
    const bool in_place = c.in_place || c.falls_back || (!kRenameRoad && c.error == 0);
    if (in_place || c.error != 0) {
        EXPECT_EQ(InodeOf(path), before);
    }
    EXPECT_EQ(calls.Has("write menu.def"), in_place) << calls.Shown();
    EXPECT_EQ(EntriesOf(dir.path()), listing);
    EXPECT_TRUE(fs::is_empty(home.path()));
    // A rewrite in place gives no name that a power cut could undo.
    const std::vector<std::string> notices = c.said_not_durable && !in_place
                                                 ? std::vector<std::string>{NotDurableNotice(path)}
                                                 : std::vector<std::string>{};
    EXPECT_EQ(file.notices, notices);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SaveCallFails,
    ::testing::Values(
        // A disk that fails the new file's sync fails a rewrite in place too:
        // no second try there.
        FailingCall{"NewFileSync", false, {"sync " + kMade, EIO}, 57, false, false},
        FailingCall{"NewFileWrite", false, {"write " + kMade, EIO}, 57, false, false},
        // No room for a second copy: the rewrite in place needs none.
        FailingCall{"NewFileWriteNoRoom", false, {"write " + kMade, ENOSPC, 1}, 0, true, false},
        FailingCall{"NewFileNotNamed", false, {"rename hidden menu.def", EBUSY}, 0, true, false},
        FailingCall{"InPlaceWrite", true, {"write menu.def", EIO}, 57, true, false},
        FailingCall{"InPlaceSync", true, {"sync menu.def", EIO}, 57, true, false},
        FailingCall{"InPlaceCut", true, {"truncate menu.def", EIO}, 57, true, false},
        // A directory that cannot be opened to be synced: its file system
        // is, and only when that fails too is the save said to be at risk.
        FailingCall{"DirectoryNotOpened", false, {"open dir", EACCES}, 0, false, false},
        FailingCall{"DirectorySyncFails", false, {"sync dir", EIO}, 0, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveCalls, DirectoryNeitherOpenedNorItsFileSystemSynced) {
    calls.faults = {{"open dir", EACCES}, {"syncfs " + kMade, EIO}};
    ASSERT_EQ(LoadAndSave(), 0);
    EXPECT_TRUE(calls.Has("syncfs " + kMade)) << calls.Shown();
    EXPECT_EQ(ReadBytes(path), kNew);
    // A rewrite in place gives no name that a power cut could undo.
    EXPECT_EQ(file.notices, kRenameRoad ? std::vector<std::string>{NotDurableNotice(path)} : std::vector<std::string>{});
}

// Where the old bytes are too many to hold, a rewrite in place that fails
// leaves its whole copy of the new content, and a failed run says where
// it is instead of writing another.
TEST_F(SaveCalls, LargeFileRewrittenInPlaceKeepsItsCopyWhenTheSyncFails) {
    ASSERT_EQ(::truncate(path.c_str(), kOldBytesHeld + 4096), 0);  // a sparse file, its tail zeros
    MakeSecondLink();
    calls.faults = {{"sync menu.def", EIO}};
    EXPECT_EQ(LoadAndSave(), 57);
    EXPECT_EQ(file.kept_by_save, path + ".save");
    EXPECT_EQ(ReadBytes(path + ".save"), kNew);
    EXPECT_EQ(KeepUnsavedEdits(file), path + ".save");
    EXPECT_EQ(EntriesOf(dir.path()), (std::set<std::string>{"menu.def", "menu.def.save", "second.def"}));
}

// A read error is the device's: "Device I/O error", never a short file.
TEST_F(SaveCalls, ReadErrorDuringTheLoadIsADeviceError) {
    calls.faults = {{"read menu.def", EIO}};
    EXPECT_EQ(Load(), 57);
    EXPECT_FALSE(file.last_load.done);
    // The kernel's own: a process's memory at address 0 reads as EIO.
    file.calls = &SystemFileCalls();
    file.FileName = file.path = "/proc/self/mem";
    EXPECT_EQ(Load(), 57);
}

// Another run (or program) saved the file since this one loaded it: its
// bytes are kept aside before this save writes over them, and standard
// error says where. Bytes that are the same as loaded, or as this save's,
// need no copy.
TEST_F(SaveCalls, AnotherRunsSaveIsKeptBeforeItIsWrittenOver) {
    DefinitionFile other;
    other.FileName = other.path = path;
    ASSERT_EQ(Load(), 0);
    LoadDefinitionFile(platform, other);
    other.slots.command[1] = "their change";
    WriteDefinitionFile(platform, other, other.slots);
    const std::string theirs = ReadBytes(path);
    EXPECT_TRUE(other.notices.empty());

    file.slots.menu_title = "New Title";
    WriteDefinitionFile(platform, file, file.slots);
    EXPECT_EQ(ReadBytes(path), kNew);
    EXPECT_EQ(ReadBytes(path + ".save"), theirs);
    EXPECT_EQ(file.notices, std::vector<std::string>{OtherSaveKeptNotice(path, path + ".save")});

    // This run's own save again, and a file only touched: nothing kept.
    file.notices.clear();
    WriteDefinitionFile(platform, file, file.slots);
    ASSERT_EQ(Load(), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0);
    WriteDefinitionFile(platform, file, file.slots);
    EXPECT_TRUE(file.notices.empty());
    EXPECT_EQ(EntriesOf(dir.path()), (std::set<std::string>{"menu.def", "menu.def.save"}));
}

// An advisory lock held by anyone who may only read the file does not
// keep the load out.
TEST_F(SaveCalls, LockHeldByAnotherDoesNotStopTheLoad) {
    const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(Load(), 0);
    EXPECT_EQ(file.slots.menu_title, "Old Title");
    ::close(reader);
}

// Links: a chain of 40 is followed, one of 41 is a bad name; a link to
// nothing is never followed into making a file, by /NEW or a save.
TEST_F(SaveCalls, LinksFollowedAtMostFortyAndNeverIntoMakingAFile) {
    std::string target = "menu.def";
    for (int n = 1; n <= 41; ++n) {
        const std::string link = "chain" + std::to_string(n);
        fs::create_symlink(target, dir / link);
        target = link;
    }
    file.FileName = file.path = dir / "chain40";
    EXPECT_EQ(Load(), 0);
    file.FileName = file.path = dir / "chain41";
    EXPECT_EQ(Load(), 64);

    fs::create_symlink(dir / "nothing/here.def", dir / "dangling.def");
    fs::create_directory(dir / "nothing");
    file.FileName = file.path = dir / "dangling.def";
    file.last_load = {};
    try {
        WriteDefinitionFile(platform, file, NewFileTemplate());
        ADD_FAILURE() << "a file was made through a link";
    } catch (const Failure& f) {
        EXPECT_EQ(f.error, 75);
    }
    EXPECT_TRUE(fs::is_empty(dir / "nothing"));
}

// A file being made on a file system without unnamed files has a hidden
// name that says what it is for, and is its maker's alone, until it is
// named.
TEST_F(SaveCalls, FileBeingMadeHasAHiddenNameAndIsItsMakersAlone) {
    const int dir_fd = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir_fd, 0);
    {
        NewFile made(calls, dir_fd, "menu.def", false);
        ASSERT_TRUE(made.is_open());
        std::string hidden;
        for (const std::string& name : EntriesOf(dir.path())) {
            if (name != "menu.def") hidden = name;
        }
        EXPECT_EQ(hidden.rfind(".menu.def.valdrix-", 0), 0u) << hidden;
        EXPECT_EQ(hidden.size(), std::string(".menu.def.valdrix-").size() + 6);
        struct stat st {};
        ASSERT_EQ(::stat((dir / hidden).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
    // Not named: gone with the guard.
    EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{"menu.def"});
    ::close(dir_fd);
}

// A file at the name that is not the one loaded is never written in place,
// where it could be a second name of any file: another file's hard link
// renamed over the name is refused, whatever its owner; a file put there
// by its owner alone (one link) is replaced by a new file, where the
// build can make the new file what the old one is.
TEST_F(SaveCalls, FileAtTheNameThatIsNotTheOneLoadedIsNeverWrittenInPlace) {
    const std::string victim = home / "victim.def";
    const std::string theirs = test::DefinitionFileOf("Victim Title");
    WriteBytes(victim, theirs);
    ASSERT_EQ(Load(), 0);
    ASSERT_EQ(::link(victim.c_str(), (dir / ".spare").c_str()), 0);
    ASSERT_EQ(::rename((dir / ".spare").c_str(), path.c_str()), 0);
    file.slots.menu_title = "New Title";
    try {
        WriteDefinitionFile(platform, file, file.slots);
        ADD_FAILURE() << "saved over a second link to another file";
    } catch (const Failure& f) {
        EXPECT_EQ(f.error, 75);
    }
    EXPECT_EQ(ReadBytes(victim), theirs);
    struct stat st {};
    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_FALSE(calls.Has("write menu.def")) << calls.Shown();
    EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{"menu.def"});

    // Its owner's new file alone at the name.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    WriteBytes(path, theirs);
    const ino_t theirs_inode = InodeOf(path);
    try {
        WriteDefinitionFile(platform, file, file.slots);
        EXPECT_TRUE(VALDRIX_HAVE_LINUX_XATTR) << "a file that is not the one loaded written in place";
        EXPECT_EQ(ReadBytes(path), kNew);
        EXPECT_NE(InodeOf(path), theirs_inode);
    } catch (const Failure& f) {
        EXPECT_FALSE(VALDRIX_HAVE_LINUX_XATTR) << "error " << f.error;
        EXPECT_EQ(f.error, 75);
        EXPECT_EQ(ReadBytes(path), theirs);
    }
    EXPECT_EQ(ReadBytes(victim), theirs);

    // Where the new file cannot be put in its place after all, nothing is.
    if (VALDRIX_HAVE_LINUX_XATTR) {
        ASSERT_EQ(::unlink(path.c_str()), 0);
        WriteBytes(path, theirs);
        calls.faults = {{"rename hidden menu.def", EBUSY}};
        try {
            WriteDefinitionFile(platform, file, file.slots);
            ADD_FAILURE() << "a file that is not the one loaded written in place";
        } catch (const Failure& f) {
            EXPECT_EQ(f.error, 75);
        }
        EXPECT_EQ(ReadBytes(path), theirs);
        // What the owner's program saved was kept aside at each save.
        EXPECT_EQ(EntriesOf(dir.path()), (std::set<std::string>{"menu.def", "menu.def.save", "menu.def.save.1"}));
        EXPECT_EQ(ReadBytes(path + ".save.1"), theirs);
    }
}

// Where the file system keeps birth times, a file made again under the
// inode number of the one loaded (on a file system that gives out inode
// numbers of its own, as a network one may, even while the file loaded is
// held open) is not the one loaded: the calls here tell of another birth
// time at the save.
class LaterBirth : public RecordingFileCalls {
public:
    long later = 0;
    int BirthTime(int fd, struct timespec* born) override {
        const int got = RecordingFileCalls::BirthTime(fd, born);
        born->tv_sec += later;
        return got;
    }
};

TEST_F(SaveCalls, AnotherBirthTimeIsAnotherFile) {
    LaterBirth born;
    file.calls = &born;
    MakeSecondLink();
    ASSERT_EQ(Load(), 0);
    struct timespec when {};
    if (born.BirthTime(file.last_load.held.file_fd.get(), &when) != 0) {
        GTEST_SKIP() << "no birth times here";
    }
    born.later = 1;
    file.slots.menu_title = "New Title";
    try {
        WriteDefinitionFile(platform, file, file.slots);
        ADD_FAILURE() << "a file of another birth time written in place";
    } catch (const Failure& f) {
        EXPECT_EQ(f.error, 75);
    }
    EXPECT_EQ(ReadBytes(path), kOld);
    born.later = 0;
    WriteDefinitionFile(platform, file, file.slots);
    EXPECT_EQ(ReadBytes(path), kNew);
}

// The new file of the rename road, made with a hidden name (a file system
// without unnamed files), never grants more than the file does, and
// nothing to the group or others before it has the file's owner and
// group; the copy of a rewrite in place neither.
class WatchedModes : public RecordingFileCalls {
public:
    ino_t file_inode = 0;
    std::vector<mode_t> made;  // the permissions a new file was made with
    std::vector<mode_t> held;  // a new file's permissions at each write
    int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
        if (flags & O_CREAT) made.push_back(mode);
        return RecordingFileCalls::OpenAt(dir_fd, name, flags, mode);
    }
    ssize_t WriteAt(int fd, const void* bytes, std::size_t size, off_t offset) override {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_ino != file_inode) held.push_back(st.st_mode & 07777);
        return RecordingFileCalls::WriteAt(fd, bytes, size, offset);
    }
};

TEST_F(SaveCalls, HiddenNewFileNeverGrantsMoreThanTheFile) {
    for (const bool second_link : {false, true}) {
        SCOPED_TRACE(second_link ? "in place" : "by rename");
        ScratchDir here;
        const std::string menu = here / "menu.def";
        WriteBytes(menu, kOld);
        ASSERT_EQ(::chmod(menu.c_str(), 0600), 0);
        if (second_link) fs::create_hard_link(menu, here / "second.def");
        WatchedModes watched;
        watched.file_inode = InodeOf(menu);
        watched.faults = {{"open unnamed", EOPNOTSUPP}};
        file.calls = &watched;
        file.FileName = file.path = menu;
        ASSERT_EQ(LoadAndSave(), 0);
        EXPECT_EQ(ReadBytes(menu), kNew);
        EXPECT_TRUE(watched.Has(second_link ? "write menu.def" : kRenameRoad ? "rename hidden menu.def" : "write menu.def"))
            << watched.Shown();
        ASSERT_FALSE(watched.made.empty());
        for (const mode_t mode : watched.made) EXPECT_EQ(mode & 077, 0u) << std::oct << mode;
        ASSERT_FALSE(watched.held.empty());
        for (const mode_t mode : watched.held) EXPECT_EQ(mode & ~0600u, 0u) << std::oct << mode;
    }
}

// A save killed while it makes a file with a hidden name (a file system
// without unnamed files) leaves that file behind; the next save of the
// file removes it, on either road.
class KilledAtTheNewFilesSync : public RecordingFileCalls {
public:
    ino_t file_inode = 0;
    int Sync(int fd) override {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_ino != file_inode) ::_exit(9);
        return RecordingFileCalls::Sync(fd);
    }
};

TEST_F(SaveCalls, WhatAKilledSaveLeftGoesAtTheNextSave) {
    for (const bool second_link : {false, true}) {
        SCOPED_TRACE(second_link ? "in place" : "by rename");
        ScratchDir here;
        const std::string menu = here / "menu.def";
        WriteBytes(menu, kOld);
        if (second_link) fs::create_hard_link(menu, here / "second.def");
        const std::set<std::string> listing = EntriesOf(here.path());
        const test::ChildResult killed = test::RunInChild([&] {
            KilledAtTheNewFilesSync calls_killed;
            calls_killed.file_inode = InodeOf(menu);
            calls_killed.faults = {{"open unnamed", EOPNOTSUPP}};
            file.calls = &calls_killed;
            file.FileName = file.path = menu;
            return std::pair{LoadAndSave(), std::string()};
        });
        ASSERT_TRUE(killed.exited);
        ASSERT_EQ(killed.status, 9) << "the save was not killed";
        std::set<std::string> left = EntriesOf(here.path());
        for (const std::string& name : listing) left.erase(name);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(IsHiddenNameFor(*left.begin(), "menu.def") || IsHiddenNameFor(*left.begin(), "menu.def.save"))
            << *left.begin();

        calls.faults = {{"open unnamed", EOPNOTSUPP}};
        file.FileName = file.path = menu;
        ASSERT_EQ(LoadAndSave(), 0) << calls.Shown();
        EXPECT_EQ(ReadBytes(menu), kNew);
        EXPECT_EQ(EntriesOf(here.path()), listing);
    }
}

// A name of 240 to 255 bytes: the hidden name of a file made for it fits
// a directory entry; the file is saved by rename where the user may take
// that road, in place beside its copy, and made new.
TEST_F(SaveCalls, LongestNamesAreSavedOnEveryRoad) {
    const int dir_fd = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir_fd, 0);
    for (std::size_t size = 240; size <= 255; ++size) {
        const std::string name = std::string(size - 4, 'm') + ".def";
        SCOPED_TRACE(std::to_string(size) + " bytes");
        {
            NewFile made(calls, dir_fd, name, false);
            ASSERT_TRUE(made.is_open()) << std::strerror(errno);
            std::string hidden;
            for (const std::string& entry : EntriesOf(dir.path())) {
                if (entry != "menu.def") hidden = entry;
            }
            EXPECT_TRUE(IsHiddenNameFor(hidden, name)) << hidden;
            EXPECT_LE(hidden.size(), 255u);
        }
        for (const bool second_link : {false, true}) {
            SCOPED_TRACE(second_link ? "in place" : "by rename");
            const bool renamed = kRenameRoad && !second_link;
            // (the copy kept beside a file rewritten in place is named
            // NAME.save, which must fit too)
            if (!renamed && size + 5 > 255) continue;
            ScratchDir here;
            const std::string long_path = here / name;
            WriteBytes(long_path, kOld);
            if (second_link) fs::create_hard_link(long_path, here / "second.def");
            const ino_t before = InodeOf(long_path);
            file.FileName = file.path = long_path;
            ASSERT_EQ(LoadAndSave(), 0) << calls.Shown();
            EXPECT_EQ(ReadBytes(long_path), kNew);
            EXPECT_EQ(calls.Has("rename hidden " + name), renamed) << calls.Shown();
            EXPECT_EQ(InodeOf(long_path) != before, renamed);
            EXPECT_EQ(EntriesOf(here.path()).size(), second_link ? 2u : 1u);
        }
        // A new file of that name (/NEW).
        ScratchDir here;
        file.FileName = file.path = here / name;
        file.last_load = {};
        WriteDefinitionFile(platform, file, NewFileTemplate());
        EXPECT_EQ(ReadBytes(here / name), DefinitionBytes(NewFileTemplate()));
        EXPECT_EQ(EntriesOf(here.path()).size(), 1u);
    }
    ::close(dir_fd);
}

// A new file (/NEW) whose bytes do not fit is not left behind, part
// written.
TEST_F(SaveCalls, NewFileThatCannotBeWrittenIsRemoved) {
    file.FileName = file.path = dir / "new.def";
    calls.faults = {{"write new.def", ENOSPC}};
    try {
        WriteDefinitionFile(platform, file, NewFileTemplate());
        ADD_FAILURE() << "a write that failed was a save";
    } catch (const Failure& f) {
        EXPECT_EQ(f.error, 61);
    }
    EXPECT_TRUE(calls.Has("unlink new.def")) << calls.Shown();
    EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{"menu.def"});
}

}  // namespace
}  // namespace vx
