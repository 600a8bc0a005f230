// The save's fault table run through --set: each case laid out twice by
// the superuser, once for the editor (a whole run on the scripted machine,
// ESC and a new title) and once for the built program as a shell runs it
// (--set title=... and, where the case needs a larger file, --set of
// every field), both as the same unprivileged user with the same edits.
// Both must end alike: the same exit status, the same lines on standard
// error (the paths aside), the file's bytes, owner, group, mode, access
// list, links and inode, the same listing of every directory involved and
// the same copy of the edits where one is kept; and as the case says:
// saved, or refused with the file as it was.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include <sys/file.h>

#include "file/definition_file.h"
#include "support/child_program.h"
#include "support/child_run.h"
#include "support/session.h"
#include "valdrix_features.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using test::kNobody;
using test::kNoGroup;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

// Another user and a group of the system, by number only.
constexpr uid_t kOtherUser = 4253;
constexpr gid_t kSharedGroup = 4252;

bool RunningAsRoot() { return ::geteuid() == 0; }
uid_t TheUser() { return RunningAsRoot() ? kNobody : ::geteuid(); }

const std::string kOldFile = test::DefinitionFileOf("Old Title");
const std::string kNewTitle = "Saved Title";

void Check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("cannot " + what);
}

void Made(const std::string& path, const std::string& bytes, uid_t uid, gid_t gid, mode_t mode) {
    WriteBytes(path, bytes);
    if (RunningAsRoot()) Check(::chown(path.c_str(), uid, gid) == 0, "give away " + path);
    Check(::chmod(path.c_str(), mode) == 0, "set the mode of " + path);
}

void MadeDirectory(const std::string& path, uid_t uid, mode_t mode, gid_t gid = kNoGroup) {
    fs::create_directories(path);
    if (RunningAsRoot()) Check(::chown(path.c_str(), uid, gid) == 0, "give away " + path);
    Check(::chmod(path.c_str(), mode) == 0, "set the mode of " + path);
}

void MadeLink(const std::string& target, const std::string& link, uid_t uid) {
    fs::create_symlink(target, link);
    if (RunningAsRoot()) Check(::lchown(link.c_str(), uid, kNoGroup) == 0, "give away " + link);
}

// A case laid out under a root: the name given, the file the save writes,
// the directories whose listings are compared (all relative to the root),
// and what the user's run takes on.
struct Layout {
    std::string path;
    std::string written;
    std::vector<std::string> watched;
    std::vector<gid_t> groups{};
    std::function<void()> as_the_user = [] {};
    std::string skip{};
};

Layout OwnFile(const std::string& root, const std::string& sub = "files") {
    MadeDirectory(root + "/" + sub, kNobody, 0755);
    Made(root + "/" + sub + "/menu.def", kOldFile, kNobody, kNoGroup, 0644);
    return {sub + "/menu.def", sub + "/menu.def", {sub}};
}

Layout Skipped(const std::string& why) {
    Layout l;
    l.skip = why;
    return l;
}

// Mounts are made once, in the child that lays both roots out.
std::string FullFileSystemAt(const std::string& dir) {
    fs::create_directories(dir);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) return "no tmpfs can be mounted here";
    return "";
}

void FillUp(const std::string& dir) {
    const int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

enum class Ends { Saved, Refused };

struct ScriptSaveCase {
    const char* name;
    std::function<Layout(const std::string& root)> lay_out;
    Ends ends;
    bool grow = false;        // every field set to 250 characters: a file over 10,000 bytes
    bool needs_root = false;  // other owners, mounts
};

void PrintTo(const ScriptSaveCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ScriptSaveCase> kCases = {
    {"FileSizeLimit",
     [](const std::string& root) {
         Layout l = OwnFile(root);
         l.as_the_user = [] {
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{100, 100};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         };
         return l;
     },
     Ends::Refused},
    {"DirectoryNotWritable",
     [](const std::string& root) {
         MadeDirectory(root + "/locked", kNobody, 0755);
         Made(root + "/locked/menu.def", kOldFile, kNobody, kNoGroup, 0666);
         ::chmod((root + "/locked").c_str(), 0555);
         return Layout{"locked/menu.def", "locked/menu.def", {"locked"}};
     },
     Ends::Saved},
    {"ReadOnlyFile",
     [](const std::string& root) {
         Layout l = OwnFile(root);
         ::chmod((root + "/" + l.written).c_str(), 0444);
         return l;
     },
     Ends::Refused},
    {"SecondHardLink",
     [](const std::string& root) {
         Layout l = OwnFile(root);
         MadeDirectory(root + "/other", kNobody, 0755);
         fs::create_hard_link(root + "/" + l.written, root + "/other/menu.def");
         l.watched.push_back("other");
         return l;
     },
     Ends::Saved},
    {"FifoAsTheFile",
     [](const std::string& root) {
         Layout l = OwnFile(root);
         fs::remove(root + "/" + l.written);
         ::mkfifo((root + "/" + l.written).c_str(), 0666);
         return l;
     },
     Ends::Refused},
    {"NameWithControlBytes",
     [](const std::string& root) {
         Layout l = OwnFile(root, "files\x1b]2;owned\x07\x1b[2J");
         ::chmod((root + "/" + l.written).c_str(), 0444);
         return l;
     },
     Ends::Refused},
    {"LockHeldByAReader",
     [](const std::string& root) {
         Layout l = OwnFile(root);
         // Held by the child that lays the case out, for both runs.
         const int reader = ::open((root + "/" + l.written).c_str(), O_RDONLY);
         Check(reader >= 0 && ::flock(reader, LOCK_EX | LOCK_NB) == 0, "lock the file");
         return l;
     },
     Ends::Saved},
    {"DirectoryWritableButNotReadable",
     [](const std::string& root) {
         Layout l = OwnFile(root);
         ::chmod((root + "/files").c_str(), 0333);
         return l;
     },
     VALDRIX_HAVE_O_PATH || VALDRIX_HAVE_O_SEARCH ? Ends::Saved : Ends::Refused},
    {"SomeoneElsesStickyDirectory",
     [](const std::string& root) {
         MadeDirectory(root + "/tmp", 0, 01777);
         Made(root + "/tmp/menu.def", kOldFile, 0, 0, 0666);
         return Layout{"tmp/menu.def", "tmp/menu.def", {"tmp"}};
     },
     Ends::Saved, false, true},
    {"AnotherOwnerAndAWritableGroup",
     [](const std::string& root) {
         Layout l = OwnFile(root);
         Made(root + "/" + l.written, kOldFile, 0, kSharedGroup, 0664);
         l.groups = {kSharedGroup};
         return l;
     },
     Ends::Saved, false, true},
    {"LinkPlantedInAStickyDirectory",
     [](const std::string& root) {
         Layout own = OwnFile(root);
         MadeDirectory(root + "/tmp", 0, 01777);
         MadeLink(root + "/" + own.written, root + "/tmp/menu.def", kOtherUser);
         return Layout{"tmp/menu.def", own.written, {"tmp", "files"}};
     },
     Ends::Refused, false, true},
    {"DirectoryLinkPlantedInAStickyDirectory",
     [](const std::string& root) {
         Layout own = OwnFile(root);
         MadeDirectory(root + "/tmp", 0, 01777);
         MadeLink(root + "/files", root + "/tmp/bbs", kOtherUser);
         return Layout{"tmp/bbs/menu.def", own.written, {"tmp", "files"}};
     },
     Ends::Refused, false, true},
    {"OwnLinkInAStickyDirectory",
     [](const std::string& root) {
         Layout own = OwnFile(root);
         MadeDirectory(root + "/tmp", 0, 01777);
         MadeLink(root + "/" + own.written, root + "/tmp/menu.def", kNobody);
         return Layout{"tmp/menu.def", own.written, {"tmp", "files"}};
     },
     Ends::Saved, false, true},
    {"BindMountedFile",
     [](const std::string& root) {
         Layout l = OwnFile(root, "host");
         MadeDirectory(root + "/container", kNobody, 0755);
         Made(root + "/container/menu.def", "", kNobody, kNoGroup, 0644);
         if (::mount((root + "/" + l.written).c_str(), (root + "/container/menu.def").c_str(), nullptr, MS_BIND, nullptr) != 0) {
             return Skipped("no bind mount can be made here");
         }
         l.path = "container/menu.def";
         l.watched.push_back("container");
         return l;
     },
     Ends::Saved, false, true},
    // What fits the blocks the file has is saved in place; what needs more
    // is "Disk full", the file as it was, the edits kept in the home
    // directory.
    {"FullDisk",
     [](const std::string& root) {
         const std::string full = root + "/full";
         if (std::string why = FullFileSystemAt(full); !why.empty()) return Skipped(why);
         MadeDirectory(full, kNobody, 0755);
         Made(full + "/menu.def", kOldFile, kNobody, kNoGroup, 0644);
         FillUp(full);
         return Layout{"full/menu.def", "full/menu.def", {"full"}};
     },
     Ends::Refused, true, true},
    {"FullDiskSmallSave",
     [](const std::string& root) {
         const std::string full = root + "/full";
         if (std::string why = FullFileSystemAt(full); !why.empty()) return Skipped(why);
         MadeDirectory(full, kNobody, 0755);
         Made(full + "/menu.def", kOldFile, kNobody, kNoGroup, 0644);
         FillUp(full);
         return Layout{"full/menu.def", "full/menu.def", {"full"}};
     },
     Ends::Saved, false, true},
};

// The edits of a case: the new title, and where it grows the file every
// definition and command line 250 characters long.
std::vector<std::pair<std::string, std::string>> Edits(bool grow) {
    std::vector<std::pair<std::string, std::string>> edits = {{"title", kNewTitle}};
    if (!grow) return edits;
    for (int k = 1; k <= 20; ++k) {
        const std::string key = k <= 10 ? "F" + std::to_string(k) : "ALT F" + std::to_string(k - 10);
        edits.push_back({key + ".definition", std::string(250, static_cast<char>('a' + k % 26))});
        edits.push_back({key + ".command", std::string(250, static_cast<char>('A' + k % 26))});
    }
    return edits;
}

std::string SavedBytes(bool grow) {
    SlotTable t;
    t.menu_title = kNewTitle;
    for (std::size_t k = 1; k <= 20; ++k) {
        t.definition[k] = grow ? std::string(250, static_cast<char>('a' + k % 26)) : "Def " + std::to_string(k);
        t.command[k] = grow ? std::string(250, static_cast<char>('A' + k % 26)) : "CMD " + std::to_string(k);
    }
    return DefinitionBytes(t);
}

bool BecomeTheUser(const Layout& layout) {
    if (!RunningAsRoot()) return true;
    return test::BecomeNobody(layout.groups);
}

// The editor's run as the user, in a child of its own: ESC, the title and
// Enter, the larger fields put in at the first key as an edit would.
std::pair<int, std::vector<std::string>> EditorRun(const std::string& root, const Layout& layout, bool grow) {
    const test::ChildResult run = test::RunInChild([&] {
        if (!BecomeTheUser(layout) || ::chdir(root.c_str()) != 0) ::_exit(126);
        ::setenv("HOME", (root + "/home").c_str(), 1);
        layout.as_the_user();
        ScriptedPlatform p;
        p.stdout_is_console = false;
        Session session(p);
        bool edited = false;
        p.at_each_key = [&] {
            if (std::exchange(edited, true) || !grow) return;
            for (std::size_t k = 1; k <= 20; ++k) {
                session.file.slots.definition[k] = std::string(250, static_cast<char>('a' + k % 26));
                session.file.slots.command[k] = std::string(250, static_cast<char>('A' + k % 26));
            }
        };
        p.Char(27).Text(kNewTitle).Char(13);
        const int status = RunValdrix(session, layout.path);
        std::string lines;
        for (const std::string& line : p.stderr_lines) lines += line + "\n";
        return std::pair{status, lines};
    });
    std::vector<std::string> lines;
    std::istringstream in(run.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return {run.exited ? run.status : -1, lines};
}

// The program as the user can run it: a copy where the user may go.
std::string ProgramCopy(const std::string& dir) {
    const std::string copy = dir + "/valdrix";
    fs::copy_file(VALDRIX_BINARY, copy);
    ::chmod(copy.c_str(), 0755);
    return copy;
}

// The built program's run with --set, as the user, from a shell's point of
// view: its exit status and standard error.
std::pair<int, std::vector<std::string>> ScriptRun(const std::string& program, const std::string& root,
                                                   const Layout& layout, bool grow) {
    test::ChildProgram p;
    p.program = program;
    p.name = "valdrix";
    for (const auto& [field, text] : Edits(grow)) {
        p.arguments.push_back("--set");
        p.arguments.push_back(field + "=" + text);
    }
    p.arguments.push_back(layout.path);
    p.directory = root;
    p.own_session = true;
    p.set_environment = {{"HOME", root + "/home"}, {"LANG", "C.UTF-8"}};
    p.in_child = [&] {
        if (!BecomeTheUser(layout)) return false;
        layout.as_the_user();
        return true;
    };
    const test::ChildOutcome run = test::RunChild(p);
    std::vector<std::string> lines;
    std::istringstream in(run.err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return {run.status(), lines};
}

struct Facts {
    std::string bytes;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    nlink_t links = 0;
    ino_t inode = 0;
    std::string acl;
};

Facts FactsOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    char acl[4096];
    const ssize_t size = ::getxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl);
    return {S_ISREG(st.st_mode) ? ReadBytes(path) : "", static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid,
            st.st_nlink, st.st_ino, size > 0 ? std::string(acl, static_cast<std::size_t>(size)) : ""};
}

std::string Described(const Facts& f, const Facts& before) {
    std::ostringstream out;
    out << "mode " << std::oct << f.mode << std::dec << ", owner " << f.uid << ", group " << f.gid << ", links "
        << f.links << (f.inode == before.inode ? ", the same inode" : ", another inode") << ", acl "
        << f.acl.size() << " bytes, " << f.bytes.size() << " bytes (hash " << std::hash<std::string>{}(f.bytes)
        << "): " << f.bytes.substr(0, 30);
    return out.str();
}

// Everything a run leaves, as text to compare: the file, each watched
// directory's names, the home directory's names and what each file in it
// and each new file beside the file holds.
std::string Left(const std::string& root, const Layout& layout, const Facts& before) {
    std::ostringstream out;
    out << "file: " << Described(FactsOf(root + "/" + layout.written), before) << "\n";
    for (const std::string& dir : layout.watched) {
        out << dir << ":";
        std::set<std::string> names;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(root + "/" + dir, ignored)) names.insert(entry.path().filename());
        for (const std::string& name : names) {
            out << " " << name;
            if (name.find(".save") != std::string::npos) {
                const Facts kept = FactsOf(root + "/" + dir + "/" + name);
                out << " (" << Described(kept, before) << ")";
            }
        }
        out << "\n";
    }
    out << "home:";
    for (const auto& entry : fs::directory_iterator(root + "/home")) {
        out << " " << entry.path().filename().string() << " ("
            << Described(FactsOf(entry.path().string()), before) << ")";
    }
    return out.str();
}

// Both runs of a case, in a child of their own where the mounts are
// private; returns what differs or fails, or "skip: why".
std::string RunCase(const ScriptSaveCase& c, const std::string& top) {
    ::chmod(top.c_str(), 0755);
    if (c.needs_root || RunningAsRoot()) {
        if (::unshare(CLONE_NEWNS) != 0) return "skip: no mount namespace can be made here";
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "skip: mounts cannot be made private here";
    }
    const std::string program = ProgramCopy(top);
    std::string problems;
    const auto check = [&](bool ok, const std::string& what) {
        if (!ok) problems += what + "\n";
    };
    struct Ran {
        int status;
        std::vector<std::string> err;
        std::string left;
        Facts after;
    };
    std::vector<Ran> ran;
    Facts before;
    for (const std::string face : {"editor", "script"}) {
        const std::string root = top + "/" + face;
        MadeDirectory(root, 0, 0755, 0);
        MadeDirectory(root + "/home", TheUser(), 0700);
        const Layout layout = c.lay_out(root);
        if (!layout.skip.empty()) return "skip: " + layout.skip;
        before = FactsOf(root + "/" + layout.written);
        auto [status, err] = face == "editor" ? EditorRun(root, layout, c.grow) : ScriptRun(program, root, layout, c.grow);
        for (std::string& line : err) {
            for (std::size_t at; (at = line.find(root)) != std::string::npos;) line.replace(at, root.size(), "ROOT");
        }
        ran.push_back({status, err, Left(root, layout, before), FactsOf(root + "/" + layout.written)});
        const Ran& r = ran.back();
        check(r.status == (c.ends == Ends::Saved ? 0 : 1), face + ": exit status " + std::to_string(r.status));
        if (c.ends == Ends::Saved) {
            check(r.after.bytes == SavedBytes(c.grow), face + ": the file does not hold the save");
        } else {
            check(r.after.bytes == before.bytes, face + ": the file's bytes changed");
            check(!r.err.empty(), face + ": nothing on standard error");
        }
    }
    const auto joined = [](const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += "  " + line + "\n";
        return text;
    };
    check(ran[0].status == ran[1].status, "exit status: the editor's " + std::to_string(ran[0].status) +
                                              ", the script face's " + std::to_string(ran[1].status));
    check(ran[0].err == ran[1].err, "standard error, the editor's:\n" + joined(ran[0].err) + "the script face's:\n" +
                                        joined(ran[1].err));
    check(ran[0].left == ran[1].left, "what is left, the editor's:\n" + ran[0].left + "\nthe script face's:\n" + ran[1].left);
    return problems;
}

class ScriptSaveFault : public ::testing::TestWithParam<ScriptSaveCase> {};

TEST_P(ScriptSaveFault, EndsAsTheEditorsSave) {
    const ScriptSaveCase& c = GetParam();
    if (c.needs_root && !RunningAsRoot()) GTEST_SKIP() << "only the superuser can lay this case out";
    ScratchDir dir;
    const test::ChildResult laid = test::RunInChild([&] {
        try {
            return std::pair{0, RunCase(c, dir.path())};
        } catch (const std::exception& e) {
            return std::pair{0, std::string(e.what())};
        }
    });
    ASSERT_TRUE(laid.exited) << laid.output;
    if (laid.output.rfind("skip: ", 0) == 0) GTEST_SKIP() << laid.output.substr(6);
    EXPECT_EQ(laid.output, "");
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptSaveFault, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vx
