// The script face as a shell script meets it: the built program run by
// sh, with no terminal at all (no controlling terminal, no TERM), its
// output in pipes and files, its exit status as the shell sees it; and git
// diff through it as the textconv of menu files.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file/definition_file.h"
#include "support/child_program.h"
#include "support/session.h"

namespace vx {
namespace {

using test::DefinitionFileOf;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

const std::string kSample = std::string(VALDRIX_SOURCE_DIR) + "/examples/SELVADON.DEF";

using Shell = test::ShellOutcome;

// Runs `script` with sh in `dir`: "$VALDRIX" is the built program; the
// locale is C.UTF-8 unless `locale` says otherwise.
Shell RunShell(const std::string& dir, const std::string& script, const std::string& locale = "C.UTF-8") {
    test::ChildProgram p = test::ShellScript(dir, script);
    p.set_environment = {{"VALDRIX", VALDRIX_BINARY}, {"LANG", locale}, {"HOME", dir}, {"GIT_CONFIG_NOSYSTEM", "1"}};
    p.unset_environment = {"TERM", "LC_ALL", "LC_CTYPE", "LANGUAGE"};
    return test::RunShellScript(p);
}

// No terminal is involved: the same at any size.
bool AtAnotherSize() { return std::getenv("VALDRIX_E2E_ROWS") != nullptr; }

#define SKIP_AT_ANOTHER_SIZE() \
    if (AtAnotherSize()) GTEST_SKIP() << "no terminal: the same at every size"

// Whether `bytes` are 41 lines, each ended by CR LF, and nothing else.
bool FortyOneCrLfLines(const std::string& bytes) {
    std::size_t lines = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n') return false;
            ++lines;
            ++i;
        }
    }
    return lines == 41 && bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n";
}

struct FileState {
    std::string bytes;
    ino_t inode = 0;
    struct timespec modified {};
};

FileState StateOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {ReadBytes(path), st.st_ino, st.st_mtim};
}

bool Same(const FileState& a, const FileState& b) {
    return a.bytes == b.bytes && a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec;
}

TEST(ScriptFace, PrintsTheSampleAsAPersonReadsIt) {
    SKIP_AT_ANOTHER_SIZE();
    ScratchDir dir;
    const Shell run = RunShell(dir.path(), "\"$VALDRIX\" --print '" + kSample + "' | cat");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "Title    Selvadon BBS Main Menu\n"
              "F1       Read Messages                     MSGREAD.EXE /ALL\n"
              "F2       Post A Message                    MSGPOST.EXE\n"
              "F3       File Library                      FILES.BAT\n"
              "F4       Online Games                      DOORS\\GAMES.BAT\n"
              "F5       Chat With Sysop                   CHAT.EXE\n"
              "F6       Bulletins                         BULLETIN.EXE\n"
              "F7       Who Is Online                     WHO.EXE\n"
              "F8       Your Settings                     SETUP.EXE %1\n"
              "F9       Not Defined\n"
              "F10      Log Off                           GOODBYE.BAT\n"
              "ALT F1   Sysop Shell                       COMMAND.COM\n"
              "ALT F2   Edit Users                        USEREDIT.EXE\n"
              "ALT F3   Node Status                       NODES.EXE\n"
              "ALT F4   Pack Messages                     MSGPACK.EXE /ALL\n"
              "ALT F5   Nightly Backup                    BACKUP.BAT C:\\BBS\n"
              "ALT F6   Scan Uploads                      FILESCAN.EXE C:\\BBS\\UPLOADS\n"
              "ALT F7   Edit Bulletins                    EDIT C:\\BBS\\BULLETIN.TXT\n"
              "ALT F8   Caller Log                        LIST C:\\BBS\\CALLERS.LOG\n"
              "ALT F9   Local Login                       BBS.EXE /LOCAL\n"
              "ALT F10  Door Setup                        DOORCFG.EXE\n");

    // The glyphs in UTF-8 where the locale has it, \xHH where it has not;
    // control bytes as \xHH in both.
    WriteBytes(dir / "menu.def", DefinitionFileOf("Caf\x82 \xCD\x1b[5m"));
    const Shell utf8 = RunShell(dir.path(), "\"$VALDRIX\" --print menu.def | head -n 1");
    EXPECT_EQ(utf8.out, "Title    Caf\xC3\xA9 \xE2\x95\x90\\x1b[5m\n");
    const Shell plain = RunShell(dir.path(), "\"$VALDRIX\" --print menu.def | head -n 1", "C");
    EXPECT_EQ(plain.out, "Title    Caf\\x82 \\xcd\\x1b[5m\n");
}

TEST(ScriptFace, TheJsonFormThroughApplyGivesTheFileByteForByte) {
    SKIP_AT_ANOTHER_SIZE();
    ScratchDir dir;
    WriteBytes(dir / "new.def", DefinitionBytes(NewFileTemplate()));
    // The sample's JSON over the template makes the sample.
    const Shell onto_template =
        RunShell(dir.path(), "\"$VALDRIX\" --print --json '" + kSample + "' | \"$VALDRIX\" --apply new.def");
    EXPECT_EQ(onto_template.status, 0);
    EXPECT_EQ(onto_template.err, "");
    EXPECT_TRUE(ReadBytes(dir / "new.def") == ReadBytes(kSample));
    // A file's own JSON over itself: the same bytes.
    const Shell onto_itself = RunShell(dir.path(), "\"$VALDRIX\" --print --json new.def > j && \"$VALDRIX\" --apply new.def < j");
    EXPECT_EQ(onto_itself.status, 0);
    EXPECT_TRUE(ReadBytes(dir / "new.def") == ReadBytes(kSample));
    // The template's over the sample would empty its command lines, which
    // no answer does: refused, and the file stays as it was.
    WriteBytes(dir / "template.def", DefinitionBytes(NewFileTemplate()));
    const FileState before = StateOf(dir / "new.def");
    const Shell emptied = RunShell(dir.path(), "\"$VALDRIX\" --print --json template.def | \"$VALDRIX\" --apply new.def");
    EXPECT_EQ(emptied.status, 1);
    EXPECT_NE(emptied.err.find("valdrix: new.def: F1.command: an empty answer keeps what the file holds: no field can be emptied\n"),
              std::string::npos)
        << emptied.err;
    EXPECT_TRUE(Same(StateOf(dir / "new.def"), before));
}

TEST(ScriptFace, CheckSaysWhichFilesAreNotGoodAndWhere) {
    SKIP_AT_ANOTHER_SIZE();
    ScratchDir dir;
    WriteBytes(dir / "good.def", DefinitionFileOf("Good"));
    const std::string whole = DefinitionFileOf("Short");
    WriteBytes(dir / "short.def", whole.substr(0, whole.size() - 2 - std::string("CMD 20").size()));  // 40 lines
    WriteBytes(dir / "lf.def", "Title\nDef 1\nCMD 1\n");
    const Shell good = RunShell(dir.path(), "\"$VALDRIX\" --check good.def && echo all good");
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out, "all good\n");
    EXPECT_EQ(good.err, "");
    const Shell verbose = RunShell(dir.path(), "\"$VALDRIX\" --check --verbose good.def");
    EXPECT_EQ(verbose.out, "good.def: good\n");
    const Shell bad = RunShell(dir.path(), "\"$VALDRIX\" --check *.def; echo \"status $?\"");
    EXPECT_EQ(bad.out, "status 1\n");
    EXPECT_EQ(bad.err,
              "lf.def: line 2: Input past end of file (error 62); a definition file has 41 lines, each ended by CR LF\n"
              "short.def: line 41: Input past end of file (error 62); a definition file has 41 lines, each ended by CR LF\n");
}

TEST(ScriptFace, SetWritesFortyOneCrLfLines) {
    SKIP_AT_ANOTHER_SIZE();
    ScratchDir dir;
    std::filesystem::copy_file(kSample, dir / "MENU.DEF");
    const Shell run = RunShell(dir.path(),
                               "\"$VALDRIX\" --set 'title=Node 2 Main Menu' --set 'F9.definition=Say, hi' "
                               "--set 'Alt-F2.command=USEREDIT.EXE /NODE:2' --set 'ALTF10.definition=Door Setup \xE2\x95\x90' MENU.DEF");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    std::string expected = ReadBytes(kSample);
    const auto replace = [&](const std::string& from, const std::string& to) {
        expected.replace(expected.find(from), from.size(), to);
    };
    replace("Selvadon BBS Main Menu\r\n", "Node 2 Main Menu\r\n");
    replace("Not Defined\r\n", "Say, hi\r\n");
    replace("USEREDIT.EXE\r\n", "USEREDIT.EXE /NODE:2\r\n");
    replace("Door Setup\r\n", "Door Setup \xCD\r\n");
    const std::string bytes = ReadBytes(dir / "MENU.DEF");
    EXPECT_TRUE(bytes == expected);
    EXPECT_TRUE(FortyOneCrLfLines(bytes));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(ScriptFace, ARefusedValueLeavesTheFileByteForByte) {
    SKIP_AT_ANOTHER_SIZE();
    ScratchDir dir;
    std::filesystem::copy_file(kSample, dir / "menu.def");
    const FileState before = StateOf(dir / "menu.def");
    struct Case {
        std::string setting, why;
    };
    const std::vector<Case> cases = {
        {"F3.command=" + std::string(256, 'x'), "F3.command: 256 characters: the line entry takes at most 255"},
        {"F3.command=$(printf 'a\\tb')", "F3.command: \\x09 (Ctrl-I) cannot be typed into a field"},
        {"title=\xE2\x98\x83", "title: \"\xE2\x98\x83\" (U+2603) has no code page 437 form"},
        {"F1.definition=", "F1.definition: an empty answer keeps what the file holds: no field can be emptied"},
    };
    for (const Case& c : cases) {
        const Shell run = RunShell(dir.path(), "\"$VALDRIX\" --set \"ALT F10.command=Changed\" --set \"" + c.setting + "\" menu.def");
        EXPECT_EQ(run.status, 1) << c.why;
        EXPECT_EQ(run.err, "valdrix: menu.def: " + c.why + "\n");
        EXPECT_TRUE(Same(StateOf(dir / "menu.def"), before)) << c.why;
    }
    // A file that does not load is not changed either.
    WriteBytes(dir / "short.def", "Title\r\n");
    const FileState short_before = StateOf(dir / "short.def");
    const Shell run = RunShell(dir.path(), "\"$VALDRIX\" --set title=New short.def");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "valdrix: short.def: Input past end of file (error 62); a definition file has 41 lines, each ended by CR LF\n");
    EXPECT_TRUE(Same(StateOf(dir / "short.def"), short_before));
}

TEST(ScriptFace, ACommandLineNotUnderstoodIsStatusTwoWithTheUsage) {
    SKIP_AT_ANOTHER_SIZE();
    ScratchDir dir;
    std::filesystem::copy_file(kSample, dir / "menu.def");
    const FileState before = StateOf(dir / "menu.def");
    const Shell run = RunShell(dir.path(), "\"$VALDRIX\" --set F11.command=x menu.def");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
              "valdrix: \"F11.command\" names no field: title, or a key (F1 to F10, ALT F1 to ALT F10) with .definition or .command");
    EXPECT_NE(run.err.find("\nUsage: valdrix --print [--json] FILE\n"), std::string::npos);
    EXPECT_TRUE(Same(StateOf(dir / "menu.def"), before));
    // A lone word that names a file is the editor's, as --help is: it looks
    // for its terminal and finds none.
    WriteBytes(dir / "--print", "a file");
    const Shell editor = RunShell(dir.path(), "\"$VALDRIX\" --print");
    EXPECT_EQ(editor.status, 1);
    EXPECT_NE(editor.err.find("valdrix: no terminal to run on"), std::string::npos) << editor.err;
    // Without the file, --print alone wants one.
    std::filesystem::remove(dir / "--print");
    EXPECT_EQ(RunShell(dir.path(), "\"$VALDRIX\" --print").status, 2);
}

TEST(ScriptFace, AFullStandardOutputIsAFailure) {
    SKIP_AT_ANOTHER_SIZE();
    ScratchDir dir;
    const Shell run = RunShell(dir.path(), "\"$VALDRIX\" --print '" + kSample + "' > /dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "valdrix: cannot write to standard output: No space left on device\n");
}

// git diff of a menu through the textconv the README gives: the rows of
// the keys that changed, named.
TEST(ScriptFace, GitDiffThroughTheTextconv) {
    SKIP_AT_ANOTHER_SIZE();
    ScratchDir dir;
    if (RunShell(dir.path(), "command -v git").status != 0) GTEST_SKIP() << "git is not installed";
    std::filesystem::copy_file(kSample, dir / "MAIN.DEF");
    const Shell made = RunShell(dir.path(),
                                "git init -q . && git config user.name Sysop && git config user.email sysop@bbs.invalid && "
                                "echo '*.DEF diff=valdrix' > .gitattributes && "
                                "git config diff.valdrix.textconv \"$VALDRIX --print\" && "
                                "git add . && git commit -q -m menus && "
                                "\"$VALDRIX\" --set 'F3.definition=Files, all areas' --set 'ALT F5.command=BACKUP.BAT D:\\BBS' MAIN.DEF && "
                                "git diff --no-color");
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    const std::string hunks = made.out.substr(made.out.find("@@"));
    EXPECT_EQ(hunks,
              "@@ -1,7 +1,7 @@\n"
              " Title    Selvadon BBS Main Menu\n"
              " F1       Read Messages                     MSGREAD.EXE /ALL\n"
              " F2       Post A Message                    MSGPOST.EXE\n"
              "-F3       File Library                      FILES.BAT\n"
              "+F3       Files, all areas                  FILES.BAT\n"
              " F4       Online Games                      DOORS\\GAMES.BAT\n"
              " F5       Chat With Sysop                   CHAT.EXE\n"
              " F6       Bulletins                         BULLETIN.EXE\n"
              "@@ -13,7 +13,7 @@ ALT F1   Sysop Shell                       COMMAND.COM\n"
              " ALT F2   Edit Users                        USEREDIT.EXE\n"
              " ALT F3   Node Status                       NODES.EXE\n"
              " ALT F4   Pack Messages                     MSGPACK.EXE /ALL\n"
              "-ALT F5   Nightly Backup                    BACKUP.BAT C:\\BBS\n"
              "+ALT F5   Nightly Backup                    BACKUP.BAT D:\\BBS\n"
              " ALT F6   Scan Uploads                      FILESCAN.EXE C:\\BBS\\UPLOADS\n"
              " ALT F7   Edit Bulletins                    EDIT C:\\BBS\\BULLETIN.TXT\n"
              " ALT F8   Caller Log                        LIST C:\\BBS\\CALLERS.LOG\n");
}

}  // namespace
}  // namespace vx
