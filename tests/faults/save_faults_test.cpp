// Faults met while the definition file is saved, on real files, through a
// whole run: the run ends with status 0 and, where the save cannot be done,
// with the report naming why; the previous file stays byte for byte what it
// was and no temporary file is left beside it. Where the save can be done,
// links, permissions and owners survive it.
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "control/definition_file.h"
#include "faults/child_run.h"
#include "support/session.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

bool RunningAsRoot() { return ::geteuid() == 0; }

// How the save is reached: /NEW writes the template over the file at
// start; ESC saves what was loaded, with the title typed at the prompt.
enum class SaveWay { NewTemplate, Closing };

const std::string kOldFile = test::DefinitionFileOf("Old Title");
const std::string kClosingTitle = "Saved Title";

std::string SavedBytes(SaveWay way) {
    return way == SaveWay::NewTemplate ? DefinitionBytes(NewFileTemplate()) : test::DefinitionFileOf(kClosingTitle);
}

// Runs Valdrix on `path` up to and through the save, with standard output
// redirected so that a report lands in the returned text.
std::pair<int, std::string> RunSave(SaveWay way, const std::string& path) {
    ScriptedPlatform p;
    p.stdout_is_console = false;
    if (way == SaveWay::NewTemplate) {
        const int status = RunValdrix(p, "/NEW " + path);
        return {status, p.stdout_bytes};
    }
    // The editor loads the file; ESC, a new title and Enter save it.
    p.Char(27).Text(kClosingTitle).Char(13);
    const int status = RunValdrix(p, path);
    return {status, p.stdout_bytes};
}

// Limits and identity the child takes before the run.
enum class Child { AsIs, FileSizeLimit, Unprivileged };

void TakeOn(Child child) {
    if (child == Child::FileSizeLimit) {
        // The limit must fail the write, not end the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    } else if (child == Child::Unprivileged && RunningAsRoot()) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
    }
}

// The files of one case, laid out in a scratch directory.
struct Layout {
    std::string path;                  // the name given on the command line
    std::string written;               // the regular file the save replaces
    std::vector<std::string> watched;  // directories that must hold no leftover
    std::function<void()> undo = [] {};  // gives back what the case took away
};

struct SaveFaultCase {
    const char* name;
    std::function<Layout(const ScratchDir&)> lay_out;
    Child child;
    // The texts of which the report must name one; empty: the save succeeds.
    std::vector<std::string> reports;
    // Whether a load comes before the save (false: there is no file to load).
    bool loads = true;
};

void PrintTo(const SaveFaultCase& c, std::ostream* os) { *os << c.name; }

Layout PlainFile(const ScratchDir& dir, mode_t mode) {
    WriteBytes(dir / "menu.def", kOldFile);
    ::chmod((dir / "menu.def").c_str(), mode);
    return {dir / "menu.def", dir / "menu.def", {dir.path()}};
}

// A directory the run may read but not write, holding a file it may write.
Layout LockedDirectory(const ScratchDir& dir, bool file_exists) {
    const std::string locked = dir / "locked";
    fs::create_directory(locked);
    if (file_exists) {
        WriteBytes(locked + "/menu.def", kOldFile);
        ::chmod((locked + "/menu.def").c_str(), 0666);
    }
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(locked.c_str(), 0555);
    return {locked + "/menu.def", locked + "/menu.def", {locked}, [locked] { ::chmod(locked.c_str(), 0755); }};
}

const std::vector<SaveFaultCase> kSaveFaults = {
    {"FileSizeLimit", [](const ScratchDir& d) { return PlainFile(d, 0644); }, Child::FileSizeLimit, {"Disk full"}},
    {"DirectoryNotWritable", [](const ScratchDir& d) { return LockedDirectory(d, true); }, Child::Unprivileged, {}},
    {"NewFileInDirectoryNotWritable", [](const ScratchDir& d) { return LockedDirectory(d, false); },
     Child::Unprivileged, {"Permission denied", "Path/File access error"}, false},
    {"ReadOnlyFile", [](const ScratchDir& d) { return PlainFile(d, 0444); }, Child::AsIs, {"Path/File access error"}},
    {"RelativeLink",
     [](const ScratchDir& d) {
         WriteBytes(d / "target.def", kOldFile);
         fs::create_symlink("target.def", d / "link.def");
         return Layout{d / "link.def", d / "target.def", {d.path()}};
     },
     Child::AsIs, {}},
    {"LinkIntoAnotherDirectory",
     [](const ScratchDir& d) {
         fs::create_directory(d / "real");
         fs::create_directory(d / "links");
         WriteBytes(d / "real/menu.def", kOldFile);
         fs::create_symlink(d / "real/menu.def", d / "links/menu.def");
         return Layout{d / "links/menu.def", d / "real/menu.def", {d / "real", d / "links"}};
     },
     Child::AsIs, {}},
    {"OddPermissionsKept", [](const ScratchDir& d) { return PlainFile(d, 0604); }, Child::AsIs, {}},
    {"GroupOnlyPermissionsKept", [](const ScratchDir& d) { return PlainFile(d, 0460 | 0200); }, Child::AsIs, {}},
    {"OwnerKept",
     [](const ScratchDir& d) {
         Layout l = PlainFile(d, 0640);
         // Only the superuser can give the file away; otherwise the owner
         // is the user's own, and it must stay that too.
         if (RunningAsRoot() && ::chown(l.written.c_str(), kNobody, kNoGroup) != 0) ADD_FAILURE() << "chown";
         return l;
     },
     Child::AsIs, {}},
};

std::set<std::string> EntriesOf(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

struct FileFacts {
    bool exists = false;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

FileFacts FactsOf(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, st.st_mode & 07777, st.st_uid, st.st_gid};
}

class SaveFault : public ::testing::TestWithParam<SaveFaultCase> {};

TEST_P(SaveFault, NothingIsLost) {
    const SaveFaultCase& c = GetParam();
    for (const SaveWay way : {SaveWay::NewTemplate, SaveWay::Closing}) {
        if (way == SaveWay::Closing && !c.loads) continue;
        SCOPED_TRACE(way == SaveWay::NewTemplate ? "/NEW" : "ESC");
        ScratchDir dir;
        Layout layout = c.lay_out(dir);
        const std::string before = ReadBytes(layout.written);
        const FileFacts facts = FactsOf(layout.written);
        std::string link_text;
        if (fs::is_symlink(layout.path)) link_text = fs::read_symlink(layout.path).string();
        std::vector<std::set<std::string>> entries;
        for (const std::string& d : layout.watched) entries.push_back(EntriesOf(d));

        // A new file's mode comes from the umask of whoever saves.
        const mode_t mask = ::umask(0);
        ::umask(mask);

        const test::ChildResult run = test::RunInChild([&] {
            TakeOn(c.child);
            return RunSave(way, layout.path);
        });
        layout.undo();

        ASSERT_TRUE(run.exited) << run.output;
        ASSERT_NE(run.status, 126) << "could not become an unprivileged user";
        EXPECT_EQ(run.status, 0);
        // A failed save keeps a changed title beside the file.
        if (!c.reports.empty() && way == SaveWay::Closing && c.child != Child::FileSizeLimit) entries[0].insert(fs::path(layout.path).filename().string() + ".save");
        for (std::size_t i = 0; i < layout.watched.size(); ++i) {
            EXPECT_EQ(EntriesOf(layout.watched[i]), entries[i]) << "left in " << layout.watched[i];
        }
        if (!link_text.empty()) {
            EXPECT_TRUE(fs::is_symlink(layout.path));
            EXPECT_EQ(fs::read_symlink(layout.path).string(), link_text);
        }

        if (!c.reports.empty()) {
            bool named = false;
            for (const std::string& text : c.reports) {
                named = named || run.output.find("\r\n" + text + " in module VALDRIX  at address ") == 0;
            }
            EXPECT_TRUE(named) << "report: " << run.output;
            EXPECT_EQ(ReadBytes(layout.written), before);
            EXPECT_EQ(FactsOf(layout.written).exists, facts.exists);
            continue;
        }
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(ReadBytes(layout.written), SavedBytes(way));
        const FileFacts after = FactsOf(layout.written);
        EXPECT_EQ(after.mode, facts.exists ? facts.mode : (0666 & ~mask));
        EXPECT_EQ(after.uid, facts.uid);
        EXPECT_EQ(after.gid, facts.gid);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SaveFault, ::testing::ValuesIn(kSaveFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vx
