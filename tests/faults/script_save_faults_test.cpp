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

#include "faults/fault_layout.h"
#include "file/definition_file.h"
#include "support/child_program.h"
#include "support/child_run.h"
#include "support/private_mounts.h"
#include "support/session.h"
#include "valdrix_features.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
// The support's files, programs, runs as another user and mounts, and the
// cases' layout (faults/fault_layout.h).
using namespace test;

// Another user and a group of the system, by number only.
constexpr uid_t kOtherUser = 4253;
constexpr gid_t kSharedGroup = 4252;

uid_t TheUser() { return RunningAsRoot() ? kNobody : ::geteuid(); }

const std::string kNewTitle = "Saved Title";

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
    MadeOwnFile(root + "/" + sub);
    return {sub + "/menu.def", sub + "/menu.def", {sub}};
}

Layout Skipped(const std::string& why) {
    Layout l;
    l.skip = why;
    return l;
}

// The user's own file alone on a full disk. (Mounts are made once, in the
// child that lays both roots out, in a mount namespace of its own.)
Layout OwnFileOnAFullDisk(const std::string& root) {
    if (std::string why = SmallFileSystemAt(root + "/full"); !why.empty()) return Skipped(why);
    MadeOwnFileOnAFullDisk(root + "/full");
    return Layout{"full/menu.def", "full/menu.def", {"full"}};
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
    {"FullDisk", [](const std::string& root) { return OwnFileOnAFullDisk(root); }, Ends::Refused, true, true},
    {"FullDiskSmallSave", [](const std::string& root) { return OwnFileOnAFullDisk(root); }, Ends::Saved, false, true},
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

std::string Described(const FileFacts& f, const FileFacts& before) {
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
std::string Left(const std::string& root, const Layout& layout, const FileFacts& before) {
    std::ostringstream out;
    out << "file: " << Described(FactsOf(root + "/" + layout.written), before) << "\n";
    for (const std::string& dir : layout.watched) {
        out << dir << ":";
        for (const std::string& name : EntriesOf(root + "/" + dir)) {
            out << " " << name;
            if (name.find(".save") != std::string::npos) {
                const FileFacts kept = FactsOf(root + "/" + dir + "/" + name);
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
        if (std::string why = PrivateMounts(); !why.empty()) return "skip: " + why;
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
        FileFacts after;
    };
    std::vector<Ran> ran;
    FileFacts before;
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
