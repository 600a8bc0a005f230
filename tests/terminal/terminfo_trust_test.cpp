// Terminfo entries read only from places no other user can change: the
// checks on real directories, owned by real users, and the lookup they
// leave the terminfo library.
#include "terminal/terminfo_trust.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "terminal/terminfo.h"
#include "support/session.h"
#include "support/terminals.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

std::string Real(const std::string& path) { return fs::canonical(path).string(); }

void MakeDir(const std::string& path, mode_t mode) {
    fs::create_directories(path);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// The uid of `nobody`, when this run may give files to it.
std::optional<uid_t> Nobody() {
    if (::geteuid() != 0) return std::nullopt;
    const passwd* pw = ::getpwnam("nobody");
    if (pw == nullptr) return std::nullopt;
    return pw->pw_uid;
}

void GiveTo(const std::string& path, uid_t uid) { ASSERT_EQ(::lchown(path.c_str(), uid, static_cast<gid_t>(-1)), 0) << path; }

// An environment variable set (or unset) while the object lives.
class Variable {
public:
    Variable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~Variable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(TerminfoTrust, PlacesByOwnerModeAndTheDirectoriesAbove) {
    ScratchDir scratch;
    const std::string base = scratch / "b";
    MakeDir(base, 0755);
    const uid_t me = ::geteuid();
    struct Case {
        const char* name;
        mode_t mode;
        bool trusted;
    } cases[] = {
        {"own-0755", 0755, true},
        {"own-0700", 0700, true},
        {"own-0775", 0775, false},  // the group can write
        {"own-0757", 0757, false},  // anyone can write
        {"own-1777", 01777, false}, // anyone can add an entry, sticky or not
    };
    for (const Case& c : cases) {
        const std::string place = base + "/" + c.name;
        MakeDir(place, c.mode);
        const std::optional<std::string> real = TrustedTerminfoPlace(place, me);
        EXPECT_EQ(real.has_value(), c.trusted) << c.name;
        if (real) {
            EXPECT_EQ(*real, Real(place));
        }
    }
    // A missing place, and a link to a trusted one: its real path.
    EXPECT_FALSE(TrustedTerminfoPlace(base + "/missing", me));
    fs::create_directory_symlink(base + "/own-0755", base + "/link");
    EXPECT_EQ(TrustedTerminfoPlace(base + "/link", me), Real(base + "/own-0755"));
    // Above: a directory anyone can write lets anyone put another in its
    // place, unless it is sticky (as /tmp is).
    MakeDir(base + "/open/ti", 0755);
    ASSERT_EQ(::chmod((base + "/open").c_str(), 0777), 0);
    EXPECT_FALSE(TrustedTerminfoPlace(base + "/open/ti", me));
    MakeDir(base + "/sticky/ti", 0755);
    ASSERT_EQ(::chmod((base + "/sticky").c_str(), 01777), 0);
    EXPECT_TRUE(TrustedTerminfoPlace(base + "/sticky/ti", me));
}

TEST(TerminfoTrust, AnotherUsersPlaceIsNotRootsAndRootsIsAnyones) {
    const std::optional<uid_t> nobody = Nobody();
    if (!nobody) GTEST_SKIP() << "needs root, to give files to nobody";
    ScratchDir scratch;
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    const std::string base = scratch / "b";
    MakeDir(base, 0755);
    MakeDir(base + "/theirs", 0755);
    GiveTo(base + "/theirs", *nobody);
    MakeDir(base + "/under-theirs", 0755);
    MakeDir(base + "/under-theirs/ti", 0755);
    GiveTo(base + "/under-theirs", *nobody);
    MakeDir(base + "/roots", 0755);
    // For root: another user's directory, or one inside it, is not read.
    EXPECT_FALSE(TrustedTerminfoPlace(base + "/theirs", 0));
    EXPECT_FALSE(TrustedTerminfoPlace(base + "/under-theirs/ti", 0));
    EXPECT_TRUE(TrustedTerminfoPlace(base + "/roots", 0));
    // For nobody: its own, and root's.
    EXPECT_TRUE(TrustedTerminfoPlace(base + "/theirs", *nobody));
    EXPECT_TRUE(TrustedTerminfoPlace(base + "/roots", *nobody));
}

TEST(TerminfoTrust, TheLookupKeepsOnlyTrustedPlacesInTheLibrarysOrder) {
    ScratchDir scratch;
    const std::string base = scratch / "b";
    const uid_t me = ::geteuid();
    MakeDir(base + "/a", 0755);
    MakeDir(base + "/c", 0755);
    MakeDir(base + "/open", 0777);
    MakeDir(base + "/home/.terminfo", 0755);
    MakeDir(base + "/home-open/.terminfo", 0777);
    MakeDir(base + "/home-none", 0755);

    TerminfoLookup l = NarrowTerminfoLookup((base + "/a").c_str(), (base + "/c::" + base + "/open").c_str(),
                                            (base + "/home").c_str(), me);
    EXPECT_EQ(l.terminfo, Real(base + "/a"));
    // ~/.terminfo comes first, where the library looks before TERMINFO_DIRS;
    // the empty entry (the system's database) stays.
    EXPECT_EQ(l.terminfo_dirs, Real(base + "/home/.terminfo") + ":" + Real(base + "/c") + ":");
    EXPECT_EQ(l.left_out, std::vector<std::string>{base + "/open"});

    l = NarrowTerminfoLookup((base + "/open").c_str(), nullptr, (base + "/home-open").c_str(), me);
    EXPECT_FALSE(l.terminfo);
    EXPECT_FALSE(l.terminfo_dirs);
    EXPECT_EQ(l.left_out, (std::vector<std::string>{base + "/open", base + "/home-open/.terminfo"}));

    l = NarrowTerminfoLookup(nullptr, nullptr, (base + "/home-none").c_str(), me);
    EXPECT_FALSE(l.terminfo);
    EXPECT_FALSE(l.terminfo_dirs);
    EXPECT_TRUE(l.left_out.empty());
}

// A uid no account of this machine has, given by number: files made its
// own belong to another user.
constexpr uid_t kAnotherUser = 54321;

// What a place holds of one entry is checked with the place: the entry's
// subdirectory (by the name's first character, or its code in hex) and
// the entry file, wherever their links lead. What is there for other names
// is not read for this one.
TEST(TerminfoTrust, ThePlaceIsTrustedDownToTheEntry) {
    const uid_t me = ::geteuid();
    struct Case {
        const char* name;
        std::function<void(const std::string& place, const std::string& elsewhere)> make;
        bool trusted;
        bool needs_root;
    };
    auto file = [](const std::string& path, mode_t mode) {
        test::WriteBytes(path, "entry");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    };
    const Case cases[] = {
        {"own subdirectory and entry", [&](const std::string& p, const std::string&) {
             MakeDir(p + "/v", 0755);
             file(p + "/v/vx-entry", 0644);
         }, true, false},
        {"the subdirectory group-writable", [&](const std::string& p, const std::string&) {
             MakeDir(p + "/v", 0775);
         }, false, false},
        {"the subdirectory by code, writable by all", [&](const std::string& p, const std::string&) {
             MakeDir(p + "/76", 0757);
         }, false, false},
        {"the subdirectory sticky and writable by all", [&](const std::string& p, const std::string&) {
             MakeDir(p + "/v", 01777);
         }, false, false},
        {"the entry group-writable", [&](const std::string& p, const std::string&) {
             MakeDir(p + "/v", 0755);
             file(p + "/v/vx-entry", 0664);
         }, false, false},
        {"the entry by code writable by all", [&](const std::string& p, const std::string&) {
             MakeDir(p + "/76", 0755);
             file(p + "/76/vx-entry", 0646);
         }, false, false},
        {"the entry a FIFO", [&](const std::string& p, const std::string&) {
             MakeDir(p + "/v", 0755);
             ASSERT_EQ(::mkfifo((p + "/v/vx-entry").c_str(), 0644), 0);
         }, false, false},
        {"the entry a link into a directory others can write", [&](const std::string& p, const std::string& e) {
             MakeDir(p + "/v", 0755);
             MakeDir(e + "/open", 0777);
             file(e + "/open/vx-entry", 0644);
             fs::create_symlink(e + "/open/vx-entry", p + "/v/vx-entry");
         }, false, false},
        {"the entry a link to nothing", [&](const std::string& p, const std::string& e) {
             MakeDir(p + "/v", 0755);
             fs::create_symlink(e + "/nothing", p + "/v/vx-entry");
         }, false, false},
        {"the subdirectory a link to a directory others can write", [&](const std::string& p, const std::string& e) {
             MakeDir(e + "/open-v", 0777);
             fs::create_directory_symlink(e + "/open-v", p + "/v");
         }, false, false},
        {"the subdirectory a link to a trusted directory", [&](const std::string& p, const std::string& e) {
             MakeDir(e + "/own-v", 0755);
             file(e + "/own-v/vx-entry", 0644);
             fs::create_directory_symlink(e + "/own-v", p + "/v");
         }, true, false},
        {"another name's subdirectory open to all", [&](const std::string& p, const std::string&) {
             MakeDir(p + "/x", 0777);
             MakeDir(p + "/v", 0755);
         }, true, false},
        {"the subdirectory another user's", [&](const std::string& p, const std::string&) {
             MakeDir(p + "/v", 0755);
             GiveTo(p + "/v", kAnotherUser);
         }, false, true},
        {"the entry another user's", [&](const std::string& p, const std::string&) {
             MakeDir(p + "/v", 0755);
             file(p + "/v/vx-entry", 0644);
             GiveTo(p + "/v/vx-entry", kAnotherUser);
         }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && me != 0) continue;
        ScratchDir scratch;
        ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
        const std::string place = scratch / "terminfo";
        const std::string elsewhere = scratch / "elsewhere";
        MakeDir(place, 0755);
        MakeDir(elsewhere, 0755);
        c.make(place, elsewhere);
        // The place alone passes; with the entry's name, what it holds of
        // that entry decides.
        EXPECT_EQ(TrustedTerminfoPlace(place, me), Real(place));
        EXPECT_EQ(TrustedTerminfoPlace(place, me, "vx-entry").has_value(), c.trusted);
        // A name the library reads no entry by looks at nothing below.
        EXPECT_TRUE(TrustedTerminfoPlace(place, me, "../vx-entry"));
        const TerminfoLookup lookup = NarrowTerminfoLookup(place.c_str(), nullptr, nullptr, me, "vx-entry");
        EXPECT_EQ(lookup.terminfo.has_value(), c.trusted);
    }
}

TEST(TerminfoTrust, WhereTheLibraryLooksForAnEntry) {
    EXPECT_EQ(EntryPathsIn("/p", "xterm"), (std::vector<std::string>{"/p/x", "/p/x/xterm", "/p/78", "/p/78/xterm"}));
    EXPECT_EQ(EntryPathsIn("/p", "Eterm"), (std::vector<std::string>{"/p/E", "/p/E/Eterm", "/p/45", "/p/45/Eterm"}));
    for (const char* name : {"", ".", "..", "../etc/x", "a/b"}) EXPECT_TRUE(EntryPathsIn("/p", name).empty()) << name;
}

constexpr const char* kEntry =
    "vx-trust-test|a terminal of our own,\n"
    "\tam, cols#80, lines#25, bel=^G, clear=\\E[H\\E[2J, cr=\\r, cup=\\E[%i%p1%d;%p2%dH,\n";

bool Compile(const std::string& dir) {
    const std::string source = dir + ".src";
    test::WriteBytes(source, kEntry);
    return std::system(("tic -x -o '" + dir + "' '" + source + "' >/dev/null 2>&1").c_str()) == 0;
}

TEST(TerminfoTrust, AnEntryOnlyInAnUntrustedPlaceIsNotKnown) {
    ScratchDir scratch;
    const std::string dir = scratch / "terminfo";
    ASSERT_TRUE(Compile(dir));
    const Variable dirs("TERMINFO_DIRS", nullptr);
    const Variable home("HOME", scratch.path().c_str());
    const Variable terminfo("TERMINFO", dir.c_str());
    Terminfo t;
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    EXPECT_TRUE(test::LoadEntry(t, "vx-trust-test"));
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    EXPECT_FALSE(test::LoadEntry(t, "vx-trust-test"));
    // The system's entries are still there, and the variables as they were.
    EXPECT_TRUE(test::LoadEntry(t, "xterm"));
    EXPECT_STREQ(std::getenv("TERMINFO"), dir.c_str());
    EXPECT_STREQ(std::getenv("HOME"), scratch.path().c_str());
    EXPECT_EQ(std::getenv("TERMINFO_DIRS"), nullptr);
}

// An entry in a place its owner keeps to itself, but in a subdirectory
// others can change, is not known; nor, for root, in another user's
// subdirectory.
TEST(TerminfoTrust, AnEntryBelowASubdirectoryOthersCanChangeIsNotKnown) {
    ScratchDir scratch;
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    const std::string dir = scratch / "terminfo";
    ASSERT_TRUE(Compile(dir));
    ASSERT_TRUE(fs::is_directory(dir + "/v")) << "the entry's subdirectory";
    const Variable dirs("TERMINFO_DIRS", nullptr);
    const Variable home("HOME", nullptr);
    const Variable terminfo("TERMINFO", dir.c_str());
    Terminfo t;
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    EXPECT_TRUE(test::LoadEntry(t, "vx-trust-test"));
    ASSERT_EQ(::chmod((dir + "/v").c_str(), 0775), 0);
    EXPECT_FALSE(test::LoadEntry(t, "vx-trust-test"));
    ASSERT_EQ(::chmod((dir + "/v").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir + "/v/vx-trust-test").c_str(), 0666), 0);
    EXPECT_FALSE(test::LoadEntry(t, "vx-trust-test"));
    ASSERT_EQ(::chmod((dir + "/v/vx-trust-test").c_str(), 0644), 0);
    EXPECT_TRUE(test::LoadEntry(t, "vx-trust-test"));
    if (::geteuid() != 0) return;
    GiveTo(dir + "/v", kAnotherUser);
    EXPECT_FALSE(test::LoadEntry(t, "vx-trust-test"));
    GiveTo(dir + "/v", 0);
    GiveTo(dir + "/v/vx-trust-test", kAnotherUser);
    EXPECT_FALSE(test::LoadEntry(t, "vx-trust-test"));
}

// Root run with another user's HOME (su without -): that user's
// ~/.terminfo is not read; root's own is.
TEST(TerminfoTrust, RootDoesNotReadAnotherUsersHomeEntries) {
    const std::optional<uid_t> nobody = Nobody();
    if (!nobody) GTEST_SKIP() << "needs root, to give files to nobody";
    ScratchDir scratch;
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    const std::string theirs = scratch / "theirs";
    MakeDir(theirs, 0755);
    ASSERT_TRUE(Compile(theirs + "/.terminfo"));
    const Variable terminfo("TERMINFO", nullptr);
    const Variable dirs("TERMINFO_DIRS", nullptr);
    const Variable home("HOME", theirs.c_str());
    Terminfo t;
    EXPECT_TRUE(test::LoadEntry(t, "vx-trust-test"));
    GiveTo(theirs, *nobody);
    GiveTo(theirs + "/.terminfo", *nobody);
    EXPECT_FALSE(test::LoadEntry(t, "vx-trust-test"));
    EXPECT_STREQ(std::getenv("HOME"), theirs.c_str());
}

}  // namespace
}  // namespace vx
