// Saves on the volumes a system operator shares with DOS and Windows
// machines: a FAT volume (fusefat on an image made by mkfs.vfat) and an NTFS
// volume (ntfs-3g on an image made by mkfs.ntfs), each mounted through FUSE
// in a private mount namespace of the case's own and unmounted on every way
// out. The run is the program's own session, as nobody or another user
// (neither volume keeps owners: the mount gives every file one owner and
// one mode), through a load, an edit and the save; or through an edit and a
// hangup. Every case checks the file's bytes, what lies beside it, the home
// directory, the report and standard error; then the volume is unmounted,
// checked by its file system checker, mounted again, and must hold what the
// run left, as the next machine to mount it finds it.
//
// The crash states of a save on each volume come from the crash-state tool
// (tools/crash_states), its roads laid out on the mounted volume.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/visible_name.h"
#include "file/kept_edits.h"
#include "screen/key_text.h"
#include "support/child_program.h"
#include "support/child_run.h"
#include "support/private_mounts.h"
#include "support/session.h"
#include "valdrix_features.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using test::PrivateMounts;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

// A user of the system other than nobody, by number only.
constexpr uid_t kOtherUser = 4243;
constexpr gid_t kOtherGroup = 4243;
constexpr long kFuseMagic = 0x65735546;

// How long a mount or an unmount may take before the case gives up on it;
// only stops a hung daemon from hanging the suite, nothing is timed.
constexpr int kGiveUpAfterTicks = 1500;  // of 20 ms

// A kind of volume: how its image is made, mounted and checked.
struct VolumeKind {
    const char* name;
    const char* driver;                  // the FUSE program that mounts the image
    const char* packages;                // the Debian packages that bring them
    std::vector<std::string> make;       // makes the file system; the image follows
    std::vector<std::string> check;      // checks it without changing it; the image follows
    std::vector<std::string> foreground; // keeps the driver in the foreground
    std::string always;                  // mount options every mount takes
    bool hard_links;
};

const VolumeKind kFat{"FAT", "fusefat", "fusefat, dosfstools", {"mkfs.vfat"}, {"fsck.vfat", "-n"},
                      // One thread: requests are answered in the order they come.
                      {"-f", "-s"}, "rw+,allow_other,", false};
const VolumeKind kNtfs{"NTFS", "ntfs-3g", "ntfs-3g", {"mkfs.ntfs", "-F", "-q", "-f"}, {"ntfsfix", "-n"},
                       {}, "no_detach,", true};

// Where the file calls reserve room with posix_fallocate on glibc, a file
// system that cannot reserve is made to by a byte written into each block
// past the end of the file, which fusefat refuses (EPERM, as for a gap):
// there a save that grows the file on FAT is refused.
#if !VALDRIX_HAVE_FALLOCATE && VALDRIX_HAVE_POSIX_FALLOCATE && defined(__GLIBC__)
constexpr bool kReservesByWritingPastTheEnd = true;
#else
constexpr bool kReservesByWritingPastTheEnd = false;
#endif

// Nobody's volume, as a sysop mounts one for the BBS's user.
const std::string kNobodysVolume = "uid=65534,gid=65534,umask=022";
// Root's volume, which every user may write, as a DOS machine's is.
const std::string kSharedVolume = "uid=0,gid=0,umask=000";

// Where a program is, in PATH or among the superuser's programs (mkfs.vfat
// lies in /usr/sbin); "" when it is nowhere.
std::string Found(const std::string& program) {
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin";
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::string candidate = path.substr(start, end - start) + "/" + program;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

bool Installed(const std::string& program) { return !Found(program).empty(); }

// Why this kind of volume cannot be used here, or "".
std::string WhyNot(const VolumeKind& kind) {
    if (::geteuid() != 0) return "mounting a FUSE volume needs the superuser";
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) return "FUSE cannot be used here: /dev/fuse cannot be opened";
    ::close(fuse);
    for (const std::string& program : {std::string(kind.driver), kind.make[0], kind.check[0]}) {
        if (!Installed(program)) return program + " is not installed (Debian: " + kind.packages + ")";
    }
    return "";
}

// Runs a command to its end; "" or what went wrong, with what it said.
std::string Ran(const std::vector<std::string>& command) {
    test::ChildProgram p;
    p.program = Found(command[0]);
    p.arguments.assign(command.begin() + 1, command.end());
    const test::ChildOutcome done = test::RunChild(p);
    if (done.status() == 0) return "";
    std::string line;
    for (const std::string& word : command) line += word + " ";
    return line + "ended with status " + std::to_string(done.status()) + ": " + done.out + done.err;
}

// A file-system image in a scratch directory, mounted by its FUSE driver
// running in the foreground as a child, which ends with the mount.
class Volume {
public:
    Volume(const VolumeKind& kind, const std::string& dir, int mebibytes, std::string options)
        : kind_(kind), image_(dir + "/volume.img"), root_(dir + "/mnt"), log_(dir + "/driver.log"),
          options_(std::move(options)) {
        fs::create_directories(root_);
        const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool sized = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(mebibytes) << 20) == 0;
        if (fd >= 0) ::close(fd);
        if (!sized) {
            error_ = "the image cannot be made";
            return;
        }
        std::vector<std::string> make = kind.make;
        make.push_back(image_);
        error_ = Ran(make);
        if (error_.empty()) error_ = Mount();
    }
    ~Volume() { Unmount(); }
    Volume(const Volume&) = delete;
    Volume& operator=(const Volume&) = delete;

    const std::string& error() const { return error_; }
    const std::string& root() const { return root_; }
    std::string operator/(const std::string& name) const { return root_ + "/" + name; }

    // "" once the volume is mounted, or why it is not.
    std::string Mount() {
        WriteBytes(log_, "");
        test::ChildProgram p;
        p.program = Found(kind_.driver);
        p.arguments = kind_.foreground;
        p.arguments.insert(p.arguments.end(), {"-o", kind_.always + options_, image_, root_});
        p.output_file = log_;
        // The driver ends (and unmounts) should the case end first.
        p.in_child = [] { return ::prctl(PR_SET_PDEATHSIG, SIGTERM) == 0; };
        driver_ = test::StartChild(p);
        if (driver_ < 0) return std::string("cannot start ") + kind_.driver;
        for (int tick = 0; tick < kGiveUpAfterTicks; ++tick) {
            struct statfs st {};
            if (::statfs(root_.c_str(), &st) == 0 && st.f_type == kFuseMagic) return "";
            int status = 0;
            if (::waitpid(driver_, &status, WNOHANG) == driver_) {
                driver_ = -1;
                return std::string(kind_.driver) + " ended without mounting: " + ReadBytes(log_);
            }
            ::usleep(20 * 1000);
        }
        return std::string(kind_.driver) + " did not mount the image";
    }

    // Unmounts and waits for the driver to end; "" or what went wrong.
    std::string Unmount() {
        if (driver_ < 0) return "";
        std::string problem;
        if (::umount2(root_.c_str(), 0) != 0) {
            problem = "the volume could not be unmounted: " + std::string(std::strerror(errno)) + "; ";
            ::umount2(root_.c_str(), MNT_DETACH);
        }
        int status = 0;
        int tick = 0;
        while (::waitpid(driver_, &status, WNOHANG) != driver_) {
            if (++tick == kGiveUpAfterTicks) {
                ::kill(driver_, SIGKILL);
                ::waitpid(driver_, &status, 0);
                problem += std::string(kind_.driver) + " did not end after the unmount; ";
                break;
            }
            ::usleep(20 * 1000);
        }
        driver_ = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            problem += std::string(kind_.driver) + " ended badly: " + ReadBytes(log_);
        }
        return problem;
    }

    // The file system's own check of the unmounted image.
    std::string Check() const {
        std::vector<std::string> check = kind_.check;
        check.push_back(image_);
        return Ran(check);
    }

private:
    const VolumeKind& kind_;
    std::string image_, root_, log_, options_;
    pid_t driver_ = -1;
    std::string error_;
};

// Every regular file under `dir` (relative names) and its bytes, every
// directory as a name ending in "/".
std::map<std::string, std::string> Contents(const std::string& dir) {
    std::map<std::string, std::string> found;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ignored)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        if (entry.is_directory()) found[name + "/"] = "";
        else found[name] = entry.is_regular_file() ? ReadBytes(entry.path().string()) : "(not a regular file)";
    }
    return found;
}

std::string Listed(const std::map<std::string, std::string>& contents) {
    std::string text = "{";
    for (const auto& [name, bytes] : contents) text += " " + name + " (" + std::to_string(bytes.size()) + ")";
    return text + " }";
}

// Fills the volume up to its last block, by what it says it has free:
// fusefat fails a write past the end of the volume with EPERM and leaves
// the file longer than its clusters, which its checker then finds.
void FillUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string block(1 << 16, 'f');
    for (;;) {
        struct statvfs st {};
        if (fd < 0 || ::fstatvfs(fd, &st) != 0 || st.f_bavail == 0) break;
        const std::size_t room = static_cast<std::size_t>(st.f_bavail) * st.f_frsize;
        if (::write(fd, block.data(), std::min(room, block.size())) <= 0) break;
    }
    if (fd >= 0) ::close(fd);
}

// What one case does after the load: an edit and a save, or an edit and a
// hangup.
enum class Ending { Saved, DiskFull, Hangup };

// Where the edits are kept when the run does not save them.
enum class Kept { Nowhere, Beside, InHome };

struct VolumeCase {
    const char* name;
    Ending ending;
    Kept kept = Kept::Nowhere;
    std::size_t grow = 0;         // characters an edit adds to command line 1
    bool full = false;            // the volume is filled up before the run
    bool second_link = false;     // the file has a second hard link (NTFS)
    bool in_place = false;        // a save must keep the file's inode
    std::string options = kNobodysVolume;
    uid_t user = test::kNobody;
    gid_t group = test::kNoGroup;
    int mebibytes = 4;
};

const std::string kOldTitle = "An Old Menu Title Longer Than The New";
const std::string kSavedTitle = "Saved Title";
// About six kilobytes: more than one cluster on FAT, more than an NTFS
// record holds within itself.
const std::string kLongDefinition(280, 'd');
const std::string kOldFile = test::DefinitionFileOf(kOldTitle, kLongDefinition);

std::string SavedBytes(std::size_t grow) {
    std::string bytes = test::DefinitionFileOf(kSavedTitle, kLongDefinition);
    bytes.insert(bytes.find("CMD 1\r\n") + 5, std::string(grow, 'x'));
    return bytes;
}

// The edit a hangup keeps: F1's definition typed anew.
std::string KeptBytes() {
    std::string bytes = kOldFile;
    bytes.replace(bytes.find(kLongDefinition + "1\r\n"), kLongDefinition.size() + 1, "Kept1");
    return bytes;
}

// What the run as the user hands back.
struct RunOutcome {
    bool ran = false;
    int status = -1;
    bool restored = false;
    std::string report;  // standard output (the report lands there)
    std::vector<std::string> stderr_lines;
};

RunOutcome RunAsUser(const VolumeCase& c, const std::string& path, const std::string& home) {
    const test::ChildResult run = test::RunInChild([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(c.group) != 0 || ::setuid(c.user) != 0) ::_exit(126);
        ::setenv("HOME", home.c_str(), 1);
        if (::chdir(home.c_str()) != 0) ::_exit(127);
        ScriptedPlatform p;
        p.stdout_is_console = false;
        Session session(p);
        bool edited = false;
        if (c.ending == Ending::Hangup) {
            p.Key(kF1Key.Event()).Text("Kept1").Key(kEnterKey.Event()).OutsideEndSignal(SIGHUP);
        } else {
            p.at_each_key = [&] {
                if (!std::exchange(edited, true)) session.file.slots.command[1] += std::string(c.grow, 'x');
            };
            // ESC, a new title and Enter save what was loaded and edited.
            p.Char(27).Text(kSavedTitle).Char(13);
        }
        const int status = RunValdrix(session, path);
        std::string text = std::string(p.console_restored ? "1" : "0") + std::to_string(p.stdout_bytes.size()) +
                           ":" + p.stdout_bytes;
        for (const std::string& line : p.stderr_lines) text += line + "\n";
        return std::pair{status, text};
    });
    RunOutcome o;
    if (!run.exited || run.status >= 124 || run.output.empty()) return o;
    o.ran = true;
    o.status = run.status;
    o.restored = run.output[0] == '1';
    const std::size_t colon = run.output.find(':');
    const std::size_t size = std::stoul(run.output.substr(1, colon - 1));
    o.report = run.output.substr(colon + 1, size);
    std::istringstream rest(run.output.substr(colon + 1 + size));
    for (std::string line; std::getline(rest, line);) o.stderr_lines.push_back(line);
    return o;
}

// Failed checks, gathered in the child that runs a case and handed back.
struct Problems {
    std::string text;
    void Check(bool ok, const std::string& what) {
        if (!ok) text += what + "\n";
    }
};

// Lays the case out on a fresh volume, runs it and checks everything;
// returns the failed checks, or "skip: why".
std::string RunCase(const VolumeKind& kind, const VolumeCase& c, const std::string& dir) {
    if (std::string why = PrivateMounts(); !why.empty()) return "skip: " + why;
    Volume volume(kind, dir, c.mebibytes, c.options);
    if (!volume.error().empty()) return "the volume: " + volume.error();
    const std::string bbs = volume / "BBS";
    const std::string path = bbs + "/MENU.DEF";
    const std::string home = dir + "/home";
    fs::create_directories(bbs);
    WriteBytes(path, kOldFile);
    if (c.second_link) fs::create_hard_link(path, bbs + "/MAIN.DEF");
    if (c.full) FillUp(volume / "FILLER");
    fs::create_directory(home);
    if (::chown(home.c_str(), c.user, c.group) != 0 || ::chmod(home.c_str(), 0700) != 0) return "cannot give away home";

    struct stat before {};
    ::stat(path.c_str(), &before);
    const auto contents = Contents(volume.root());
    const RunOutcome out = RunAsUser(c, path, home);
    if (!out.ran) return "the run as the user did not end normally";

    Problems p;
    const bool fails = c.ending == Ending::DiskFull;
    p.Check(out.status == (fails ? 1 : 0), "exit status " + std::to_string(out.status));
    p.Check(out.restored, "the console was not restored");
    std::vector<std::string> said = out.stderr_lines;
    if (fails) {
        // Told on standard error first, the file as named and the error.
        const std::string first = said.empty() ? "nothing" : said[0];
        p.Check(first == "valdrix: " + VisibleName(path) + ": Disk full (error 61)", "standard error: " + first);
        p.Check(out.report.rfind("\r\nDisk full in module VALDRIX  at address ", 0) == 0, "report: " + out.report);
        if (!said.empty()) said.erase(said.begin());
    } else {
        p.Check(out.report.empty(), "report: " + out.report);
    }

    // What the volume holds: the save, or the old file whole, and beside it
    // the kept edits where they are due.
    auto expected = contents;
    const std::string kept_bytes = c.ending == Ending::Hangup ? KeptBytes() : SavedBytes(c.grow);
    if (c.ending == Ending::Saved) {
        expected["BBS/MENU.DEF"] = SavedBytes(c.grow);
        if (c.second_link) expected["BBS/MAIN.DEF"] = SavedBytes(c.grow);
    }
    if (c.kept == Kept::Beside) expected["BBS/MENU.DEF.save"] = kept_bytes;
    const auto after = Contents(volume.root());
    p.Check(after == expected, "the volume holds " + Listed(after) + ", not " + Listed(expected));
    const auto in_home = Contents(home);
    const auto home_expected = c.kept == Kept::InHome ? std::map<std::string, std::string>{{"MENU.DEF.save", kept_bytes}}
                                                      : std::map<std::string, std::string>{};
    p.Check(in_home == home_expected, "home holds " + Listed(in_home));
    std::vector<std::string> notices;
    if (c.kept == Kept::Beside) notices.push_back(KeptEditsNotice(path + ".save"));
    if (c.kept == Kept::InHome) notices.push_back(KeptEditsNotice(home + "/MENU.DEF.save"));
    std::string stderr_text;
    for (const std::string& line : said) stderr_text += line + " | ";
    p.Check(said == notices, "standard error: " + stderr_text);

    // The volume shows every file with the one owner and mode it gives.
    struct stat now {};
    p.Check(::stat(path.c_str(), &now) == 0, "the file is gone");
    p.Check(now.st_uid == before.st_uid && now.st_gid == before.st_gid, "the file's owner or group changed");
    p.Check((now.st_mode & 07777) == (before.st_mode & 07777), "the file's mode changed");
    if (c.in_place || fails || c.ending == Ending::Hangup) {
        p.Check(now.st_ino == before.st_ino, "the file is not the same file");
    }

    // As the next machine to mount the volume finds it.
    const std::string unmounted = volume.Unmount();
    p.Check(unmounted.empty(), unmounted);
    const std::string checked = volume.Check();
    p.Check(checked.empty(), "the file system check: " + checked);
    const std::string mounted = volume.Mount();
    p.Check(mounted.empty(), "mounted again: " + mounted);
    const auto again = Contents(volume.root());
    p.Check(again == after, "mounted again, the volume holds " + Listed(again) + ", not " + Listed(after));
    const std::string unmounted_again = volume.Unmount();
    p.Check(unmounted_again.empty(), unmounted_again);
    return p.text;
}

const std::vector<VolumeCase> kVolumeCases = {
    {.name = "EditSaved", .ending = Ending::Saved, .grow = 5000},
    // Another user than the one the volume shows as every file's owner: the
    // save is made all the same, and the file shows that owner still.
    {.name = "EditSavedByAnotherUserOnASharedVolume",
     .ending = Ending::Saved,
     .options = kSharedVolume,
     .user = kOtherUser,
     .group = kOtherGroup},
    // A full volume: what fits the clusters the file has is saved, in
    // place; what needs more is "Disk full", the file whole, and the edits
    // go to the home directory, since the volume has no room for them.
    {.name = "FullVolumeSavesWhatFitsInPlace", .ending = Ending::Saved, .full = true, .in_place = true},
    {.name = "FullVolumeRefusesTheGrowth",
     .ending = Ending::DiskFull,
     .kept = Kept::InHome,
     .grow = 8000,
     .full = true},
    // A hangup after an edit keeps it in MENU.DEF.save beside the file. On
    // FAT the copy can be given neither a mode nor a group, and shows the
    // file's, and its name is claimed with an empty file it is renamed over
    // (no second link, no rename that refuses to replace).
    {.name = "HangupKeepsTheEdits", .ending = Ending::Hangup, .kept = Kept::Beside},
    // A second name for the file (NTFS has hard links, FAT none): rewritten
    // in place, both names see the save.
    {.name = "SecondHardLinkRewrittenInPlace", .ending = Ending::Saved, .grow = 300, .second_link = true,
     .in_place = true},
};

struct VolumeParam {
    const VolumeKind* kind;
    VolumeCase c;
};

void PrintTo(const VolumeParam& param, std::ostream* os) { *os << param.kind->name << " " << param.c.name; }

class SaveOnVolume : public ::testing::TestWithParam<VolumeParam> {};

TEST_P(SaveOnVolume, LosesNothingAndLeavesNothing) {
    const VolumeKind& kind = *GetParam().kind;
    VolumeCase c = GetParam().c;
    if (const std::string why = WhyNot(kind); !why.empty()) GTEST_SKIP() << why;
    const bool grows = c.ending == Ending::DiskFull || SavedBytes(c.grow).size() > kOldFile.size();
    if (&kind == &kFat && grows && kReservesByWritingPastTheEnd) {
        GTEST_SKIP() << "this build reserves room through glibc's posix_fallocate, which writes past the end of "
                        "the file, and fusefat refuses that (EPERM)";
    }
    // A build that cannot read a file's access list keeps a copy beside it
    // to the owner's bits, which neither volume can show (each shows the
    // mount's mode): the copy goes to the home directory.
    if (!VALDRIX_HAVE_LINUX_XATTR && c.kept == Kept::Beside) c.kept = Kept::InHome;
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const test::ChildResult laid = test::RunInChild([&] { return std::pair{0, RunCase(kind, c, dir.path())}; });
    ASSERT_TRUE(laid.exited) << laid.output;
    if (laid.output.rfind("skip: ", 0) == 0) GTEST_SKIP() << laid.output.substr(6);
    EXPECT_EQ(laid.output, "");
}

std::vector<VolumeParam> AllCases() {
    std::vector<VolumeParam> all;
    for (const VolumeKind* kind : {&kFat, &kNtfs}) {
        for (const VolumeCase& c : kVolumeCases) {
            if (!c.second_link || kind->hard_links) all.push_back({kind, c});
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Volumes, SaveOnVolume, ::testing::ValuesIn(AllCases()), [](const auto& info) {
    return std::string(info.param.kind->name) + "_" + info.param.c.name;
});

// Every state a crash during a save on the volume can leave, from the
// save's own system calls, on each road the volume can lay out: none may
// leave the menu torn.
class CrashStatesOnVolume : public ::testing::TestWithParam<const VolumeKind*> {};

TEST_P(CrashStatesOnVolume, NoneTearsTheMenu) {
    const VolumeKind& kind = *GetParam();
    if (const std::string why = WhyNot(kind); !why.empty()) GTEST_SKIP() << why;
    for (const char* tool : {"strace", "python3"}) {
        if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    // The roads each volume can lay out: FAT has neither hard links nor
    // modes, NTFS has hard links.
    const std::vector<std::string> roads =
        kind.hard_links ? std::vector<std::string>{"rename", "in-place-link"} : std::vector<std::string>{"rename"};
    std::string road_list;
    for (const std::string& road : roads) road_list += (road_list.empty() ? "" : ",") + road;
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const test::ChildResult run = test::RunInChild([&] {
        if (std::string why = PrivateMounts(); !why.empty()) return std::pair{3, "skip: " + why};
        Volume volume(kind, dir.path(), 16, kNobodysVolume);
        if (!volume.error().empty()) return std::pair{1, "the volume: " + volume.error()};
        test::ChildProgram p;
        p.program = "python3";
        p.arguments = {std::string(VALDRIX_SOURCE_DIR) + "/tools/crash_states/crash_states.py", "--driver",
                       VALDRIX_SAVE_DRIVER, "--volume", volume.root(), "--roads", road_list,
                       "--require-untorn", "all"};
        // A sanitized driver runs under strace, where LeakSanitizer cannot.
        const char* asan = std::getenv("ASAN_OPTIONS");
        p.set_environment = {{"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
        const test::ChildOutcome done = test::RunChild(p);
        std::string text = done.out + done.err;
        const std::string unmounted = volume.Unmount();
        const std::string checked = volume.Check();
        if (!unmounted.empty() || !checked.empty()) return std::pair{1, text + unmounted + checked};
        return std::pair{done.status(), text};
    });
    ASSERT_TRUE(run.exited) << run.output;
    if (run.output.rfind("skip: ", 0) == 0) GTEST_SKIP() << run.output.substr(6);
    // The table, for the log.
    std::cout << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    // Each road was laid out and explored under both models.
    for (const std::string& road : roads) {
        for (const std::string model : {"ordered", "worst"}) {
            std::istringstream lines(run.output);
            bool found = false;
            for (std::string line; std::getline(lines, line);) {
                std::istringstream words(line);
                std::string r, m;
                int states = 0, old_count = 0, new_count = 0, rescued = 0, torn = -1;
                if (words >> r >> m >> states >> old_count >> new_count >> rescued >> torn && r == road && m == model) {
                    found = true;
                    EXPECT_GT(states, 0) << road << "/" << model;
                    EXPECT_EQ(torn, 0) << road << "/" << model;
                }
            }
            EXPECT_TRUE(found) << "no row for " << road << "/" << model;
        }
    }
}

void PrintTo(const VolumeKind* kind, std::ostream* os) { *os << kind->name; }

INSTANTIATE_TEST_SUITE_P(Volumes, CrashStatesOnVolume, ::testing::Values(&kFat, &kNtfs),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace vx
