#include "file/definition_file.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/child_run.h"
#include "support/session.h"

namespace vx {
namespace {

using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

std::string Crlf41(const std::string& last = "last") {
    std::string bytes;
    for (int i = 1; i <= 40; ++i) bytes += "L" + std::to_string(i) + "\r\n";
    return bytes + last;
}

// The line rule, byte for byte: what the lines of a file image become.
struct LineRuleCase {
    const char* name;
    std::string bytes;
    int error;
    std::vector<std::pair<int, std::string>> lines;  // index (0 = title), text
};

void PrintTo(const LineRuleCase& c, std::ostream* os) { *os << c.name << " (" << c.bytes.size() << " bytes)"; }

class LineRule : public ::testing::TestWithParam<LineRuleCase> {};

TEST_P(LineRule, ReadsLinesAsTheRuleSays) {
    const LineRuleCase& c = GetParam();
    const ParsedFile parsed = ParseDefinitionBytes(c.bytes);
    EXPECT_EQ(parsed.error, c.error);
    for (const auto& [index, text] : c.lines) EXPECT_EQ(parsed.lines[static_cast<std::size_t>(index)], text) << index;
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, LineRule,
    ::testing::Values(
        LineRuleCase{"crlf", Crlf41("last\r\n"), 0, {{0, "L1"}, {39, "L40"}, {40, "last"}}},
        LineRuleCase{"last_line_without_crlf", Crlf41("last"), 0, {{40, "last"}}},
        LineRuleCase{"cr_alone_ends_a_line", "a\rb\r\n" + Crlf41().substr(8), 0, {{0, "a"}, {1, "b"}}},
        LineRuleCase{"stray_lf_is_text", "a\nb\r\n" + Crlf41().substr(4), 0, {{0, "a\nb"}}},
        LineRuleCase{"cr_after_stray_lf_is_text", "a\n\rb\r\n" + Crlf41().substr(4), 0, {{0, "a\n\rb"}}},
        LineRuleCase{"zero_bytes_dropped", std::string("a\0b\r\n", 5) + Crlf41().substr(4), 0, {{0, "ab"}}},
        LineRuleCase{"ctrl_z_ends_line_41", Crlf41("la\x1Ast"), 0, {{40, "la"}}},
        LineRuleCase{"ctrl_z_before_line_41", Crlf41("").substr(0, Crlf41("").size() - 2) + "\x1A\r\nx", 62, {}},
        LineRuleCase{"empty_last_line_needs_its_crlf", Crlf41(""), 62, {}},
        LineRuleCase{"forty_lines_only", Crlf41("").substr(0, Crlf41("").size()), 62, {}},
        LineRuleCase{"lf_only_file_is_one_line", std::string(100, 'x') + "\n" + "y\n", 62, {{0, std::string(100, 'x') + "\ny\n"}}},
        LineRuleCase{"lines_after_41_unread", Crlf41("last\r\nmore\r\n"), 0, {{40, "last"}}},
        LineRuleCase{"longest_line", std::string(32767, 'x') + "\r\n" + Crlf41().substr(4), 0,
                     {{0, std::string(32767, 'x')}}},
        LineRuleCase{"overlong_line", std::string(32768, 'x') + "\r\n" + Crlf41().substr(4), 14, {}},
        LineRuleCase{"empty_file", "", 62, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NewFileTemplate, IsThe312Bytes) {
    std::string expected = "Menu Title\r\n";
    for (int k = 0; k < 20; ++k) expected += "Not Defined\r\n\r\n";
    EXPECT_EQ(DefinitionBytes(NewFileTemplate()), expected);
    EXPECT_EQ(expected.size(), 312u);
}

class DefinitionFileOnDisk : public ::testing::Test {
protected:
    void Use(const std::string& path) { file.FileName = file.path = path; }
    // Loads the file and returns the error number raised, or 0.
    int Load() {
        return test::ErrorOf([&] { LoadDefinitionFile(platform, file); });
    }
    int Write(const SlotTable& texts) {
        return test::ErrorOf([&] { WriteDefinitionFile(platform, file, texts); });
    }
    ScriptedPlatform platform;
    DefinitionFile file;
    ScratchDir dir;
};

TEST_F(DefinitionFileOnDisk, LoadThenWriteGivesTheSameBytes) {
    const std::vector<std::string> files = {
        test::DefinitionFileOf("My Menu"),
        test::DefinitionFileOf("", "", ""),
        DefinitionBytes(NewFileTemplate()),
        // Line feeds inside a line, code page 437 bytes and a long field.
        test::DefinitionFileOf("T\nitle", "\xC9\xCD\xBB ", std::string(5000, 'c')),
    };
    for (const std::string& bytes : files) {
        Use(dir / "menu.def");
        WriteBytes(dir / "menu.def", bytes);
        ASSERT_EQ(Load(), 0);
        ASSERT_EQ(Write(file.slots), 0);
        EXPECT_EQ(ReadBytes(dir / "menu.def"), bytes);
    }
}

TEST_F(DefinitionFileOnDisk, LoadFillsTheSlotTableAndItsBackups) {
    Use(dir / "menu.def");
    WriteBytes(dir / "menu.def", test::DefinitionFileOf("Title"));
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(file.slots.menu_title, "Title");
    EXPECT_EQ(file.slots.definition[1], "Def 1");
    EXPECT_EQ(file.slots.command[20], "CMD 20");
    EXPECT_EQ(file.slots.definition_backup[7], "Def 7");
    EXPECT_EQ(file.slots.command_backup[11], "CMD 11");
    // A second load replaces edits made in memory.
    file.slots.definition[3] = "edited";
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(file.slots.definition[3], "Def 3");
}

TEST_F(DefinitionFileOnDisk, FailedLoadKeepsTheLinesReadBeforeIt) {
    Use(dir / "short.def");
    WriteBytes(dir / "short.def", "New Title\r\nNew Def\r\n");
    file.slots.command[1] = "old";
    file.slots.definition_backup[1] = "old backup";
    EXPECT_EQ(Load(), 62);
    EXPECT_EQ(file.slots.menu_title, "New Title");
    EXPECT_EQ(file.slots.definition[1], "New Def");
    EXPECT_EQ(file.slots.command[1], "old");
    EXPECT_EQ(file.slots.definition_backup[1], "old backup");
}

// Each failure of the operating system maps to the error the report names.
TEST_F(DefinitionFileOnDisk, ErrorsForFilesThatCannotBeUsed) {
    std::filesystem::create_directory(dir / "adir");
    WriteBytes(dir / "readonly.def", test::DefinitionFileOf("R"));
    ::chmod((dir / "readonly.def").c_str(), 0444);
    struct Case {
        std::string path;
        bool write;
        int error;
    };
    const std::vector<Case> cases = {
        {dir / "missing.def", false, 53},
        {dir / "nodir/menu.def", false, 76},
        {dir / "nodir/menu.def", true, 76},
        {dir / "adir", false, 75},
        {dir / "adir", true, 75},
        {dir / "readonly.def", true, 75},
        {dir / std::string(300, 'n'), false, 64},
        {dir / std::string(300, 'n'), true, 64},
        {"", false, 52},
        {"", true, 52},
    };
    for (const Case& c : cases) {
        Use(c.path);
        EXPECT_EQ(c.write ? Write(NewFileTemplate()) : Load(), c.error) << c.path << (c.write ? " write" : " read");
    }
    EXPECT_EQ(ReadBytes(dir / "readonly.def"), test::DefinitionFileOf("R"));
}

// Failures of the operating system that no scratch directory can stage, by
// the error the report names for them on a read and on a write. EINVAL is
// how a file system with naming rules of its own (FAT, NTFS) refuses a
// forbidden character in a name.
TEST(FileErrors, OperatingSystemFailuresByName) {
    struct Case {
        int errno_value;
        int read, write;
    };
    const std::vector<Case> cases = {
        {EROFS, 70, 70},       {EWOULDBLOCK, 70, 70}, {ETXTBSY, 70, 70}, {EACCES, 75, 75},
        {EPERM, 75, 75},       {EISDIR, 75, 75},      {ENAMETOOLONG, 64, 64}, {EINVAL, 64, 64},
        {EMFILE, 67, 67},      {ENFILE, 67, 67},      {ENOSPC, 61, 61},  {EDQUOT, 61, 61},
        {EIO, 57, 57},         {ENOMEDIUM, 71, 71},   {ENXIO, 68, 68},   {ENODEV, 68, 68},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberOf(FileErrorFor(c.errno_value, FileAccess::Read, "menu.def")), c.read) << c.errno_value;
        EXPECT_EQ(NumberOf(FileErrorFor(c.errno_value, FileAccess::Write, "menu.def")), c.write) << c.errno_value;
    }
}

TEST_F(DefinitionFileOnDisk, SaveReplacesTheFileWholeAndKeepsItsMode) {
    const std::string path = dir / "menu.def";
    WriteBytes(path, "old content");
    ::chmod(path.c_str(), 0640);
    Use(path);
    ASSERT_EQ(Write(NewFileTemplate()), 0);
    EXPECT_EQ(ReadBytes(path), DefinitionBytes(NewFileTemplate()));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Nothing but the file is left in the directory, and the copy of what
    // a file not loaded held before it was written over.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    EXPECT_EQ(ReadBytes(path + ".save"), "old content");
}

TEST_F(DefinitionFileOnDisk, SaveThroughASymbolicLinkWritesItsTarget) {
    std::filesystem::create_directory(dir / "real");
    WriteBytes(dir / "real/menu.def", "old");
    std::filesystem::create_symlink("real/menu.def", dir / "link.def");
    Use(dir / "link.def");
    ASSERT_EQ(Write(NewFileTemplate()), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.def"));
    EXPECT_EQ(ReadBytes(dir / "real/menu.def"), DefinitionBytes(NewFileTemplate()));
}

// Anything but a regular file is refused before it is opened, so nothing
// can wait on it: a FIFO without a writer, a socket, a device, a directory.
TEST_F(DefinitionFileOnDisk, OnlyARegularFileIsReadOrWritten) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir / "socket";
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_directory(dir / "adir");
    std::filesystem::create_symlink(dir / "fifo", dir / "link-to-fifo");
    for (const std::string& path : {dir / "fifo", dir / "socket", std::string("/dev/zero"), std::string("/dev/null"),
                                   dir / "adir", dir / "link-to-fifo"}) {
        Use(path);
        EXPECT_EQ(Load(), 75) << path;
        EXPECT_EQ(Write(NewFileTemplate()), 75) << path;
    }
    ::close(listener);
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// A disk mounted read-only is write-protected: a save there, over an
// existing file or as a new file, is "Permission denied", while loading
// goes on. Needs a mount namespace of its own, so only the superuser runs it.
TEST_F(DefinitionFileOnDisk, WriteProtectedDiskRefusesSaves) {
    // The errors of the save over the existing file, the save of a new
    // file and the load, as "70 70 0"; nothing when no mount can be made.
    const test::ChildResult run = test::RunInChild([&] {
        const char* mount_point = dir.path().c_str();
        bool mounted = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                       ::mount("tmpfs", mount_point, "tmpfs", 0, "size=64k") == 0;
        if (mounted) {
            WriteBytes(dir / "menu.def", test::DefinitionFileOf("Kept"));
            mounted = ::mount(nullptr, mount_point, nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        }
        if (!mounted) return std::pair{0, std::string()};
        Use(dir / "menu.def");
        const int existing = Write(NewFileTemplate());
        const int load = Load();
        Use(dir / "new.def");
        const int new_file = Write(NewFileTemplate());
        return std::pair{0, std::to_string(existing) + " " + std::to_string(new_file) + " " + std::to_string(load)};
    });
    ASSERT_TRUE(run.exited);
    if (run.output.empty()) GTEST_SKIP() << "no read-only mount can be made here";
    EXPECT_EQ(run.output, "70 70 0") << "existing file, new file, load";
}

// The file-size limit met during a save: "Disk full", and the previous file
// is byte for byte what it was.
TEST_F(DefinitionFileOnDisk, FileSizeLimitReportsDiskFullAndKeepsTheOldFile) {
    const std::string path = dir / "menu.def";
    const std::string old = test::DefinitionFileOf("Old");
    WriteBytes(path, old);
    const test::ChildResult run = test::RunInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Use(path);
        SlotTable big = NewFileTemplate();
        big.command[1] = std::string(1000, 'x');
        return std::pair{Write(big), std::string()};
    });
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 61);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace vx
