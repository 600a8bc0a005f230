// The Windows save against another user's hand, under Wine: the directory
// or the file swapped at the moment the new content is flushed, a file of
// other names swapped in after the load, what a rename would drop, and the
// security every file the save makes is asked for and ends up with. The
// file calls go through a test's own, which does the swap at the flush,
// makes ReplaceFileW or the rename fail, and records the descriptor each
// new file is created with. (Wine keeps no access control lists: it makes a
// new file's Unix mode from the DACL it is created with, and reads back a
// DACL made from the mode, with an entry for Everyone only where others may
// read. What is read back here shows just that entry.)
#ifdef _WIN32

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "file/definition_file.h"
#include "file/kept_edits.h"
#include "file/windows_file_calls.h"
#include "file/windows_file_rights.h"
#include "pc/scripted_platform.h"
#include "support/session.h"

namespace vx {
namespace {

using test::DefinitionFileOf;
using test::ErrorOf;
using test::NamesIn;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// The owner and DACL of a descriptor as SDDL text; empty for none.
std::string Sddl(PSECURITY_DESCRIPTOR sd) {
    LPWSTR text = nullptr;
    if (sd == nullptr ||
        !::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        return "";
    }
    const std::string result = Narrow(text);
    ::LocalFree(text);
    return result;
}

// The owner and DACL of the file at `path` as the system reads them back.
std::string SddlOf(const std::string& path) {
    HANDLE h = ::CreateFileW(Wide(path).c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "";
    PSECURITY_DESCRIPTOR sd = nullptr;
    std::string result;
    if (::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, nullptr, nullptr, &sd) == ERROR_SUCCESS) {
        result = Sddl(sd);
        ::LocalFree(sd);
    }
    ::CloseHandle(h);
    return result;
}

// The descriptor a copy of a file with the descriptor `sddl` is asked for:
// the same owner and entries, protected, none of them inherited.
std::string AsCopy(std::string sddl) {
    const auto d = sddl.find("D:");
    const auto first = sddl.find('(', d);
    sddl.replace(d + 2, first - d - 2, "P");
    for (auto at = sddl.find('(', d); at != std::string::npos; at = sddl.find('(', at + 1)) {
        const auto flags = sddl.find(';', at) + 1;
        const auto end = sddl.find(';', flags);
        const auto inherited = sddl.substr(flags, end - flags).find("ID");
        if (inherited != std::string::npos) sddl.erase(flags + inherited, 2);
    }
    return sddl;
}

std::string UserSid() {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    unsigned char buffer[256];
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    ::CloseHandle(token);
    LPWSTR text = nullptr;
    ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
    const std::string sid = Narrow(text);
    ::LocalFree(text);
    return sid;
}

// Its maker's alone.
std::string MakersOwn() { return "O:" + UserSid() + "D:P(A;;FA;;;" + UserSid() + ")"; }

bool GrantsEveryone(const std::string& sddl) { return sddl.find(";;;WD)") != std::string::npos; }

// A file with `bytes` made with the DACL `dacl` (SDDL) from the start.
void WriteWithDacl(const std::string& path, const std::string& bytes, const std::string& dacl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(dacl).c_str(), SDDL_REVISION_1, &sd,
                                                                        nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, sd, FALSE};
    HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    ::LocalFree(sd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(h);
}

struct FileFacts {
    unsigned long links = 0;
    unsigned long long index = 0;
    unsigned long attributes = 0;
};
FileFacts FactsOf(const std::string& path) {
    FileFacts facts;
    HANDLE h = ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    if (h != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(h, &info)) {
        facts.links = info.nNumberOfLinks;
        facts.index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        facts.attributes = info.dwFileAttributes;
    }
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    return facts;
}

bool StartsWith(const std::wstring& name, const std::wstring& prefix) { return name.rfind(prefix, 0) == 0; }

// The system's calls, with a hand in them.
class SteppedCalls : public Win32FileCalls {
public:
    // Done just before a file is flushed, with the file's name.
    std::function<void(const std::wstring& name)> before_flush;
    bool replace_fails = false;            // ReplaceFileW fails, changing nothing
    bool replace_removes_the_old = false;  // ReplaceFileW fails having removed the old file
    bool rename_over_fails = false;        // a rename that would replace a file fails
    bool owner_refused = false;            // a new file whose descriptor names an owner is refused
    bool reports_a_stream = false;         // every file has a stream ":extra" besides its data
    // Every new file asked for, with the descriptor it was asked with.
    struct Made {
        std::wstring name;
        std::string security;
    };
    std::vector<Made> made;

    // The descriptor the last new file whose name starts with `prefix` was
    // made with.
    std::string AskedFor(const std::wstring& prefix) const {
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            if (StartsWith(it->name, prefix)) return it->security;
        }
        return "(none made)";
    }

    HANDLE OpenIn(HANDLE dir, const std::wstring& name, DWORD access, DWORD sharing, DWORD disposition,
                  DWORD options, DWORD attributes, PSECURITY_DESCRIPTOR security) override {
        if (disposition == FILE_CREATE && owner_refused && security != nullptr) {
            PSID owner = nullptr;
            BOOL defaulted = FALSE;
            if (::GetSecurityDescriptorOwner(security, &owner, &defaulted) && owner != nullptr) {
                made.push_back({name, Sddl(security) + " refused"});
                ::SetLastError(ERROR_INVALID_OWNER);
                return INVALID_HANDLE_VALUE;
            }
        }
        HANDLE h = Win32FileCalls::OpenIn(dir, name, access, sharing, disposition, options, attributes, security);
        if (h != INVALID_HANDLE_VALUE) names_[h] = name;
        if (h != INVALID_HANDLE_VALUE && disposition == FILE_CREATE) {
            made.push_back({name, security == nullptr ? "(the directory's)" : Sddl(security)});
        }
        return h;
    }
    bool Flush(HANDLE file) override {
        if (before_flush) before_flush(names_[file]);
        return Win32FileCalls::Flush(file);
    }
    bool Replace(const std::wstring& replaced, const std::wstring& replacement) override {
        if (replace_removes_the_old) {
            ::DeleteFileW(replaced.c_str());
            ::SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
            return false;
        }
        if (replace_fails) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        return Win32FileCalls::Replace(replaced, replacement);
    }
    bool RenameIn(HANDLE file, HANDLE dir, const std::wstring& name, bool replace) override {
        if (replace && rename_over_fails) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        return Win32FileCalls::RenameIn(file, dir, name, replace);
    }
    bool Information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* buffer, DWORD size) override {
        if (kind != FileStreamInfo || !reports_a_stream) return Win32FileCalls::Information(file, kind, buffer, size);
        // What NTFS tells of a file with a named stream.
        std::memset(buffer, 0, size);
        auto* data = static_cast<FILE_STREAM_INFO*>(buffer);
        const std::wstring first = L"::$DATA";
        data->StreamNameLength = static_cast<DWORD>(first.size() * sizeof(wchar_t));
        std::memcpy(data->StreamName, first.data(), data->StreamNameLength);
        data->NextEntryOffset = 64 * sizeof(wchar_t);
        auto* extra = reinterpret_cast<FILE_STREAM_INFO*>(static_cast<char*>(buffer) + data->NextEntryOffset);
        const std::wstring second = L":extra:$DATA";
        extra->StreamNameLength = static_cast<DWORD>(second.size() * sizeof(wchar_t));
        std::memcpy(extra->StreamName, second.data(), extra->StreamNameLength);
        return true;
    }

private:
    struct Names {
        std::vector<std::pair<HANDLE, std::wstring>> entries;
        std::wstring& operator[](HANDLE h) {
            for (auto& entry : entries) {
                if (entry.first == h) return entry.second;
            }
            entries.emplace_back(h, L"");
            return entries.back().second;
        }
    } names_;
};

// Renames `from` over `to` (both in `dir`) as a program of the host
// system does it, which Wine's rules for open files do not stop: Wine
// would refuse a rename over a file the save holds open, as Windows does
// unless the renamer asks for POSIX semantics. Waits for the rename to
// have happened (Wine gives no handle to wait on for a host program).
void HostRename(const std::string& dir, const std::string& from, const std::string& to) {
    std::wstring command = L"/bin/mv -f " + Wide(from) + L" " + Wide(to);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(L"Z:\\bin\\mv", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 Wide(dir).c_str(), &startup, &process));
    for (int tries = 0; ::GetFileAttributesW(Wide(dir + "/" + from).c_str()) != INVALID_FILE_ATTRIBUTES; ++tries) {
        ASSERT_LT(tries, 60000) << "the host's mv never ran";
        ::Sleep(1);
    }
    if (process.hThread != nullptr) ::CloseHandle(process.hThread);
    if (process.hProcess != nullptr) ::CloseHandle(process.hProcess);
}

class WindowsSave : public testing::Test {
protected:
    // The copies kept in the profile directory go to one of the test's own.
    WindowsSave() {
        file.calls = &calls;
        if (const char* old = std::getenv("USERPROFILE")) old_profile_ = old;
        _putenv_s("USERPROFILE", profile.c_str());
    }
    ~WindowsSave() override { _putenv_s("USERPROFILE", old_profile_.c_str()); }
    void Use(const std::string& path) { file.FileName = file.path = path; }
    SlotTable Edited(const std::string& title) {
        SlotTable texts = file.slots;
        texts.menu_title = title;
        return texts;
    }
    std::string Sub(const std::string& name) {
        const std::string path = dir / name;
        std::filesystem::create_directory(path);
        return path;
    }
    // menu.def loaded from `bbs`, and victim.def in `safe`: a file of
    // someone else's for a hand to link in at the menu's name.
    void LoadBesideAVictim(const std::string& bbs, const std::string& safe) {
        WriteBytes(bbs + "/menu.def", DefinitionFileOf("Old"));
        WriteBytes(safe + "/victim.def", DefinitionFileOf("Victim"));
        Use(bbs + "/menu.def");
        file.last_load = {};
        LoadDefinitionFile(machine, file);
    }
    // The names in `dir` of files a save makes for a moment.
    static std::vector<std::string> Leftovers(const std::string& dir) {
        std::vector<std::string> left;
        for (const std::string& name : NamesIn(dir)) {
            if (name.find(".new-") != std::string::npos) left.push_back(name);
        }
        return left;
    }

    ScratchDir dir;
    ScratchDir profile_dir;
    const std::string profile = profile_dir.path();
    ScriptedPlatform machine;
    SteppedCalls calls;
    DefinitionFile file;

private:
    std::string old_profile_;
};

// The directory swapped for another one while the new content is flushed:
// the file loaded gets the new content in its own directory (now under
// another name); the other directory's menu.def is never written, not even
// by a new file planted there under the new file's name, and nothing there
// is renamed or removed. (Under Wine, which renames and removes through a
// handle by the path it was opened under, the file loaded is rewritten in
// place through the handle held, its rescue copy in the profile directory,
// and the new file stays behind emptied; where handles follow the
// directory, as on Windows, the new file is renamed over the old one in
// the directory moved.)
TEST_F(WindowsSave, ADirectorySwappedAtTheFlushLeavesTheOtherDirectoryAlone) {
    const struct {
        const char* hand;
        const wchar_t* flushed;  // the file at whose flush the directories are swapped
        bool planted;
        bool two_names;  // the file has a second name: rewritten in place after its rescue copy
    } cases[] = {
        {"at the new file's flush", L"menu.def.new-", false, false},
        {"at the new file's flush, a new file planted under its name", L"menu.def.new-", true, false},
        {"at the rescue copy's flush, a file planted under its name", L"menu.def.save.new-", true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hand);
        const std::string bbs = Sub("bbs" + std::to_string(n)), other = Sub("other" + std::to_string(n));
        const std::string moved = bbs + ".moved";
        ++n;
        WriteBytes(bbs + "/menu.def", DefinitionFileOf("Old"));
        if (c.two_names) {
            ASSERT_TRUE(::CreateHardLinkW(Wide(bbs + "/second.def").c_str(), Wide(bbs + "/menu.def").c_str(),
                                          nullptr));
        }
        WriteBytes(other + "/menu.def", DefinitionFileOf("Other"));
        Use(bbs + "/menu.def");
        file.last_load = {};
        LoadDefinitionFile(machine, file);
        std::string planted;
        calls.before_flush = [&](const std::wstring& name) {
            if (!planted.empty() || !StartsWith(name, c.flushed)) return;
            planted = Narrow(name);
            ASSERT_TRUE(::MoveFileExW(Wide(bbs).c_str(), Wide(moved).c_str(), 0));
            ASSERT_TRUE(::MoveFileExW(Wide(other).c_str(), Wide(bbs).c_str(), 0));
            if (c.planted) WriteBytes(bbs + "/" + planted, DefinitionFileOf("Planted"));
        };
        EXPECT_EQ(ErrorOf([&] { WriteDefinitionFile(machine, file, Edited("New")); }), 0);
        calls.before_flush = nullptr;
        ASSERT_FALSE(planted.empty());
        EXPECT_EQ(ReadBytes(bbs + "/menu.def"), DefinitionFileOf("Other"));
        EXPECT_EQ(ReadBytes(moved + "/menu.def"), DefinitionFileOf("New"));
        if (c.two_names) {
            EXPECT_EQ(ReadBytes(moved + "/second.def"), DefinitionFileOf("New"));
        }
        for (const std::string& name : Leftovers(moved)) {
            EXPECT_EQ(name, planted);
            EXPECT_EQ(ReadBytes(moved + "/" + name), "");
        }
        EXPECT_LE(NamesIn(moved).size(), c.two_names ? 3u : 2u);
        if (c.planted) {
            EXPECT_EQ(NamesIn(bbs), (std::vector<std::string>{"menu.def", planted}));
            EXPECT_EQ(ReadBytes(bbs + "/" + planted), DefinitionFileOf("Planted"));
        } else {
            EXPECT_EQ(NamesIn(bbs), std::vector<std::string>{"menu.def"});
        }
        EXPECT_TRUE(NamesIn(profile).empty());
    }
}

// A file of other names swapped in at the name while the new content is
// flushed: a new file may take its place (the other names keep their
// bytes), but where neither ReplaceFileW nor the rename can be done, the
// file is not written in place: the save is refused, nothing left behind.
TEST_F(WindowsSave, AFileSwappedInAtTheFlushIsNeverWrittenInPlace) {
    const struct {
        const char* road;
        bool replace_fails, rename_fails;
        int error;
    } cases[] = {
        {"ReplaceFileW", false, false, 0},
        {"the rename", true, false, 0},
        {"neither", true, true, 75},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        const std::string bbs = Sub("bbs" + std::to_string(n)), safe = Sub("safe" + std::to_string(n));
        ++n;
        LoadBesideAVictim(bbs, safe);
        calls.replace_fails = c.replace_fails;
        calls.rename_over_fails = c.rename_fails;
        bool swapped = false;
        calls.before_flush = [&](const std::wstring& name) {
            if (swapped || !StartsWith(name, L"menu.def.new-")) return;
            swapped = true;
            ASSERT_TRUE(::CreateHardLinkW(Wide(bbs + "/link.tmp").c_str(), Wide(safe + "/victim.def").c_str(),
                                          nullptr));
            HostRename(bbs, "link.tmp", "menu.def");
        };
        EXPECT_EQ(ErrorOf([&] { WriteDefinitionFile(machine, file, Edited("New")); }), c.error);
        calls.before_flush = nullptr;
        EXPECT_TRUE(swapped);
        EXPECT_EQ(ReadBytes(safe + "/victim.def"), DefinitionFileOf("Victim"));
        EXPECT_EQ(ReadBytes(bbs + "/menu.def"), DefinitionFileOf(c.error == 0 ? "New" : "Victim"));
        EXPECT_EQ(FactsOf(bbs + "/menu.def").links, c.error == 0 ? 1u : 2u);
        EXPECT_EQ(NamesIn(bbs), std::vector<std::string>{"menu.def"});
    }
}

// A file of two names put at the name after the load (a link to a file
// elsewhere) is not the file loaded: a new file takes its place, or the
// save is refused; the other name's bytes never change. What the file
// held is kept aside as another program's save.
TEST_F(WindowsSave, AHardLinkSwappedInAfterTheLoadIsNeverWrittenInPlace) {
    const struct {
        const char* road;
        bool neither;
    } cases[] = {{"a new file in its place", false}, {"no road but in place", true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        const std::string bbs = Sub("bbs" + std::to_string(n)), safe = Sub("safe" + std::to_string(n));
        ++n;
        LoadBesideAVictim(bbs, safe);
        ASSERT_TRUE(
            ::CreateHardLinkW(Wide(bbs + "/link.tmp").c_str(), Wide(safe + "/victim.def").c_str(), nullptr));
        ASSERT_TRUE(::MoveFileExW(Wide(bbs + "/link.tmp").c_str(), Wide(bbs + "/menu.def").c_str(),
                                  MOVEFILE_REPLACE_EXISTING));
        calls.replace_fails = calls.rename_over_fails = c.neither;
        EXPECT_EQ(ErrorOf([&] { WriteDefinitionFile(machine, file, Edited("New")); }), c.neither ? 75 : 0);
        EXPECT_EQ(ReadBytes(safe + "/victim.def"), DefinitionFileOf("Victim"));
        EXPECT_EQ(FactsOf(safe + "/victim.def").links, c.neither ? 2u : 1u);
        EXPECT_EQ(ReadBytes(bbs + "/menu.def"), DefinitionFileOf(c.neither ? "Victim" : "New"));
        EXPECT_EQ(ReadBytes(bbs + "/menu.def.save"), DefinitionFileOf("Victim"));
        EXPECT_EQ(NamesIn(bbs), (std::vector<std::string>{"menu.def", "menu.def.save"}));
    }
}

// The file loaded with two names is the one written in place, save after
// save: each save knows the file it wrote.
TEST_F(WindowsSave, AFileOfTwoNamesStaysOneFileSaveAfterSave) {
    WriteBytes(dir / "menu.def", DefinitionFileOf("Old"));
    ASSERT_TRUE(::CreateHardLinkW(Wide(dir / "other.def").c_str(), Wide(dir / "menu.def").c_str(), nullptr));
    Use(dir / "menu.def");
    LoadDefinitionFile(machine, file);
    for (const char* title : {"First", "Second", "Third"}) {
        WriteDefinitionFile(machine, file, Edited(title));
        EXPECT_EQ(ReadBytes(dir / "other.def"), DefinitionFileOf(title));
        EXPECT_EQ(FactsOf(dir / "menu.def").links, 2u);
    }
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"menu.def", "other.def"}));
}

// Where ReplaceFileW fails, a rename of the new file over the old one is
// taken only when it loses nothing the old one had (its attributes are
// made on the new file; a stream besides its data could not be): else the
// file is rewritten in place, after its rescue copy.
TEST_F(WindowsSave, TheRenameOnlyWhenItKeepsWhatTheFileWas) {
    const struct {
        const char* file;
        bool stream;
        bool renamed;
    } cases[] = {{"plain", false, true}, {"with a stream", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string sub = Sub(c.file);
        WriteBytes(sub + "/menu.def", DefinitionFileOf("Old"));
        ASSERT_TRUE(::SetFileAttributesW(Wide(sub + "/menu.def").c_str(), FILE_ATTRIBUTE_HIDDEN));
        const FileFacts before = FactsOf(sub + "/menu.def");
        Use(sub + "/menu.def");
        file.last_load = {};
        LoadDefinitionFile(machine, file);
        calls.replace_fails = true;
        calls.reports_a_stream = c.stream;
        calls.made.clear();
        WriteDefinitionFile(machine, file, Edited("New"));
        const FileFacts after = FactsOf(sub + "/menu.def");
        EXPECT_EQ(ReadBytes(sub + "/menu.def"), DefinitionFileOf("New"));
        EXPECT_EQ(after.index != before.index, c.renamed);
        EXPECT_NE(after.attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
        // In place: the rescue copy was made, and is gone.
        EXPECT_EQ(calls.AskedFor(L"menu.def.save.new-") != "(none made)", !c.renamed);
        EXPECT_EQ(NamesIn(sub), std::vector<std::string>{"menu.def"});
    }
}

// ReplaceFileW that fails having removed the old file (it can, without a
// backup name): the new file is renamed into its place, or, where that
// fails too, stays as the save's copy of the content.
TEST_F(WindowsSave, AReplaceThatRemovedTheOldFileLeavesTheNewContent) {
    WriteBytes(dir / "menu.def", DefinitionFileOf("Old"));
    Use(dir / "menu.def");
    LoadDefinitionFile(machine, file);
    calls.replace_removes_the_old = true;
    WriteDefinitionFile(machine, file, Edited("New"));
    EXPECT_EQ(ReadBytes(dir / "menu.def"), DefinitionFileOf("New"));
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"menu.def"});

    calls.rename_over_fails = true;
    EXPECT_NE(ErrorOf([&] { WriteDefinitionFile(machine, file, Edited("Newer")); }), 0);
    ASSERT_EQ(Leftovers(dir.path()).size(), 1u);
    EXPECT_EQ(file.kept_by_save, dir / Leftovers(dir.path())[0]);
    EXPECT_EQ(ReadBytes(file.kept_by_save), DefinitionFileOf("Newer"));
}

// Every file the save makes is created with the owner and the grants of
// the file it comes from, as it is then: the new file that takes its
// place with its own descriptor, the copies (what another program saved,
// the edits kept) with the same one protected. A file that grants
// Everyone nothing has copies that grant Everyone nothing, read back,
// where a file made plainly in that directory grants Everyone reading.
TEST_F(WindowsSave, TheFilesMadeHaveTheFilesOwnerAndGrantsFromTheStart) {
    const std::string me = UserSid();
    WriteBytes(dir / "plain.txt", "");
    ASSERT_TRUE(GrantsEveryone(SddlOf(dir / "plain.txt"))) << SddlOf(dir / "plain.txt");
    WriteWithDacl(dir / "menu.def", DefinitionFileOf("Old"), "D:P(A;;FA;;;" + me + ")");
    const std::string own = SddlOf(dir / "menu.def");
    ASSERT_FALSE(GrantsEveryone(own)) << own;
    Use(dir / "menu.def");
    LoadDefinitionFile(machine, file);

    // Another program's save meanwhile (the same file, rewritten), then
    // this one's.
    WriteBytes(dir / "menu.def", DefinitionFileOf("Theirs"));
    WriteDefinitionFile(machine, file, Edited("Mine"));
    EXPECT_EQ(ReadBytes(dir / "menu.def.save"), DefinitionFileOf("Theirs"));
    EXPECT_EQ(calls.AskedFor(L"menu.def.new-"), own);
    EXPECT_EQ(calls.AskedFor(L"menu.def.save.new-"), AsCopy(own));
    EXPECT_FALSE(GrantsEveryone(SddlOf(dir / "menu.def"))) << SddlOf(dir / "menu.def");
    EXPECT_FALSE(GrantsEveryone(SddlOf(dir / "menu.def.save"))) << SddlOf(dir / "menu.def.save");

    // The edits kept after the save, from the file as it is now.
    file.slots.menu_title = "Unsaved";
    calls.made.clear();
    EXPECT_EQ(KeepUnsavedEdits(file), dir / "menu.def.save.1");
    EXPECT_EQ(calls.AskedFor(L"menu.def.save.new-"), AsCopy(SddlOf(dir / "menu.def")));
    EXPECT_FALSE(GrantsEveryone(SddlOf(dir / "menu.def.save.1"))) << SddlOf(dir / "menu.def.save.1");
}

// The rescue copy of a rewrite in place has the file's grants from the
// moment it is made, though it goes once the file is written.
TEST_F(WindowsSave, TheRescueCopyHasTheFilesGrants) {
    WriteWithDacl(dir / "menu.def", DefinitionFileOf("Old"), "D:P(A;;FA;;;" + UserSid() + ")");
    ASSERT_TRUE(::CreateHardLinkW(Wide(dir / "other.def").c_str(), Wide(dir / "menu.def").c_str(), nullptr));
    const std::string own = SddlOf(dir / "menu.def");
    Use(dir / "menu.def");
    LoadDefinitionFile(machine, file);
    WriteDefinitionFile(machine, file, Edited("New"));
    EXPECT_EQ(ReadBytes(dir / "other.def"), DefinitionFileOf("New"));
    EXPECT_EQ(calls.AskedFor(L"menu.def.save.new-"), AsCopy(own));
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"menu.def", "other.def"}));
}

// Edits kept when the file loaded is no longer at its name (another file
// is there now) take no one's grants: the copy is its maker's alone; so is
// a copy of a file whose grants are not known or are everyone's.
TEST_F(WindowsSave, ACopyOfNoKnownGrantsIsItsMakersAlone) {
    WriteBytes(dir / "menu.def", DefinitionFileOf("Old"));
    Use(dir / "menu.def");
    LoadDefinitionFile(machine, file);
    WriteBytes(dir / "another.tmp", DefinitionFileOf("Another"));
    ASSERT_TRUE(::MoveFileExW(Wide(dir / "another.tmp").c_str(), Wide(dir / "menu.def").c_str(),
                              MOVEFILE_REPLACE_EXISTING));
    file.slots.menu_title = "Unsaved";
    EXPECT_EQ(KeepUnsavedEdits(file), dir / "menu.def.save");
    EXPECT_EQ(calls.AskedFor(L"menu.def.save.new-"), MakersOwn());
    EXPECT_EQ(ReadBytes(dir / "menu.def.save"), DefinitionFileOf("Unsaved"));

    WindowsFileRights unknown;
    WindowsFileRights everyones = MakersOwnRights();
    everyones.null_dacl = true;
    for (const WindowsFileRights* rights : {&unknown, &everyones}) {
        CreationSecurity security(*rights, CreatedAs::Copy);
        EXPECT_EQ(Sddl(security.WithOwner()), MakersOwn());
    }
}

// An owner the system will not let this user give a new file: the file is
// made without one (the system's choice, its maker), with the same grants.
TEST_F(WindowsSave, AnOwnerTheSystemRefusesIsLeftToTheSystem) {
    WriteBytes(dir / "menu.def", DefinitionFileOf("Old"));
    Use(dir / "menu.def");
    LoadDefinitionFile(machine, file);
    calls.owner_refused = true;
    file.slots.menu_title = "Unsaved";
    EXPECT_EQ(KeepUnsavedEdits(file), dir / "menu.def.save");
    ASSERT_EQ(calls.made.size(), 2u);
    const std::string refused = calls.made[0].security;
    ASSERT_NE(refused.find(" refused"), std::string::npos);
    EXPECT_EQ(refused.substr(0, 2), "O:");
    EXPECT_EQ(calls.made[1].security, refused.substr(refused.find("D:"), refused.find(" refused") - refused.find("D:")));
    EXPECT_EQ(ReadBytes(dir / "menu.def.save"), DefinitionFileOf("Unsaved"));
}

// A device's name is no file on disk, to load or to save; nothing is made.
TEST_F(WindowsSave, ADevicesNameIsNoFile) {
    for (const std::string name : {"CON", "nul", "sub/NUL"}) {
        SCOPED_TRACE(name);
        Use(name);
        file.last_load = {};
        EXPECT_EQ(ErrorOf([&] { LoadDefinitionFile(machine, file); }), 75);
        EXPECT_EQ(ErrorOf([&] { WriteDefinitionFile(machine, file, NewFileTemplate()); }), 75);
    }
}

}  // namespace
}  // namespace vx

#endif  // _WIN32
