// Faults met while the definition file is saved, on real files, through a
// whole run by an unprivileged user (the superuser sets each case up, then
// the run drops to nobody, or to alice, who shares a group with mallory):
// the files a system operator really has (a directory the user cannot
// write, or cannot read, someone else's sticky directory, a file of another
// owner, a second hard link, a bind mount, a full disk, access lists),
// names that are not regular files, links planted by another user at any
// depth, a file or a directory swapped between the load and the save by
// another user, another run's save meanwhile, and a lock held by a reader.
//
// Every case checks the file's bytes, owner, group, mode, access list, link
// count and inode, the listing of the directories involved, the file that
// keeps the edits where one is due (its mode and access list too), the
// lines on standard error, and that the console was restored. The run
// ends with status 0 and, where the save cannot be done, with status 1, the
// report naming why and a first line on standard error that names the file
// and the error.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include "file/definition_file.h"
#include "file/kept_copy.h"
#include "file/kept_edits.h"
#include "file/path_walk.h"
#include "base/visible_name.h"
#include "faults/fault_layout.h"
#include "support/child_run.h"
#include "support/private_mounts.h"
#include "support/session.h"
#include "support/temporary_places.h"
#include "valdrix_features.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
// The support's files, runs as another user and mounts, and the cases'
// layout (faults/fault_layout.h).
using namespace test;

// Other users and a group of the system, by number only (the kernel
// knows no names): mallory and alice, who share the group, and alice's
// own group.
constexpr uid_t kOtherUser = 4243;
constexpr gid_t kSharedGroup = 4242;
constexpr uid_t kAlice = 4244;
constexpr gid_t kAliceGroup = 4244;

// How the save is reached: /NEW writes the template over the file at
// start (and ESC saves it once more); ESC saves what was loaded, with the
// title typed at the prompt.
enum class SaveWay { NewTemplate, Closing };

const std::string kClosingTitle = "Saved Title";

// What the save writes; `grow` characters are added to command line 1 by
// an edit before ESC.
std::string SavedBytes(SaveWay way, std::size_t grow) {
    if (way == SaveWay::NewTemplate) return DefinitionBytes(NewFileTemplate());
    std::string bytes = test::DefinitionFileOf(kClosingTitle);
    bytes.insert(bytes.find("CMD 1\r\n") + 5, std::string(grow, 'x'));
    return bytes;
}

// Something mallory does while the user edits, in a process of her own
// made before the run drops its privileges; Act() has it done and waits.
class OtherUsersHand {
public:
    explicit OtherUsersHand(const std::function<void()>& deed) {
        if (!deed || ::pipe(go_) != 0 || ::pipe(done_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const gid_t groups[] = {kSharedGroup};
            char byte = 0;
            if (::setgroups(1, groups) == 0 && ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0 &&
                ::read(go_[0], &byte, 1) == 1) {
                try {
                    deed();
                    byte = 1;
                } catch (...) {
                    byte = 2;
                }
            }
            [[maybe_unused]] const ssize_t told = ::write(done_[1], &byte, 1);
            ::_exit(0);
        }
    }
    ~OtherUsersHand() {
        if (pid_ <= 0) return;
        ::close(go_[1]);
        ::waitpid(pid_, nullptr, 0);
    }
    // Whether the deed was done.
    bool Act() {
        if (pid_ <= 0) return true;
        char byte = 0;
        return ::write(go_[1], &byte, 1) == 1 && ::read(done_[0], &byte, 1) == 1 && byte == 1;
    }

private:
    pid_t pid_ = -1;
    int go_[2] = {-1, -1};
    int done_[2] = {-1, -1};
};

// Runs something as the user when the program takes its first key, after
// the load and before the save.
struct HookedPlatform : ScriptedPlatform {
    std::function<void()> at_first_key;
    KeyEvent TakeKey() override {
        const KeyEvent key = ScriptedPlatform::TakeKey();
        if (at_first_key) std::exchange(at_first_key, nullptr)();
        return key;
    }
};

// The files of one case, laid out by the superuser in a scratch directory.
struct Layout {
    std::string path{};                  // the name given on the command line
    std::string written{};               // the file the save writes (a link's target)
    std::vector<std::string> also{};     // other names of that file, which see its bytes
    std::vector<std::string> watched{};  // directories whose listing must stay as it was
    std::function<void()> at_first_key = [] {};  // done by the user between load and save
    std::string written_before;        // where `written` is before the first key, if elsewhere
    std::vector<gid_t> groups;         // the user's supplementary groups
    std::string cwd;                   // where the run starts (default: the scratch directory)
    std::function<void()> as_the_user = [] {};  // limits the user's run takes on
    std::function<void()> clean_up = [] {};     // what lies outside the scratch directory
    std::string skip;                  // why the case cannot be laid out here
    std::function<void()> by_mallory = nullptr;  // done by mallory between load and save
    // Copies of other bytes that must appear beside the file (the name in
    // the file's directory, and the bytes), and the lines standard error
    // must say besides where the edits went.
    std::vector<std::pair<std::string, std::string>> kept_aside;
    std::vector<std::string> said;
    std::vector<std::string> not_made;  // paths that must not exist after the run
    std::string loaded;                 // the file loaded, if neither `written` nor `written_before`
    // $HOME for the run, when not the user's own scratch home ("" unset).
    std::optional<std::string> home;
    // What the copy of the edits must be named, when not NAME.save.
    std::string kept_name;
    // $TMPDIR for the run, when not the case's own (made by the run).
    std::string temporary;
    // No temporary directory takes a copy: $TMPDIR is closed to the user,
    // /var/tmp and /tmp are read-only.
    bool no_temporary_places = false;
    // The user changes the file's mode or access list during the session.
    bool rights_changed = false;
    std::string home_env;               // $HOME for the run, if not the scratch directory's home
    // Entries of the watched directories there before the run that must be
    // gone after it (what the save removes, or a deed renames away).
    std::vector<std::string> removed;
};

// Where the edits are to be kept; Lost: nowhere, and standard error says
// so. InTemporary: in a private directory (valdrix-XXXXXX) made in $TMPDIR.
enum class Kept { Nowhere, Beside, InHome, InTemporary, Lost };

// What one way to the save must end in.
struct Outcome {
    // The texts of which the report must name one; empty: the save succeeds.
    std::vector<std::string> reports;
    Kept kept = Kept::Nowhere;
    // Why, on the first line of standard error, after the error's number.
    std::string why;
    Outcome() = default;
    Outcome(std::vector<std::string> r, Kept k = Kept::Nowhere, std::string w = "")
        : reports(std::move(r)), kept(k), why(std::move(w)) {}
};
// What the build's file calls can see: a directory that may be entered
// but not read is held only through a path descriptor or one opened to be
// searched; access lists are read (and removed from a new file) only
// through the extended-attribute calls.
constexpr bool kHoldsUnreadableDirectories = VALDRIX_HAVE_O_PATH || VALDRIX_HAVE_O_SEARCH;
constexpr bool kSeesAccessLists = VALDRIX_HAVE_LINUX_XATTR;
// A file is replaced by a new one only where its attributes can be read,
// to be given to the new one.
constexpr bool kRenameRoad = VALDRIX_HAVE_LINUX_XATTR;

const Outcome kSaved{};
const Outcome kRefused{{"Path/File access error"}};
const Outcome kRefusedAndKept{{"Path/File access error"}, Kept::Beside};

// nobody, root, or alice (in mallory's group).
enum class User { Unprivileged, Superuser, Alice };

struct SaveFaultCase {
    const char* name;
    std::function<Layout(const ScratchDir&)> lay_out;
    std::optional<Outcome> with_new;  // /NEW at start (nullopt: not a case for it)
    std::optional<Outcome> with_esc;  // ESC after a load
    bool in_place = false;            // a success must keep the file's inode
    std::size_t grow = 0;             // characters an edit adds before ESC
    bool needs_root = false;          // other owners, mounts
    User user = User::Unprivileged;
    bool renamed = false;             // a success must have put a new file in place of the old
};

void PrintTo(const SaveFaultCase& c, std::ostream* os) { *os << c.name; }

// Failed checks, gathered in the child that runs a case and handed back.
struct Problems {
    std::string text;
    void Check(bool ok, const std::string& what) {
        if (!ok) text += what + "\n";
    }
};

// What the run as the user hands back.
struct RunOutcome {
    std::string report;  // standard output (the report lands there)
    std::vector<std::string> stderr_lines;
    bool restored = false;
    bool stderr_before_restore = false;
};

std::string Encoded(const ScriptedPlatform& p) {
    std::string text = std::string(p.console_restored ? "1" : "0") + (p.stderr_before_restore ? "1" : "0");
    text += std::to_string(p.stdout_bytes.size()) + ":" + p.stdout_bytes;
    for (const std::string& line : p.stderr_lines) text += line + "\n";
    return text;
}

RunOutcome Decoded(const std::string& text) {
    RunOutcome o;
    if (text.size() < 3) return o;
    o.restored = text[0] == '1';
    o.stderr_before_restore = text[1] == '1';
    const auto colon = text.find(':');
    const std::size_t size = std::stoul(text.substr(2, colon - 2));
    o.report = text.substr(colon + 1, size);
    std::istringstream rest(text.substr(colon + 1 + size));
    for (std::string line; std::getline(rest, line);) o.stderr_lines.push_back(line);
    return o;
}

// Runs Valdrix on `path` up to and through the save, with standard output
// redirected so that a report lands in it.
std::pair<int, std::string> RunSave(SaveWay way, const Layout& layout, std::size_t grow, OtherUsersHand& hand) {
    HookedPlatform p;
    p.stdout_is_console = false;
    if (way == SaveWay::NewTemplate) {
        // The template is written and loaded; ESC and Enter save it as it is.
        p.Char(27).Char(13);
        const int status = RunValdrix(p, "/NEW " + layout.path);
        return {status, Encoded(p)};
    }
    Session session(p);
    p.at_first_key = [&] {
        session.file.slots.command[1] += std::string(grow, 'x');
        layout.at_first_key();
        if (!hand.Act()) ::_exit(124);
    };
    // The editor loads the file; ESC, a new title and Enter save it.
    p.Char(27).Text(kClosingTitle).Char(13);
    const int status = RunValdrix(session, layout.path);
    return {status, Encoded(p)};
}

void BecomeTheUser(const Layout& layout, User user) {
    if (!RunningAsRoot() || user == User::Superuser) return;
    if (user == User::Alice) {
        const gid_t groups[] = {kSharedGroup};
        if (::setgroups(1, groups) != 0 || ::setgid(kAliceGroup) != 0 || ::setuid(kAlice) != 0) ::_exit(126);
        return;
    }
    if (!test::BecomeNobody(layout.groups)) ::_exit(126);
}

uid_t TheUser(User user) {
    if (!RunningAsRoot() || user == User::Superuser) return ::geteuid();
    return user == User::Alice ? kAlice : kNobody;
}

Layout LayoutOf(const std::string& path, const std::string& written, const std::vector<std::string>& also = {},
                const std::vector<std::string>& watched = {}) {
    Layout l;
    l.path = path;
    l.written = written;
    l.also = also;
    l.watched = watched;
    return l;
}

Layout Skipped(const std::string& why) {
    Layout l;
    l.skip = why;
    return l;
}

// setfacl, as the superuser does it.
void SetAcl(const std::string& what, const std::string& path) {
    const std::string command = "setfacl " + what + " '" + path + "'";
    Check(std::system(command.c_str()) == 0, command);
}

// The user's own file in the user's own directory.
Layout OwnFile(const ScratchDir& d, const std::string& sub = "files") {
    const std::string file = MadeOwnFile(d / sub);
    return LayoutOf(file, file, {}, {d / sub});
}

// A small tmpfs at `dir`, in a mount namespace of the child's own, for
// the case to fill up.
std::string FullFileSystemAt(const std::string& dir) {
    if (std::string why = PrivateMounts(); !why.empty()) return why;
    return SmallFileSystemAt(dir);
}

// The user's own file alone on a full disk.
Layout OwnFileOnAFullDisk(const ScratchDir& d) {
    const std::string full = d / "full";
    if (std::string why = FullFileSystemAt(full); !why.empty()) return Skipped(why);
    const std::string file = MadeOwnFileOnAFullDisk(full);
    return LayoutOf(file, file, {}, {full});
}

// Swaps the file the user loaded for what lies at `spare`, as another
// program might between the load and the save.
std::function<void()> SwapFor(const std::string& spare, const std::string& path) {
    return [spare, path] { Check(::rename(spare.c_str(), path.c_str()) == 0, "swap in " + spare); };
}

const std::vector<SaveFaultCase> kSaveFaults = {
    {"FileSizeLimit",
     [](const ScratchDir& d) {
         Layout l = OwnFile(d);
         l.as_the_user = [] {
             // The limit must fail the write, not end the process.
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{100, 100};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         };
         return l;
     },
     // The file that would keep the edits meets the same limit.
     Outcome{{"Disk full"}}, Outcome{{"Disk full"}, Kept::Lost}},
    {"DirectoryNotWritable",
     [](const ScratchDir& d) {
         const std::string locked = d / "locked";
         MadeDirectory(locked, kNobody, 0755);
         Made(locked + "/menu.def", kOldFile, kNobody, kNoGroup, 0666);
         ::chmod(locked.c_str(), 0555);
         return LayoutOf(locked + "/menu.def", locked + "/menu.def", {}, {locked});
     },
     kSaved, kSaved, true},
    {"NewFileInDirectoryNotWritable",
     [](const ScratchDir& d) {
         const std::string locked = d / "locked";
         MadeDirectory(locked, kNobody, 0555);
         return LayoutOf(locked + "/menu.def", locked + "/menu.def", {}, {locked});
     },
     kRefused, std::nullopt},
    {"ReadOnlyFile",
     [](const ScratchDir& d) {
         Layout l = OwnFile(d);
         ::chmod(l.written.c_str(), 0444);
         return l;
     },
     kRefused, kRefusedAndKept},
    {"SomeoneElsesStickyDirectory",
     [](const ScratchDir& d) {
         const std::string shared = d / "tmp";
         MadeDirectory(shared, 0, 01777);
         Made(shared + "/menu.def", kOldFile, 0, 0, 0666);
         return LayoutOf(shared + "/menu.def", shared + "/menu.def", {}, {shared});
     },
     kSaved, kSaved, true, 0, true},
    {"AnotherOwnerAndAWritableGroup",
     [](const ScratchDir& d) {
         Layout l = OwnFile(d);
         Made(l.written, kOldFile, 0, kSharedGroup, 0664);
         l.groups = {kSharedGroup};
         return l;
     },
     kSaved, kSaved, true, 0, true},
    {"SecondHardLink",
     [](const ScratchDir& d) {
         Layout l = OwnFile(d);
         MadeDirectory(d / "other", kNobody, 0755);
         fs::create_hard_link(l.written, d / "other/menu.def");
         l.also = {d / "other/menu.def"};
         l.watched.push_back(d / "other");
         return l;
     },
     kSaved, kSaved, true},
    {"BindMountedFile",
     [](const ScratchDir& d) {
         Layout l = OwnFile(d, "host");
         MadeDirectory(d / "container", kNobody, 0755);
         Made(d / "container/menu.def", "", kNobody, kNoGroup, 0644);
         if (std::string why = PrivateMounts(); !why.empty()) return Skipped(why);
         if (::mount(l.written.c_str(), (d / "container/menu.def").c_str(), nullptr, MS_BIND, nullptr) != 0) {
             return Skipped("no bind mount can be made here");
         }
         l.path = d / "container/menu.def";
         l.watched.push_back(d / "container");
         return l;
     },
     kSaved, kSaved, true, 0, true},
    // A full disk: what fits the blocks the file has is still saved, in
    // place; what needs more is "Disk full", the file as it was, and the
    // edits go to the home directory.
    {"FullDisk", [](const ScratchDir& d) { return OwnFileOnAFullDisk(d); },
     kSaved, Outcome{{"Disk full"}, Kept::InHome}, true, 8000, true},
    {"FullDiskAndASecondHardLink",
     [](const ScratchDir& d) {
         const std::string full = d / "full";
         if (std::string why = FullFileSystemAt(full); !why.empty()) return Skipped(why);
         MadeDirectory(full, kNobody, 0755);
         Made(full + "/menu.def", kOldFile, kNobody, kNoGroup, 0644);
         fs::create_hard_link(full + "/menu.def", full + "/second.def");
         FillUp(full);
         return LayoutOf(full + "/menu.def", full + "/menu.def", {full + "/second.def"}, {full});
     },
     kSaved, Outcome{{"Disk full"}, Kept::InHome}, true, 8000, true},
    // ramfs reserves nothing and gives no free-space figures: the rewrite in
    // place goes on without them.
    {"NoRoomCanBeReserved",
     [](const ScratchDir& d) {
         const std::string ram = d / "ram";
         if (std::string why = PrivateMounts(); !why.empty()) return Skipped(why);
         fs::create_directories(ram);
         if (::mount("ramfs", ram.c_str(), "ramfs", 0, nullptr) != 0) return Skipped("no ramfs can be mounted here");
         MadeDirectory(ram, kNobody, 0755);
         Made(ram + "/menu.def", kOldFile, kNobody, kNoGroup, 0644);
         fs::create_hard_link(ram + "/menu.def", ram + "/second.def");
         return LayoutOf(ram + "/menu.def", ram + "/menu.def", {ram + "/second.def"}, {ram});
     },
     kSaved, kSaved, true, 8000, true},
    // Nothing that is not a regular file is opened: the load, /NEW and the
    // save refuse it at once.
    {"FifoAsTheFile",
     [](const ScratchDir& d) {
         Layout l = OwnFile(d);
         fs::remove(l.written);
         ::mkfifo(l.written.c_str(), 0666);
         return l;
     },
     kRefused, kRefused},
    {"DeviceAsTheFile", [](const ScratchDir&) { return LayoutOf("/dev/zero", "/dev/zero"); }, kRefused, kRefused},
    {"FileSwappedForAFifoBeforeTheSave",
     [](const ScratchDir& d) {
         Layout l = OwnFile(d);
         MadeDirectory(d / "spare", kNobody, 0755);
         Check(::mkfifo((d / "spare/fifo").c_str(), 0666) == 0, "make a FIFO");
         if (RunningAsRoot()) Check(::chown((d / "spare/fifo").c_str(), kNobody, kNoGroup) == 0, "give away the FIFO");
         l.at_first_key = SwapFor(d / "spare/fifo", l.path);
         l.written_before = d / "spare/fifo";
         return l;
     },
     std::nullopt, kRefusedAndKept},
    // Links planted by another user in a shared sticky directory are not
    // followed, at the load, at /NEW or along the path; the user's own and
    // the directory owner's are.
    {"LinkPlantedInAStickyDirectory",
     [](const ScratchDir& d) {
         Layout own = OwnFile(d);
         MadeDirectory(d / "tmp", 0, 01777);
         MadeLink(own.written, d / "tmp/menu.def", kOtherUser);
         Layout l = LayoutOf(d / "tmp/menu.def", own.written, {}, {d / "tmp", d / "files"});
         l.said = {RefusedLinkNotice(d / "tmp/menu.def")};
         return l;
     },
     kRefused, kRefused, false, 0, true},
    {"DirectoryLinkPlantedInAStickyDirectory",
     [](const ScratchDir& d) {
         Layout own = OwnFile(d);
         MadeDirectory(d / "tmp", 0, 01777);
         MadeLink(d / "files", d / "tmp/bbs", kOtherUser);
         Layout l = LayoutOf(d / "tmp/bbs/menu.def", own.written, {}, {d / "tmp", d / "files"});
         l.said = {RefusedLinkNotice(d / "tmp/bbs")};
         return l;
     },
     kRefused, kRefused, false, 0, true},
    {"OwnLinkInAStickyDirectory",
     [](const ScratchDir& d) {
         Layout own = OwnFile(d);
         MadeDirectory(d / "tmp", 0, 01777);
         MadeLink(own.written, d / "tmp/menu.def", kNobody);
         return LayoutOf(d / "tmp/menu.def", own.written, {}, {d / "tmp", d / "files"});
     },
     kSaved, kSaved, true, 0, true},
    {"DirectoryOwnersLinkInAStickyDirectory",
     [](const ScratchDir& d) {
         Layout own = OwnFile(d);
         MadeDirectory(d / "tmp", 0, 01777);
         MadeLink(own.written, d / "tmp/menu.def", 0);
         return LayoutOf(d / "tmp/menu.def", own.written, {}, {d / "tmp", d / "files"});
     },
     kSaved, kSaved, true, 0, true},
    // Only the file loaded, or one its owner put in its place, is written.
    {"FileSwappedForALinkBeforeTheSave",
     [](const ScratchDir& d) {
         Layout l = OwnFile(d);
         const Layout target = OwnFile(d, "elsewhere");
         MadeDirectory(d / "spare", kNobody, 0755);
         MadeLink(target.written, d / "spare/link", kOtherUser);
         l.at_first_key = SwapFor(d / "spare/link", l.path);
         l.written = target.written;
         l.watched.push_back(d / "elsewhere");
         return l;
     },
     std::nullopt, kRefusedAndKept, false, 0, true},
    {"FileSwappedForOneOfAnotherOwner",
     [](const ScratchDir& d) {
         Layout l = OwnFile(d);
         MadeDirectory(d / "spare", kNobody, 0755);
         Made(d / "spare/menu.def", kOldFile, kOtherUser, kNoGroup, 0666);
         l.at_first_key = SwapFor(d / "spare/menu.def", l.path);
         l.written_before = d / "spare/menu.def";
         return l;
     },
     std::nullopt, kRefusedAndKept, false, 0, true},
    {"FileReplacedByItsOwnerBeforeTheSave",  // as another editor's save does
     [](const ScratchDir& d) {
         Layout l = OwnFile(d);
         MadeDirectory(d / "spare", kNobody, 0755);
         Made(d / "spare/menu.def", kOldFile, kNobody, kNoGroup, 0640);
         l.at_first_key = SwapFor(d / "spare/menu.def", l.path);
         l.written_before = d / "spare/menu.def";
         return l;
     },
     // Never rewritten in place: where the build cannot make a new file
     // what the old one is, the save is refused.
     std::nullopt, kRenameRoad ? kSaved : kRefusedAndKept},
    {"RelativeLink",
     [](const ScratchDir& d) {
         Layout l = OwnFile(d);
         MadeLink("menu.def", d / "files/link.def", kNobody);
         l.path = d / "files/link.def";
         return l;
     },
     kSaved, kSaved, true},
    {"LinkIntoAnotherDirectory",
     [](const ScratchDir& d) {
         Layout l = OwnFile(d, "real");
         MadeDirectory(d / "links", kNobody, 0755);
         MadeLink(l.written, d / "links/menu.def", kNobody);
         l.path = d / "links/menu.def";
         l.watched.push_back(d / "links");
         return l;
     },
     kSaved, kSaved, true},
    {"OddPermissionsKept",
     [](const ScratchDir& d) {
         Layout l = OwnFile(d);
         ::chmod(l.written.c_str(), 0604);
         return l;
     },
     kSaved, kSaved},
    {"GroupOnlyPermissionsKept",
     [](const ScratchDir& d) {
         Layout l = OwnFile(d);
         ::chmod(l.written.c_str(), 0660);
         return l;
     },
     kSaved, kSaved},
    {"SuperuserKeepsTheOwner",  // on the rename road, the new file is given away
     [](const ScratchDir& d) { return OwnFile(d); }, kSaved, kSaved, false, 0, true, User::Superuser},
    // "/newdir-..." is that directory at the root, not /NEW and "ir-...".
    {"AbsolutePathStartingWithNew",
     [](const ScratchDir& d) {
         std::string at_root = "/newdir-XXXXXX";
         if (::mkdtemp(at_root.data()) == nullptr) return Skipped("no directory can be made at /");
         Layout l;
         l.clean_up = [at_root] { fs::remove_all(at_root); };
         MadeDirectory(at_root, kNobody, 0755);
         Made(at_root + "/menu.def", kOldFile, kNobody, kNoGroup, 0644);
         // Where the template would go if "/new" were taken for the switch.
         const std::string wrong = d / ("cwd/ir-" + at_root.substr(8));
         MadeDirectory(wrong, kNobody, 0755);
         l.path = l.written = at_root + "/menu.def";
         l.watched = {at_root, wrong};
         l.cwd = d / "cwd";
         return l;
     },
     kSaved, kSaved, false, 0, true},
    // Root edits its own link to mallory's file; mallory replaces her file
    // by a link to a file that does not exist: nothing is made there.
    {"LoadedLinksTargetSwappedForALinkToNothing",
     [](const ScratchDir& d) {
         MadeDirectory(d / "mallory", kOtherUser, 0755);
         Made(d / "mallory/menu.def", kOldFile, kOtherUser, kNoGroup, 0644);
         MadeDirectory(d / "srv", 0, 0755);
         MadeDirectory(d / "cron", 0, 0755);
         MadeLink(d / "mallory/menu.def", d / "srv/menu.def", 0);
         Layout l = LayoutOf(d / "srv/menu.def", d / "cron/anything", {}, {d / "srv", d / "cron"});
         l.written_before = d / "cron/anything";
         l.by_mallory = [d = d.path()] {
             fs::remove(d + "/mallory/menu.def");
             fs::create_symlink(d + "/cron/anything", d + "/mallory/menu.def");
         };
         l.not_made = {d / "cron/anything"};
         l.loaded = d / "mallory/menu.def";
         l.said = {RefusedLinkNotice(d / "mallory/menu.def")};
         return l;
     },
     std::nullopt, Outcome{{"Path/File access error"}, Kept::InHome}, false, 0, true, User::Superuser},
    // A member of the directory's group puts a link to another directory
    // in place of the one root loaded from: the other directory's file is
    // not written, and the edits are not kept where the name now leads.
    {"DirectorySwappedForALinkToAnother",
     [](const ScratchDir& d) {
         MadeDirectory(d / "bbs", 0, 02775, kSharedGroup);
         MadeDirectory(d / "bbs/menus", 0, 02775, kSharedGroup);
         Made(d / "bbs/menus/main.def", kOldFile, 0, kSharedGroup, 0644);
         MadeDirectory(d / "other", 0, 0755);
         Made(d / "other/main.def", kOldFile, 0, 0, 0644);
         Layout l = LayoutOf(d / "bbs/menus/main.def", d / "other/main.def", {}, {d / "other"});
         l.by_mallory = [d = d.path()] {
             fs::rename(d + "/bbs/menus", d + "/bbs/menus.old");
             fs::create_symlink(d + "/other", d + "/bbs/menus");
         };
         l.said = {RefusedLinkNotice(d / "bbs/menus")};
         return l;
     },
     std::nullopt, Outcome{{"Path/File access error"}, Kept::InHome}, false, 0, true, User::Superuser},
    {"DirectorySwappedForALinkToOneWithoutTheFile",
     [](const ScratchDir& d) {
         MadeDirectory(d / "bbs", 0, 02775, kSharedGroup);
         MadeDirectory(d / "bbs/menus", 0, 02775, kSharedGroup);
         Made(d / "bbs/menus/main.def", kOldFile, 0, kSharedGroup, 0644);
         MadeDirectory(d / "other", 0, 0755);
         Layout l = LayoutOf(d / "bbs/menus/main.def", d / "bbs/menus.old/main.def", {}, {d / "other"});
         l.written_before = d / "bbs/menus/main.def";
         l.by_mallory = [d = d.path()] {
             fs::rename(d + "/bbs/menus", d + "/bbs/menus.old");
             fs::create_symlink(d + "/other", d + "/bbs/menus");
         };
         l.not_made = {d / "other/main.def"};
         l.said = {RefusedLinkNotice(d / "bbs/menus")};
         return l;
     },
     std::nullopt, Outcome{{"Path/File access error"}, Kept::InHome}, false, 0, true, User::Superuser},
    // A link met through another link is held to the same rule: root's
    // own link leads into a shared sticky directory, where mallory's link
    // leads on to root's private directory.
    {"LinkMetThroughAnotherLink",
     [](const ScratchDir& d) {
         MadeDirectory(d / "secret", 0, 0700);
         Made(d / "secret/menu.def", kOldFile, 0, 0, 0600);
         MadeDirectory(d / "tmp", 0, 01777);
         MadeLink(d / "secret", d / "tmp/bbsm", kOtherUser);
         MadeDirectory(d / "root", 0, 0755);
         MadeLink(d / "tmp/bbsm", d / "root/menus", 0);
         Layout l = LayoutOf(d / "root/menus/menu.def", d / "secret/menu.def", {}, {d / "secret", d / "tmp"});
         l.said = {RefusedLinkNotice(d / "tmp/bbsm")};
         return l;
     },
     kRefused, kRefused, false, 0, true, User::Superuser},
    // alice's file, without an access list, in her directory whose default
    // list gives mallory read and write: a save does not give the file that
    // list; a file's own list stays as it was; the copy of the edits beside
    // a file grants no more than the file.
    {"DefaultAclOfTheDirectoryNotInherited",
     [](const ScratchDir& d) {
         MadeDirectory(d / "alice", kAlice, 0755, kAliceGroup);
         Made(d / "alice/menu.def", kOldFile, kAlice, kAliceGroup, 0640);
         SetAcl("-d -m u:4243:rw", d / "alice");
         return LayoutOf(d / "alice/menu.def", d / "alice/menu.def", {}, {d / "alice"});
     },
     kSaved, kSaved, false, 0, true, User::Alice},
    {"AclOfTheFileKept",
     [](const ScratchDir& d) {
         MadeDirectory(d / "alice", kAlice, 0755, kAliceGroup);
         Made(d / "alice/menu.def", kOldFile, kAlice, kSharedGroup, 0660);
         SetAcl("-m g::-,u:4243:r", d / "alice/menu.def");
         return LayoutOf(d / "alice/menu.def", d / "alice/menu.def", {}, {d / "alice"});
     },
     kSaved, kSaved, false, 0, true, User::Alice},
    {"EditsKeptBesideAReadOnlyFileUnderADefaultAcl",
     [](const ScratchDir& d) {
         MadeDirectory(d / "alice", kAlice, 0755, kAliceGroup);
         Made(d / "alice/menu.def", kOldFile, kAlice, kAliceGroup, 0440);
         SetAcl("-d -m u:4243:rw", d / "alice");
         return LayoutOf(d / "alice/menu.def", d / "alice/menu.def", {}, {d / "alice"});
     },
     kRefused, kRefusedAndKept, false, 0, true, User::Alice},
    // Another run saved the file since this one loaded it: what it saved is
    // kept beside before this save writes over it.
    {"AnotherRunSavedMeanwhile",
     [](const ScratchDir& d) {
         Layout l = OwnFile(d);
         const std::string theirs = test::DefinitionFileOf("Their Title");
         l.at_first_key = [path = l.path, theirs] { WriteBytes(path, theirs); };
         l.kept_aside = {{l.path + ".save", theirs}};
         l.said = {OtherSaveKeptNotice(l.path, l.path + ".save")};
         return l;
     },
     std::nullopt, kSaved},
    // A lock held by a reader keeps neither the load nor the save out.
    {"LockHeldByAReader",
     [](const ScratchDir& d) {
         Layout l = OwnFile(d);
         const int reader = ::open(l.written.c_str(), O_RDONLY | O_CLOEXEC);
         Check(reader >= 0 && ::flock(reader, LOCK_EX | LOCK_NB) == 0, "lock the file");
         l.clean_up = [reader] { ::close(reader); };
         return l;
     },
     kSaved, kSaved},
    // A file the group may write, in a directory only its group may enter,
    // on a full disk: the edits go to the home directory, for the user
    // alone.
    {"GroupFileInAClosedDirectoryOnAFullDisk",
     [](const ScratchDir& d) {
         const std::string full = d / "full";
         if (std::string why = FullFileSystemAt(full); !why.empty()) return Skipped(why);
         MadeDirectory(full, 0, 0750, kSharedGroup);
         Made(full + "/menu.def", kOldFile, 0, kSharedGroup, 0664);
         FillUp(full);
         Layout l = LayoutOf(full + "/menu.def", full + "/menu.def", {}, {full});
         l.groups = {kSharedGroup};
         return l;
     },
     kSaved, Outcome{{"Disk full"}, Kept::InHome}, true, 8000, true},
    // A directory the user may write and enter but not read: the save
    // renames as anywhere, and its name is made durable all the same.
    // Where such a directory cannot be held, the file in it is refused,
    // untouched.
    {"DirectoryWritableButNotReadable",
     [](const ScratchDir& d) {
         Layout l = OwnFile(d);
         ::chmod((d / "files").c_str(), 0333);
         return l;
     },
     kHoldsUnreadableDirectories ? kSaved : kRefused, kHoldsUnreadableDirectories ? kSaved : kRefused},
    // Names are shown with their control bytes made visible.
    {"NameWithControlBytes",
     [](const ScratchDir& d) {
         Layout l = OwnFile(d, "files\x1b]2;owned\x07\x1b[2J");
         ::chmod(l.written.c_str(), 0444);
         return l;
     },
     kRefused, kRefusedAndKept},
};

// The copies a save makes (the rescue copy of a rewrite in place, the edits
// kept after a failed save, what another run saved meanwhile, what /NEW
// writes over): where they go when the file's directory cannot take them,
// what they grant, how much they hold, and what their names are.
const std::string kNoPlaceWhy =
    "no place for a safety copy: the directory, $HOME and the temporary directories cannot be written";

// A root-owned tree, as a BBS's is: the directory root's, 0755, the file
// `mode` and of `group`.
Layout InRootsTree(const ScratchDir& d, mode_t mode, gid_t group, const std::string& sub = "bbs") {
    MadeDirectory(d / sub, 0, 0755, 0);
    Made(d / (sub + "/menu.def"), kOldFile, 0, group, mode);
    return LayoutOf(d / (sub + "/menu.def"), d / (sub + "/menu.def"), {}, {d / sub});
}

std::vector<SaveFaultCase> CopyFaults() {
    std::vector<SaveFaultCase> cases = {
        // A menu the user may write in a directory the user may not, with no
        // home to write to (a service account, HOME=/nonexistent): the rescue
        // copy goes to a private directory in $TMPDIR, and goes again, with
        // its directory, once the file is written in place.
        {"WritableFileInARootDirectoryWithoutAHome",
         [](const ScratchDir& d) {
             Layout l = InRootsTree(d, 0666, 0);
             l.home = "/nonexistent";
             return l;
         },
         kSaved, kSaved, true, 0, true},
        {"GroupWritableFileInARootDirectoryBesideARootOwnedHome",
         [](const ScratchDir& d) {
             Layout l = InRootsTree(d, 0664, kSharedGroup);
             MadeDirectory(d / "roothome", 0, 0755, 0);
             l.home = d / "roothome";
             l.watched.push_back(d / "roothome");
             return l;
         },
         kSaved, kSaved, true, 0, true, User::Alice},
        // Nowhere at all: the save is refused, with the places said; the
        // edits are lost, and standard error says so too.
        {"NoPlaceForTheRescueCopy",
         [](const ScratchDir& d) {
             Layout l = InRootsTree(d, 0666, 0);
             l.home = "/nonexistent";
             l.no_temporary_places = true;
             return l;
         },
         Outcome{{"Path/File access error"}, Kept::Nowhere, kNoPlaceWhy},
         Outcome{{"Path/File access error"}, Kept::Lost, kNoPlaceWhy}, true, 0, true},
        // The shared file system full, and no other place: "Disk full", the
        // error that stopped the copy.
        {"FullDiskAndNoOtherPlace",
         [](const ScratchDir& d) {
             const std::string full = d / "full";
             if (std::string why = FullFileSystemAt(full); !why.empty()) return Skipped(why);
             MadeDirectory(full, 0, 0755, 0);
             Made(full + "/menu.def", kOldFile, 0, 0, 0666);
             MadeDirectory(full + "/tmp", 0, 01777, 0);
             FillUp(full);
             Layout l = LayoutOf(full + "/menu.def", full + "/menu.def", {}, {full, full + "/tmp"});
             l.home = "/nonexistent";
             l.temporary = full + "/tmp";
             l.no_temporary_places = true;
             return l;
         },
         Outcome{{"Disk full"}, Kept::Nowhere, kNoPlaceWhy}, Outcome{{"Disk full"}, Kept::Lost, kNoPlaceWhy}, true,
         8000, true},
        // A full disk and no home: the edits go to a private directory in
        // $TMPDIR.
        {"FullDiskWithoutAHome",
         [](const ScratchDir& d) {
             Layout l = OwnFileOnAFullDisk(d);
             if (!l.skip.empty()) return l;
             l.home = "";
             return l;
         },
         kSaved, Outcome{{"Disk full"}, Kept::InTemporary}, true, 8000, true},
        // alice narrows her file during the session: the edits kept after
        // the failed save grant what it grants then, not what it granted at
        // the load; an entry of its access list removed meanwhile does not
        // come back on the copy.
        {"FileNarrowedDuringTheSession",
         [](const ScratchDir& d) {
             MadeDirectory(d / "alice", kAlice, 0755, kAliceGroup);
             Made(d / "alice/menu.def", kOldFile, kAlice, kSharedGroup, 0664);
             Layout l = LayoutOf(d / "alice/menu.def", d / "alice/menu.def", {}, {d / "alice"});
             l.at_first_key = [path = l.path] { Check(::chmod(path.c_str(), 0400) == 0, "narrow " + path); };
             l.rights_changed = true;
             return l;
         },
         std::nullopt, kRefusedAndKept, false, 0, true, User::Alice},
        {"AclEntryRemovedDuringTheSession",
         [](const ScratchDir& d) {
             MadeDirectory(d / "alice", kAlice, 0755, kAliceGroup);
             Made(d / "alice/menu.def", kOldFile, kAlice, kSharedGroup, 0660);
             SetAcl("-m u:4243:rw", d / "alice/menu.def");
             Layout l = LayoutOf(d / "alice/menu.def", d / "alice/menu.def", {}, {d / "alice"});
             l.at_first_key = [path = l.path] {
                 SetAcl("-x u:4243", path);
                 Check(::chmod(path.c_str(), 0440) == 0, "narrow " + path);
             };
             l.rights_changed = true;
             return l;
         },
         std::nullopt, kRefusedAndKept, false, 0, true, User::Alice},
        // mallory, who may write the file, makes it 2 GiB (sparse) between
        // root's load and save: what it holds is not copied whole, only as
        // much as a definition file can hold, and standard error says so.
        {"FileMadeHugeMeanwhile",
         [](const ScratchDir& d) {
             MadeDirectory(d / "bbs", 0, 02775, kSharedGroup);
             Made(d / "bbs/menu.def", kOldFile, 0, kSharedGroup, 0664);
             Layout l = LayoutOf(d / "bbs/menu.def", d / "bbs/menu.def", {}, {d / "bbs"});
             l.by_mallory = [path = l.path] {
                 Check(::truncate(path.c_str(), off_t{2} << 30) == 0, "make " + path + " 2 GiB");
             };
             std::string held = kOldFile;
             held.resize(static_cast<std::size_t>(kLargestDefinitionFile), '\0');
             l.kept_aside = {{l.path + ".save", held}};
             l.said = {OtherSavePartKeptNotice(l.path, l.path + ".save", kLargestDefinitionFile)};
             return l;
         },
         std::nullopt, kSaved, false, 0, true, User::Superuser},
    };
    // Names of 240 to 255 bytes, where NAME.save may be longer than a name
    // can be: the copy's name keeps the start of NAME.
    // The cases' names live as long as the table.
    static std::deque<std::string> names;
    const auto named = [](const std::string& name) { return names.emplace_back(name).c_str(); };
    for (const std::size_t length : {240, 250, 251, 255}) {
        const std::string name = std::string(length - 4, 'm') + ".def";
        const std::string n = std::to_string(length);
        const auto own = [name](const ScratchDir& d, mode_t mode) {
            MadeDirectory(d / "files", kNobody, 0755);
            Made(d / ("files/" + name), kOldFile, kNobody, kNoGroup, mode);
            return LayoutOf(d / ("files/" + name), d / ("files/" + name), {}, {d / "files"});
        };
        // The edits of a failed save, beside the file and in home.
        cases.push_back({named("LongName" + n + "EditsKeptBeside"),
                         [own](const ScratchDir& d) { return own(d, 0444); }, kRefused, kRefusedAndKept});
        cases.push_back({named("LongName" + n + "EditsKeptInHome"),
                         [own](const ScratchDir& d) {
                             Layout l = own(d, 0444);
                             ::chmod((d / "files").c_str(), 0555);
                             return l;
                         },
                         kRefused, Outcome{{"Path/File access error"}, Kept::InHome}});
        // The rescue copy of a rewrite in place, beside and in home.
        cases.push_back({named("LongName" + n + "RescueCopyBeside"),
                         [own](const ScratchDir& d) {
                             Layout l = own(d, 0644);
                             fs::create_hard_link(l.written, d / "files/second.def");
                             l.also = {d / "files/second.def"};
                             return l;
                         },
                         kSaved, kSaved, true});
        cases.push_back({named("LongName" + n + "RescueCopyInHome"),
                         [own](const ScratchDir& d) {
                             Layout l = own(d, 0666);
                             ::chmod((d / "files").c_str(), 0555);
                             return l;
                         },
                         kSaved, kSaved, true});
        // What another run saved meanwhile.
        cases.push_back({named("LongName" + n + "OtherSaveKept"),
                         [own, name](const ScratchDir& d) {
                             Layout l = own(d, 0644);
                             const std::string theirs = test::DefinitionFileOf("Their Title");
                             l.at_first_key = [path = l.path, theirs] { WriteBytes(path, theirs); };
                             const std::string aside = d / ("files/" + CopyName(name, 0, 255));
                             l.kept_aside = {{aside, theirs}};
                             l.said = {OtherSaveKeptNotice(l.path, aside)};
                             return l;
                         },
                         std::nullopt, kSaved});
    }
    return cases;
}

const std::vector<SaveFaultCase> kCopyFaults = CopyFaults();

// Lays the case out, runs it as the user and checks everything; returns
// the failed checks, or "skip: why".
std::string RunCase(const SaveFaultCase& c, SaveWay way, const Outcome& outcome, const ScratchDir& dir) {
    ::chmod(dir.path().c_str(), 0755);
    const Layout layout = c.lay_out(dir);
    if (!layout.skip.empty()) return "skip: " + layout.skip;
    struct CleanUp {
        const Layout& layout;
        ~CleanUp() { layout.clean_up(); }
    } clean_up{layout};
    const std::string home = dir / "home";
    MadeDirectory(home, TheUser(c.user), 0700);
    // $TMPDIR, as /tmp is: anyone may make a directory there.
    const std::string temporary = layout.temporary.empty() ? dir / "tmpdir" : layout.temporary;
    if (layout.temporary.empty()) MadeDirectory(temporary, 0, layout.no_temporary_places ? 0755 : 01777, 0);
    if (layout.no_temporary_places) {
        if (std::string why = test::MakeTemporaryPlacesReadOnly({dir.path()}); !why.empty()) return "skip: " + why;
    }
    // $HOME as the run has it, and as the line that names a copy in it shows it.
    const std::string home_env = !layout.home_env.empty()                   ? layout.home_env
                                 : layout.home && !layout.home->empty() ? *layout.home
                                                                        : home;

    const FileFacts before = FactsOf(layout.written_before.empty() ? layout.written : layout.written_before);
    // What a copy of the edits may not exceed.
    const FileFacts loaded = layout.loaded.empty() ? before : FactsOf(layout.loaded);
    std::vector<std::set<std::string>> listings;
    for (const std::string& d : layout.watched) listings.push_back(EntriesOf(d));
    for (const std::string& path : layout.removed) {
        if (!test::Exists(path)) return "the case does not lay out " + path;
    }
    // A name as given, where it lies on disk (a name without links).
    const std::string run_dir = layout.cwd.empty() ? dir.path() : layout.cwd;
    const auto on_disk = [&](const std::string& path) {
        return path[0] == '/' ? path : fs::path(run_dir + "/" + path).lexically_normal().string();
    };
    const std::string path_on_disk = on_disk(layout.path);
    // The file the name leads to at the load, to tell whether it still does.
    struct stat at_load {};
    const bool loads = ::stat(path_on_disk.c_str(), &at_load) == 0 && S_ISREG(at_load.st_mode);
    const bool was_link = fs::is_symlink(path_on_disk);
    const std::string link_text = was_link ? fs::read_symlink(path_on_disk).string() : "";

    const test::ChildResult run = test::RunInChild([&] {
        OtherUsersHand hand(layout.by_mallory);
        BecomeTheUser(layout, c.user);
        ::setenv("HOME", home_env.c_str(), 1);
        if (layout.home && layout.home->empty()) ::unsetenv("HOME");
        ::setenv("TMPDIR", temporary.c_str(), 1);
        if (::chdir(layout.cwd.empty() ? dir.path().c_str() : layout.cwd.c_str()) != 0) ::_exit(127);
        layout.as_the_user();
        return RunSave(way, layout, c.grow, hand);
    });
    if (!run.exited || run.status == 124 || run.status == 126 || run.status == 127) {
        return "the run as the user did not end normally (status " + std::to_string(run.status) + ") " + run.output;
    }
    Problems p;
    RunOutcome out = Decoded(run.output);
    const bool fails = !outcome.reports.empty();
    p.Check(run.status == (fails ? 1 : 0), "exit status " + std::to_string(run.status));
    p.Check(out.restored, "the console was not restored");
    p.Check(!out.stderr_before_restore, "standard error written before the console was restored");
    // A failure is told on standard error first: the file as named and the
    // error in words.
    if (fails) {
        bool told = false;
        for (const std::string& text : outcome.reports) {
            told = told || (!out.stderr_lines.empty() &&
                            out.stderr_lines[0].rfind("valdrix: " + VisibleName(layout.path) + ": " + text + " (error ", 0) == 0);
        }
        p.Check(told, "standard error: " + (out.stderr_lines.empty() ? "nothing" : out.stderr_lines[0]));
        if (!outcome.why.empty() && !out.stderr_lines.empty()) {
            const std::string& first = out.stderr_lines[0];
            const std::string tail = "); " + outcome.why;
            p.Check(first.size() >= tail.size() && first.compare(first.size() - tail.size(), tail.size(), tail) == 0,
                    "standard error does not say why: " + first);
        }
        if (!out.stderr_lines.empty()) out.stderr_lines.erase(out.stderr_lines.begin());
    }

    const std::string saved = SavedBytes(way, c.grow);
    const FileFacts after = FactsOf(layout.written);
    if (fails) {
        bool named = false;
        for (const std::string& text : outcome.reports) {
            named = named || out.report.find("\r\n" + text + " in module VALDRIX  at address ") == 0;
        }
        p.Check(named, "report: " + out.report);
        p.Check(after.bytes == before.bytes, "the file's bytes changed: " + after.bytes.substr(0, 40));
    } else {
        p.Check(out.report.empty(), "report: " + out.report);
        p.Check(after.bytes == saved, "the file does not hold the save: " + after.bytes.substr(0, 40));
    }
    p.Check(after.exists == before.exists && after.type == before.type, "the file's type changed");
    if (!layout.rights_changed) {
        p.Check(after.mode == before.mode, "mode " + std::to_string(after.mode) + " was " + std::to_string(before.mode));
        p.Check(after.acl == before.acl, "the access list changed");
    }
    p.Check(after.uid == before.uid, "owner " + std::to_string(after.uid) + " was " + std::to_string(before.uid));
    p.Check(after.gid == before.gid, "group " + std::to_string(after.gid) + " was " + std::to_string(before.gid));
    p.Check(after.links == before.links, "link count " + std::to_string(after.links));
    if (!layout.rights_changed) {
        p.Check(after.attributes == before.attributes, "the attributes " + before.attributes + " are " + after.attributes);
    }
    for (const std::string& path : layout.removed) p.Check(!test::Exists(path), path + " was not removed");
    // (/NEW saves twice: the second new file may be given the inode number
    // the first freed.)
    if (!fails && c.renamed && way == SaveWay::Closing) {
        p.Check(after.inode != before.inode, "the file was not replaced by a new one");
    }
    for (const std::string& path : layout.not_made) p.Check(!fs::exists(fs::symlink_status(path)), path + " was made");
    if (fails || c.in_place) p.Check(after.inode == before.inode, "the file is not the same file");
    for (const std::string& other : layout.also) {
        p.Check(ReadBytes(other) == after.bytes, other + " does not see the file's bytes");
    }
    if (was_link) {
        p.Check(fs::is_symlink(path_on_disk) && fs::read_symlink(path_on_disk).string() == link_text,
                "the link given as the name is not kept");
    }

    // What a copy of the file may grant: what the file grants when the copy
    // is made (as it is after the run: the save keeps it) while the name
    // still leads to the file loaded; else the user's alone.
    struct stat now {};
    const bool still_loaded = loads && ::stat(path_on_disk.c_str(), &now) == 0 && now.st_ino == at_load.st_ino &&
                              now.st_dev == at_load.st_dev;
    FileFacts rights = still_loaded ? FactsOf(path_on_disk) : FileFacts{};
    if (!still_loaded) rights.mode = 0600;
    (void)loaded;

    // What /NEW wrote the template over is kept, beside the file or in
    // home, before a save that goes through.
    const std::string template_bytes = DefinitionBytes(NewFileTemplate());
    std::string replaced_copy;
    const std::string written_name = fs::path(layout.written).filename().string();
    if (way == SaveWay::NewTemplate && !fails && before.regular && before.bytes != template_bytes) {
        // Beside the file, or beside the name where the file is mounted on it.
        const std::string copy_name = CopyName(written_name, 0, 255);
        replaced_copy = home + "/" + copy_name;
        for (const std::string& by : {layout.path, layout.written}) {
            const std::string beside = fs::path(by).parent_path().string() + "/" + copy_name;
            if (fs::exists(fs::symlink_status(beside))) replaced_copy = beside;
        }
        // Or, where neither takes it, in a private directory in $TMPDIR.
        for (const std::string& made : EntriesOf(temporary)) {
            if (outcome.kept != Kept::InTemporary && fs::exists(temporary + "/" + made + "/" + copy_name)) {
                replaced_copy = temporary + "/" + made + "/" + copy_name;
            }
        }
    }

    // Where the edits went, and the line on standard error that says so.
    const std::string kept_name =
        !layout.kept_name.empty() ? layout.kept_name : CopyName(fs::path(layout.path).filename().string(), 0, 255);
    // A private directory in $TMPDIR, the user's alone, holding nothing but
    // the copy.
    std::string private_dir;
    std::set<std::string> in_temporary = EntriesOf(temporary);
    if (!replaced_copy.empty() && fs::path(replaced_copy).parent_path().parent_path() == temporary) {
        in_temporary.erase(fs::path(replaced_copy).parent_path().filename().string());
    }
    if (outcome.kept == Kept::InTemporary) {
        p.Check(in_temporary.size() == 1, "$TMPDIR holds " + Shown(in_temporary));
        if (in_temporary.size() == 1) {
            private_dir = temporary + "/" + *in_temporary.begin();
            struct stat st {};
            p.Check(in_temporary.begin()->rfind("valdrix-", 0) == 0 && ::lstat(private_dir.c_str(), &st) == 0 &&
                        S_ISDIR(st.st_mode) && st.st_uid == TheUser(c.user) && (st.st_mode & 07777) == 0700 &&
                        AclOf(private_dir).empty(),
                    "$TMPDIR's " + *in_temporary.begin() + " is not a private directory of the user's");
            const std::set<std::string> inside = EntriesOf(private_dir);
            p.Check(inside == std::set<std::string>{kept_name}, private_dir + " holds " + Shown(inside));
        }
    } else {
        p.Check(in_temporary.empty(), "$TMPDIR holds " + Shown(in_temporary));
    }
    const std::string beside_dir = fs::path(layout.path).parent_path().string();
    const std::string kept_path = outcome.kept == Kept::Beside
                                      ? (beside_dir.empty() ? kept_name : beside_dir + "/" + kept_name)
                                  : outcome.kept == Kept::InTemporary
                                      ? private_dir + "/" + kept_name
                                      : home_env + (home_env.back() == '/' ? "" : "/") + kept_name;
    for (std::size_t i = 0; i < layout.watched.size(); ++i) {
        std::set<std::string> expected = listings[i];
        if (outcome.kept == Kept::Beside && fs::path(path_on_disk).parent_path() == layout.watched[i]) {
            expected.insert(kept_name);
        }
        for (const auto& [aside, bytes] : layout.kept_aside) {
            if (fs::path(aside).parent_path() == layout.watched[i]) expected.insert(fs::path(aside).filename().string());
        }
        if (!replaced_copy.empty() && fs::path(replaced_copy).parent_path() == layout.watched[i]) {
            expected.insert(fs::path(replaced_copy).filename().string());
        }
        for (const std::string& path : layout.removed) {
            if (fs::path(path).parent_path() == layout.watched[i]) expected.erase(fs::path(path).filename().string());
        }
        const std::set<std::string> now = EntriesOf(layout.watched[i]);
        p.Check(now == expected, layout.watched[i] + " holds " + Shown(now) + ", not " + Shown(expected));
    }
    std::set<std::string> home_expected;
    if (outcome.kept == Kept::InHome) home_expected.insert(kept_name);
    if (!replaced_copy.empty() && fs::path(replaced_copy).parent_path() == home) {
        home_expected.insert(fs::path(replaced_copy).filename().string());
    }
    const std::set<std::string> in_home = EntriesOf(home);
    p.Check(in_home == home_expected, "home holds " + Shown(in_home));
    for (const auto& [aside, bytes] : layout.kept_aside) {
        const FileFacts copy = FactsOf(aside);
        p.Check(copy.bytes == bytes, aside + " holds " + copy.bytes.substr(0, 40));
        // What the file granted at the save, which the save kept.
        p.Check((copy.mode & ~after.mode) == 0 && copy.acl == after.acl, aside + " grants more than the file");
    }
    if (!replaced_copy.empty()) {
        const FileFacts copy = FactsOf(replaced_copy);
        p.Check(copy.bytes == before.bytes, replaced_copy + " does not hold what /NEW wrote over");
        p.Check(copy.uid == TheUser(c.user), replaced_copy + "'s owner " + std::to_string(copy.uid));
        // Where access lists cannot be seen, one the copy inherited stays,
        // and grants nothing: the mode's group bits, none, are its mask.
        p.Check((copy.mode & ~before.mode) == 0 && (copy.acl == before.acl || copy.acl.empty() ||
                                                    (!kSeesAccessLists && (copy.mode & 070) == 0)),
                replaced_copy + " grants more than the file");
    }
    std::vector<std::string> said;
    if (outcome.kept != Kept::Nowhere && outcome.kept != Kept::Lost) said.push_back(KeptEditsNotice(kept_path));
    if (outcome.kept == Kept::Lost) said.push_back(NothingKeptNotice(layout.path));
    if (!replaced_copy.empty()) said.push_back(ReplacedKeptNotice(layout.path, replaced_copy));
    said.insert(said.end(), layout.said.begin(), layout.said.end());
    std::string stderr_text;
    for (const std::string& line : out.stderr_lines) stderr_text += line + " | ";
    p.Check(out.stderr_lines == said, "standard error: " + stderr_text);
    for (const std::string& line : out.stderr_lines) {
        p.Check(std::none_of(line.begin(), line.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }),
                "a control byte on standard error");
    }
    if (outcome.kept != Kept::Nowhere && outcome.kept != Kept::Lost) {
        const FileFacts keeping = FactsOf(on_disk(kept_path));
        p.Check(keeping.bytes == saved, "the edits kept in " + kept_path + ": " + keeping.bytes.substr(0, 40));
        p.Check(keeping.uid == TheUser(c.user), "the keeping file's owner " + std::to_string(keeping.uid));
        if (outcome.kept != Kept::Beside) {
            p.Check(keeping.mode == 0600 && keeping.acl.empty(), "the keeping file in " + kept_path + " is not the user's alone");
        } else {
            p.Check((keeping.mode & ~rights.mode) == 0, "the keeping file's mode " + std::to_string(keeping.mode) +
                                                            " is wider than " + std::to_string(rights.mode));
            // Where access lists cannot be seen, one the keeping file
            // inherited stays, and grants nothing: the mode's group bits,
            // none, are its mask.
            p.Check(keeping.acl == rights.acl || (!kSeesAccessLists && (keeping.mode & 070) == 0),
                    "the keeping file's access list is not the file's");
        }
    }
    return p.text;
}

class SaveFault : public ::testing::TestWithParam<SaveFaultCase> {};

TEST_P(SaveFault, NothingIsLostAndTheFileStaysWhatItIs) {
    const SaveFaultCase& c = GetParam();
    if (c.needs_root && !RunningAsRoot()) GTEST_SKIP() << "only the superuser can lay this case out";
    if (!RunningAsRoot()) std::cout << "not the superuser: the run is the user's own, not nobody's\n";
    for (const SaveWay way : {SaveWay::NewTemplate, SaveWay::Closing}) {
        const std::optional<Outcome>& outcome = way == SaveWay::NewTemplate ? c.with_new : c.with_esc;
        if (!outcome) continue;
        SCOPED_TRACE(way == SaveWay::NewTemplate ? "/NEW" : "ESC");
        ScratchDir dir;
        // The layout and its mounts live in a child of their own, which
        // hands back what it found.
        const test::ChildResult laid = test::RunInChild([&] { return std::pair{0, RunCase(c, way, *outcome, dir)}; });
        ASSERT_TRUE(laid.exited) << laid.output;
        if (laid.output.rfind("skip: ", 0) == 0) GTEST_SKIP() << laid.output.substr(6);
        EXPECT_EQ(laid.output, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SaveFault, ::testing::ValuesIn(kSaveFaults),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Copies, SaveFault, ::testing::ValuesIn(kCopyFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Links, hard links and files put in the way by another user who may
// write a directory on the file's path, and what a save leaves for the
// next: each case as nobody (in mallory's group), as alice and as root
// beside mallory.
namespace links {

const char* Named(std::string name) {
    static std::deque<std::string> names;
    return names.emplace_back(std::move(name)).c_str();
}

const std::vector<User> kEveryUser = {User::Unprivileged, User::Alice, User::Superuser};

std::string UserName(User user) {
    switch (user) {
    case User::Unprivileged:
        return "Nobody";
    case User::Alice:
        return "Alice";
    case User::Superuser:
        return "Root";
    }
    return "";
}

gid_t GroupOf(User user) {
    if (user == User::Alice) return kAliceGroup;
    return user == User::Superuser ? 0 : kNoGroup;
}

// The user's own private menu, where a link would send the save.
std::string PrivateMenuOf(const ScratchDir& d, User user, const std::string& sub = "own") {
    const std::string dir = d / sub;
    MadeDirectory(dir, TheUser(user), 0700, GroupOf(user));
    Made(dir + "/menu.def", test::DefinitionFileOf("Private Title"), TheUser(user), GroupOf(user), 0600);
    return dir + "/menu.def";
}

// A directory others may write, as a BBS tree shared by a group has it.
struct SharedDirectory {
    const char* name;
    mode_t mode;
    uid_t owner;
};
const std::vector<SharedDirectory> kSharedDirectories = {
    {"GroupWritableSetgid", 02775, 0},
    {"GroupWritableStickySetgid", 03775, 0},
    {"GroupOnlySticky", 01770, 0},
    {"EveryoneWritable", 0777, 0},
    {"MallorysSticky", 01777, kOtherUser},
};

Layout InShared(const ScratchDir& d, const SharedDirectory& shared) {
    MadeDirectory(d / "shared", shared.owner, shared.mode, kSharedGroup);
    Layout l;
    l.groups = {kSharedGroup};
    return l;
}

std::vector<SaveFaultCase> LinkCases() {
    std::vector<SaveFaultCase> cases;
    for (const User user : kEveryUser) {
        for (const SharedDirectory& shared : kSharedDirectories) {
            // mallory's link at the name itself: /NEW and the load refuse it,
            // the private menu stays as it was.
            cases.push_back(
                {Named("MallorysLinkIn" + std::string(shared.name) + "For" + UserName(user)),
                 [user, shared](const ScratchDir& d) {
                     Layout l = InShared(d, shared);
                     const std::string victim = PrivateMenuOf(d, user);
                     MadeLink(victim, d / "shared/menu.def", kOtherUser);
                     l.path = d / "shared/menu.def";
                     l.written = victim;
                     l.watched = {d / "shared", d / "own"};
                     l.said = {RefusedLinkNotice(d / "shared/menu.def")};
                     return l;
                 },
                 kRefused, kRefused, false, 0, true, user});
        }
        // mallory's link as a directory on the way.
        cases.push_back({Named("MallorysDirectoryLinkOnThePathFor" + UserName(user)),
                         [user](const ScratchDir& d) {
                             Layout l = InShared(d, kSharedDirectories[0]);
                             const std::string victim = PrivateMenuOf(d, user);
                             MadeLink(d / "own", d / "shared/menus", kOtherUser);
                             l.path = d / "shared/menus/menu.def";
                             l.written = victim;
                             l.watched = {d / "shared", d / "own"};
                             l.said = {RefusedLinkNotice(d / "shared/menus")};
                             return l;
                         },
                         kRefused, kRefused, false, 0, true, user});
        // The user's own link and the superuser's are followed there, and
        // so is mallory's in a directory no one but the user may write.
        const std::vector<std::pair<std::string, uid_t>> followed = {{"Own", TheUser(user)}, {"Superusers", 0}};
        for (const auto& [whose, owner] : followed) {
            cases.push_back({Named(whose + "LinkInAGroupWritableDirectoryFor" + UserName(user)),
                             [user, owner](const ScratchDir& d) {
                                 Layout l = InShared(d, kSharedDirectories[0]);
                                 const std::string menu = PrivateMenuOf(d, user);
                                 MadeLink(menu, d / "shared/menu.def", owner);
                                 l.path = d / "shared/menu.def";
                                 l.written = menu;
                                 l.watched = {d / "shared", d / "own"};
                                 return l;
                             },
                             kSaved, kSaved, false, 0, true, user});
        }
        cases.push_back({Named("MallorysLinkInADirectoryOnlyTheUserWritesFor" + UserName(user)),
                         [user](const ScratchDir& d) {
                             const std::string menu = PrivateMenuOf(d, user);
                             MadeDirectory(d / "links", TheUser(user), 0755, GroupOf(user));
                             MadeLink(menu, d / "links/menu.def", kOtherUser);
                             Layout l = LayoutOf(d / "links/menu.def", menu, {}, {d / "links", d / "own"});
                             l.groups = {kSharedGroup};
                             return l;
                         },
                         kSaved, kSaved, false, 0, true, user});
    }
    return cases;
}

// $HOME, where the edits go when they cannot be kept beside the file (a
// full disk), walked by the same rule: through mallory's link into a
// directory of the user's own, nothing is made; through the user's own
// link, the copy is kept.
std::vector<SaveFaultCase> HomeCases() {
    std::vector<SaveFaultCase> cases;
    for (const User user : kEveryUser) {
        const auto full_disk = [user](const ScratchDir& d) {
            const std::string full = d / "full";
            if (std::string why = FullFileSystemAt(full); !why.empty()) return Skipped(why);
            MadeDirectory(full, TheUser(user), 0755, GroupOf(user));
            Made(full + "/menu.def", kOldFile, TheUser(user), GroupOf(user), 0644);
            FillUp(full);
            return LayoutOf(full + "/menu.def", full + "/menu.def", {}, {full});
        };
        cases.push_back({Named("HomeThroughMallorysLinkFor" + UserName(user)),
                         [user, full_disk](const ScratchDir& d) {
                             Layout l = full_disk(d);
                             if (!l.skip.empty()) return l;
                             MadeDirectory(d / "mallory", kOtherUser, 0755);
                             MadeDirectory(d / "target", TheUser(user), 0700, GroupOf(user));
                             MadeLink(d / "target", d / "mallory/sub", kOtherUser);
                             l.home_env = d / "mallory/sub";
                             l.watched.push_back(d / "target");
                             l.not_made = {d / "target/menu.def.save"};
                             l.said = {RefusedLinkNotice(d / "mallory/sub")};
                             return l;
                         },
                         // The rescue copy of the rewrite in place, and then
                         // the edits, go to a private directory in $TMPDIR;
                         // the link on the way to $HOME is named.
                         std::nullopt, Outcome{{"Disk full"}, Kept::InTemporary}, true, 8000, true, user});
        cases.push_back({Named("HomeThroughOwnLinkFor" + UserName(user)),
                         [user, full_disk](const ScratchDir& d) {
                             Layout l = full_disk(d);
                             if (!l.skip.empty()) return l;
                             MadeLink(d / "home", d / "homelink", TheUser(user));
                             l.home_env = d / "homelink";
                             return l;
                         },
                         std::nullopt, Outcome{{"Disk full"}, Kept::InHome}, true, 8000, true, user});
    }
    return cases;
}

// A file at the name that is not the one loaded.
std::vector<SaveFaultCase> IdentityCases() {
    std::vector<SaveFaultCase> cases;
    for (const User user : kEveryUser) {
        // mallory renames a hard link to the user's private file over the
        // name (made here by the superuser, whatever the system lets her
        // link): a file of the same owner, but never written in place.
        cases.push_back({Named("HardLinkToAPrivateFileRenamedOverTheNameFor" + UserName(user)),
                         [user](const ScratchDir& d) {
                             MadeDirectory(d / "bbs", 0, 02775, kSharedGroup);
                             Made(d / "bbs/menu.def", kOldFile, TheUser(user), kSharedGroup, 0664);
                             const std::string victim = PrivateMenuOf(d, user, "private");
                             Check(::link(victim.c_str(), (d / "bbs/.spare").c_str()) == 0, "link " + victim);
                             Layout l = LayoutOf(d / "bbs/menu.def", victim, {d / "bbs/.spare"}, {d / "bbs", d / "private"});
                             l.loaded = d / "bbs/menu.def";
                             l.groups = {kSharedGroup};
                             l.by_mallory = [d = d.path()] {
                                 Check(::rename((d + "/bbs/.spare").c_str(), (d + "/bbs/menu.def").c_str()) == 0,
                                       "rename the link over the menu");
                             };
                             l.removed = {d / "bbs/.spare"};
                             l.also = {};
                             return l;
                         },
                         std::nullopt, kRefusedAndKept, false, 0, true, user});
        // Extended attributes the user cannot see (trusted.*, which only
        // the superuser lists) stay on the file: a user who cannot see them
        // saves in place; the superuser sees them and gives them to the new
        // file.
        cases.push_back({Named("TrustedAttributeKeptFor" + UserName(user)),
                         [user](const ScratchDir& d) {
                             const std::string menu = PrivateMenuOf(d, user);
                             ::chmod((d / "own").c_str(), 0755);
                             Check(::setxattr(menu.c_str(), "trusted.valdrix-test", "kept", 4, 0) == 0,
                                   "set a trusted attribute on " + menu);
                             return LayoutOf(menu, menu, {}, {d / "own"});
                         },
                         kSaved, kSaved, user != User::Superuser || !kRenameRoad, 0, true, user,
                         user == User::Superuser && kRenameRoad});
    }
    return cases;
}


// What a save leaves for the next, and names at the edges of the walk.
std::vector<SaveFaultCase> LeftoverAndNameCases() {
    std::vector<SaveFaultCase> cases;
    for (const User user : kEveryUser) {
        // Files a killed save left under the hidden names of the file's new
        // file and of its copy go at the next save; what is not such a
        // leftover of the user's stays: another file's, mallory's, a link,
        // a file with a second link, names that only look alike, and one
        // that another run holds locked while it makes it. (The superuser
        // saves nobody's file: its new file was given nobody as owner.)
        cases.push_back(
            {Named("LeftoversOfAKilledSaveRemovedFor" + UserName(user)),
             [user](const ScratchDir& d) {
                 const User owner = user == User::Superuser ? User::Unprivileged : user;
                 const std::string menu = PrivateMenuOf(d, owner);
                 const std::string dir = d / "own";
                 ::chmod(dir.c_str(), 0755);
                 Layout l = LayoutOf(menu, menu, {}, {dir});
                 const auto left = [&](const std::string& name, uid_t by, mode_t mode) {
                     Made(dir + "/" + name, test::DefinitionFileOf("Left Title"), by, kNoGroup, mode);
                     return dir + "/" + name;
                 };
                 const uid_t mine = TheUser(owner);
                 // The file's new file is given the file's owner; a copy is
                 // the user's.
                 l.removed = {left(".menu.def.valdrix-k1ll3d", mine, 0644),
                              left(".menu.def.save.valdrix-0a9z00", TheUser(user), 0600)};
                 left(".menu.def.valdrix-abc12", mine, 0644);
                 left(".menu.def.valdrix-abc1234", mine, 0644);
                 left(".menu.def.valdrix-ABC123", mine, 0644);
                 left(".menu.def2.valdrix-abc123", mine, 0644);
                 left("menu.def.valdrix-abc123", mine, 0644);
                 left(".menu.def.valdrix-ma11ry", kOtherUser, 0644);
                 const std::string twice = left(".menu.def.valdrix-tw1ce0", mine, 0644);
                 Check(::link(twice.c_str(), (dir + "/twice").c_str()) == 0, "link " + twice);
                 MadeLink(menu, dir + "/.menu.def.valdrix-l1nk00", mine);
                 const std::string busy = left(".menu.def.valdrix-bu5y00", mine, 0644);
                 const int holder = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
                 Check(holder >= 0 && ::flock(holder, LOCK_EX | LOCK_NB) == 0, "lock " + busy);
                 l.clean_up = [holder] { ::close(holder); };
                 return l;
             },
             kSaved, kSaved, false, 0, true, user});
    }
    // A reader's lock on the file: no leftover is taken, as another run
    // may be saving it.
    cases.push_back({"LeftoverKeptWhileAReaderLocksTheFile",
                     [](const ScratchDir& d) {
                         Layout l = OwnFile(d);
                         Made(d / "files/.menu.def.valdrix-k1ll3d", kOldFile, kNobody, kNoGroup, 0644);
                         const int reader = ::open(l.written.c_str(), O_RDONLY | O_CLOEXEC);
                         Check(reader >= 0 && ::flock(reader, LOCK_EX | LOCK_NB) == 0, "lock the file");
                         l.clean_up = [reader] { ::close(reader); };
                         return l;
                     },
                     // (/NEW saves twice: a rename at the first leaves the
                     // reader's lock on the old file.)
                     std::nullopt, kSaved});
    // A file system that keeps no attributes at all hides none: a user
    // saves there by rename as the superuser does.
    cases.push_back({"FileSystemWithoutAttributesRenamedForAUser",
                     [](const ScratchDir& d) {
                         const std::string ram = d / "ram";
                         if (std::string why = PrivateMounts(); !why.empty()) return Skipped(why);
                         fs::create_directories(ram);
                         if (::mount("ramfs", ram.c_str(), "ramfs", 0, nullptr) != 0) {
                             return Skipped("no ramfs can be mounted here");
                         }
                         MadeDirectory(ram, kNobody, 0755);
                         Made(ram + "/menu.def", kOldFile, kNobody, kNoGroup, 0640);
                         return LayoutOf(ram + "/menu.def", ram + "/menu.def", {}, {ram});
                     },
                     kSaved, kSaved, false, 0, true, User::Unprivileged, kRenameRoad});
    // A new file that does not fit a full disk is not left behind, half
    // written: the next run would find it too short.
    cases.push_back({"NewFileOnAFullDisk",
                     [](const ScratchDir& d) {
                         const std::string full = d / "full";
                         if (std::string why = FullFileSystemAt(full); !why.empty()) return Skipped(why);
                         MadeDirectory(full, kNobody, 0755);
                         FillUp(full);
                         return LayoutOf(full + "/new.def", full + "/new.def", {}, {full});
                     },
                     Outcome{{"Disk full"}}, std::nullopt, false, 0, true});
    // ".." after "..": the copy of the edits is beside the file, and
    // standard error says so by the name as given.
    cases.push_back({"EditsKeptBesideAFileTwoDirectoriesUp",
                     [](const ScratchDir& d) {
                         Layout l = OwnFile(d);
                         ::chmod(l.written.c_str(), 0444);
                         MadeDirectory(d / "files/a/b", kNobody, 0755);
                         l.cwd = d / "files/a/b";
                         l.path = "../../menu.def";
                         return l;
                     },
                     kRefused, kRefusedAndKept});
    return cases;
}

std::vector<SaveFaultCase> AllCases() {
    std::vector<SaveFaultCase> cases = LinkCases();
    for (auto more : {HomeCases(), IdentityCases(), LeftoverAndNameCases()}) {
        cases.insert(cases.end(), more.begin(), more.end());
    }
    return cases;
}

}  // namespace links

INSTANTIATE_TEST_SUITE_P(Links, SaveFault, ::testing::ValuesIn(links::AllCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// mallory, in the group that may write the directory, removes the user's
// menu between its load and its save and makes a file of her own at the
// name, trying file after file for the inode number the removal freed
// (ext4 gives it out again at once): the file at the name is not the one
// loaded, and is not written. The user's edits are kept beside it. As
// nobody (in her group), alice and root.
TEST(InodeNumberReused, AnotherFileAtTheNameIsNotWritten) {
    if (!RunningAsRoot()) GTEST_SKIP() << "only the superuser can lay this case out";
    for (const User user : links::kEveryUser) {
        SCOPED_TRACE(links::UserName(user));
        ScratchDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const std::string bbs = dir / "bbs";
        const std::string path = bbs + "/menu.def";
        MadeDirectory(bbs, 0, 02775, kSharedGroup);
        Made(path, kOldFile, TheUser(user), kSharedGroup, 0664);
        MadeDirectory(dir / "home", TheUser(user), 0700);
        struct stat loaded {};
        ASSERT_EQ(::stat(path.c_str(), &loaded), 0);
        const std::string hers = test::DefinitionFileOf("Her Title");
        const test::ChildResult run = test::RunInChild([&] {
            OtherUsersHand hand([&] {
                Check(::unlink(path.c_str()) == 0, "remove the menu");
                std::vector<std::string> tries;
                for (int n = 0; n < 64; ++n) {
                    tries.push_back(bbs + "/.try" + std::to_string(n));
                    const int fd = ::open(tries.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                    Check(fd >= 0 && ::fchmod(fd, 0666) == 0 &&
                              ::write(fd, hers.data(), hers.size()) == static_cast<ssize_t>(hers.size()),
                          "make " + tries.back());
                    struct stat st {};
                    ::fstat(fd, &st);
                    ::close(fd);
                    if (st.st_ino == loaded.st_ino) break;
                }
                // The one with the number, or the last.
                Check(::rename(tries.back().c_str(), path.c_str()) == 0, "name her file");
                tries.pop_back();
                for (const std::string& t : tries) ::unlink(t.c_str());
            });
            Layout as;
            as.groups = {kSharedGroup};
            BecomeTheUser(as, user);
            ::setenv("HOME", (dir / "home").c_str(), 1);
            HookedPlatform p;
            p.stdout_is_console = false;
            Session session(p);
            p.at_first_key = [&] {
                if (!hand.Act()) ::_exit(124);
            };
            p.Char(27).Text(kClosingTitle).Char(13);
            const int status = RunValdrix(session, path);
            return std::pair{status, Encoded(p)};
        });
        ASSERT_TRUE(run.exited);
        ASSERT_NE(run.status, 124) << "mallory's deed failed";
        const RunOutcome out = Decoded(run.output);
        EXPECT_EQ(run.status, 1);
        ASSERT_FALSE(out.stderr_lines.empty());
        EXPECT_EQ(out.stderr_lines[0].rfind("valdrix: " + path + ": Path/File access error (error 75)", 0), 0u)
            << out.stderr_lines[0];
        const FileFacts after = FactsOf(path);
        EXPECT_TRUE(after.bytes == hers);
        EXPECT_EQ(after.uid, kOtherUser);
        EXPECT_EQ(after.mode, 0666u);
        if (after.inode == loaded.st_ino) std::cout << "her file has the inode number of the file loaded\n";
        EXPECT_EQ(EntriesOf(bbs), (std::set<std::string>{"menu.def", "menu.def.save"}));
        const FileFacts kept = FactsOf(path + ".save");
        EXPECT_TRUE(kept.bytes == SavedBytes(SaveWay::Closing, 0));
        EXPECT_EQ(kept.uid, TheUser(user));
    }
}

// An end from outside (a hangup, an interrupt) at every look that a load
// and a save make for one, on each road a save takes: the file is as it
// was, nothing is left beside it, and a hangup during the save (not during
// the first load, and never an interrupt) keeps the edits.
TEST(EndFromOutside, AtAnyStepOfTheSaveLeavesTheFileWhole) {
    enum class Road { Rename, InPlace };
    for (const Road road : {Road::Rename, Road::InPlace}) {
        for (const int signal_number : {SIGHUP, SIGINT}) {
            SCOPED_TRACE(road == Road::Rename ? "rename" : "in place");
            SCOPED_TRACE(signal_number == SIGHUP ? "SIGHUP" : "SIGINT");
            int looks_before_the_save = 0;
            for (int end_at = 1;; ++end_at) {
                SCOPED_TRACE("end at look " + std::to_string(end_at));
                ScratchDir dir;
                const std::string path = dir / "menu.def";
                // A file larger than one chunk of the rewrite.
                const std::string old = test::DefinitionFileOf("Old Title", std::string(3300, 'd'));
                WriteBytes(path, old);
                if (road == Road::InPlace) fs::create_hard_link(path, dir / "second.def");
                const std::set<std::string> listing = EntriesOf(dir.path());

                HookedPlatform p;
                p.stdout_is_console = false;
                p.end_at_check = end_at;
                p.end_signal_at_check = signal_number;
                p.at_first_key = [&] { looks_before_the_save = p.checks; };
                p.Char(27).Text(kClosingTitle).Char(13);
                EXPECT_EQ(RunValdrix(p, path), 0);
                EXPECT_TRUE(p.console_restored);
                EXPECT_FALSE(p.stderr_before_restore);
                const std::string saved = test::DefinitionFileOf(kClosingTitle, std::string(3300, 'd'));
                if (p.checks < end_at) {
                    // The run went through: this many looks in all.
                    EXPECT_TRUE(ReadBytes(path) == saved);
                    EXPECT_EQ(EntriesOf(dir.path()), listing);
                    EXPECT_GT(end_at, 4) << "too few looks to end at";
                    break;
                }
                EXPECT_TRUE(ReadBytes(path) == old);
                if (road == Road::InPlace) {
                    EXPECT_TRUE(ReadBytes(dir / "second.def") == old);
                }
                const bool kept = signal_number == SIGHUP && end_at > looks_before_the_save && looks_before_the_save > 0;
                std::set<std::string> expected = listing;
                if (kept) expected.insert("menu.def.save");
                EXPECT_EQ(EntriesOf(dir.path()), expected);
                if (kept) {
                    EXPECT_TRUE(ReadBytes(path + ".save") == saved);
                }
                EXPECT_EQ(p.stderr_lines.size(), kept ? 1u : 0u);
                ASSERT_LT(end_at, 1000) << "the save never ends";
            }
        }
    }
}

}  // namespace
}  // namespace vx
