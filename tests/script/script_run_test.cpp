// Whole runs of the script face in memory, on real files: the command
// line and its faults, --print, --check, --set and --apply, and an end from
// outside at every step of a change's load and save.
#include "script/script_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "file/definition_file.h"
#include "file/kept_edits.h"
#include "script/script_command_line.h"
#include "script/script_streams_for_tests.h"
#include "support/session.h"

namespace vx {
namespace {

using test::DefinitionFileOf;
using test::MemoryStreams;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

struct WordsRun {
    int status;
    std::string out;
    std::vector<std::string> err;
};

WordsRun RunWords(const std::vector<std::string>& words, const std::string& in = "", bool utf8 = true) {
    MemoryStreams streams;
    streams.in = in;
    streams.utf8 = utf8;
    const int status = RunScript(words, streams);
    EXPECT_EQ(streams.holds, streams.releases);
    return {status, streams.out, streams.machine.stderr_lines};
}

TEST(ScriptCommandLine, WhatIsNotUnderstoodEndsWithTheUsage) {
    struct Case {
        std::vector<std::string> words;
        std::string fault;
    };
    const std::vector<Case> cases = {
        {{"--print"}, "no FILE named"},
        {{"--print", "a", "b"}, "one FILE only, not 2"},
        {{"--check"}, "--check needs at least one FILE"},
        {{"--print", "--check", "a"}, "one command at a time: --print, --check, --set or --apply"},
        {{"--json", "a"}, "no command: --print, --check, --set or --apply"},
        {{"--check", "--json", "a"}, "--json goes with --print"},
        {{"--print", "--verbose", "a"}, "--verbose goes with --check"},
        {{"--print", "--jsn", "a"}, "unknown option \"--jsn\""},
        {{"--set"}, "--set needs FIELD=TEXT after it"},
        {{"--set", "F1.definition", "a"}, "--set needs FIELD=TEXT, not \"F1.definition\""},
        {{"--set", "F11.definition=x", "a"}, "\"F11.definition\" names no field: title, or a key (F1 to F10, ALT F1 to ALT F10) with .definition or .command"},
        {{"--set", "F1.command=x", "--set=f1.COMMAND=y", "a"}, "F1.command is set twice"},
        {{"--set", "title=x", "--apply", "a"}, "one command at a time: --print, --check, --set or --apply"},
        {{"--print", ""}, "an empty FILE name"},
        {{"--apply"}, "no FILE named"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        const WordsRun run = RunWords(c.words);
        std::filesystem::current_path(before);
        EXPECT_EQ(run.status, 2) << c.fault;
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err[0], "valdrix: " + c.fault);
        const std::vector<std::string> usage = ScriptUsageLines();
        EXPECT_EQ(std::vector<std::string>(run.err.begin() + 1, run.err.end()), usage);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.fault;
    }
}

TEST(ScriptCommandLine, OptionsInAnyOrderAndFilesAfterTheEnd) {
    const ParsedScriptCommandLine a = ParseScriptCommandLine({"menu.def", "--json", "--print"});
    EXPECT_EQ(a.fault, "");
    EXPECT_EQ(a.line.command, ScriptCommand::Print);
    EXPECT_TRUE(a.line.json);
    EXPECT_EQ(a.line.files, std::vector<std::string>{"menu.def"});
    const ParsedScriptCommandLine b = ParseScriptCommandLine({"--check", "--", "--print", "-x", "--"});
    EXPECT_EQ(b.fault, "");
    EXPECT_EQ(b.line.files, (std::vector<std::string>{"--print", "-x", "--"}));
    const ParsedScriptCommandLine c = ParseScriptCommandLine({"--set=title=a=b", "--set", "ALT F2.command=", "m"});
    EXPECT_EQ(c.fault, "");
    EXPECT_EQ(c.line.command, ScriptCommand::Set);
    ASSERT_EQ(c.line.settings.size(), 2u);
    EXPECT_EQ(c.line.settings[0].text, "a=b");
    EXPECT_EQ(c.line.settings[1].field, (FieldRef{FieldKind::Command, 12}));
    EXPECT_EQ(c.line.settings[1].text, "");
    for (const char* word : {"--print", "--json", "--check", "--verbose", "--set", "--set=title=x", "--apply"}) {
        EXPECT_TRUE(StartsScriptCommandLine(word)) << word;
    }
    for (const char* word : {"--help", "--version", "--prnt", "--", "/NEW", "menu.def", "-print", "--PRINT", "--setx"}) {
        EXPECT_FALSE(StartsScriptCommandLine(word)) << word;
    }
}

TEST(ScriptPrint, TheMenuAsAPersonReadsIt) {
    ScratchDir dir;
    const std::string path = dir / "menu.def";
    std::string bytes = DefinitionFileOf("Caf\x82 Menu");
    const auto replace = [&](const std::string& from, const std::string& to) { bytes.replace(bytes.find(from), from.size(), to); };
    replace("Def 2\r\n", "A definition longer than the column\r\n");
    replace("CMD 3\r\n", "\x1b[1mBOLD\x7f\r\n");
    replace("Def 4\r\nCMD 4\r\n", "\r\n\r\n");
    replace("Def 5\r\nCMD 5\r\n", "\r\nONLY.CMD\r\n");
    replace("CMD 11\r\n", "\xCD\xCD\xFF\r\n");
    WriteBytes(path, bytes);
    const WordsRun utf8 = RunWords({"--print", path});
    EXPECT_EQ(utf8.status, 0);
    EXPECT_TRUE(utf8.err.empty());
    const std::string expected =
        "Title    Caf\xC3\xA9 Menu\n"
        "F1       Def 1                             CMD 1\n"
        "F2       A definition longer than the column  CMD 2\n"
        "F3       Def 3                             \\x1b[1mBOLD\\x7f\n"
        "F4\n"
        "F5                                         ONLY.CMD\n"
        "F6       Def 6                             CMD 6\n";
    EXPECT_EQ(utf8.out.substr(0, expected.size()), expected);
    EXPECT_NE(utf8.out.find("\nALT F1   Def 11                            \xE2\x95\x90\xE2\x95\x90\xC2\xA0\n"), std::string::npos);
    EXPECT_NE(utf8.out.find("\nALT F10  Def 20                            CMD 20\n"), std::string::npos);
    EXPECT_EQ(std::count(utf8.out.begin(), utf8.out.end(), '\n'), 21);
    const WordsRun ascii = RunWords({"--print", path}, "", false);
    EXPECT_EQ(ascii.out.substr(0, 23), "Title    Caf\\x82 Menu\nF");
    EXPECT_NE(ascii.out.find("\nALT F1   Def 11                            \\xcd\\xcd\\xff\n"), std::string::npos);
}

TEST(ScriptPrint, AFileThatDoesNotLoadPrintsNothing) {
    ScratchDir dir;
    WriteBytes(dir / "short.def", "Title\r\nDef 1\r\n");
    for (const bool json : {false, true}) {
        std::vector<std::string> words = {"--print", dir / "short.def"};
        if (json) words.push_back("--json");
        const WordsRun run = RunWords(words);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::vector<std::string>{"valdrix: " + (dir / "short.def") +
                                                     ": Input past end of file (error 62); a definition file has 41 "
                                                     "lines, each ended by CR LF"});
    }
    const WordsRun missing = RunWords({"--print", dir / "missing.def"});
    EXPECT_EQ(missing.err, std::vector<std::string>{"valdrix: " + (dir / "missing.def") + ": File not found (error 53)"});
}

TEST(ScriptPrint, AFailedWriteIsReported) {
    MemoryStreams streams;
    streams.write_fails = true;
    EXPECT_EQ(RunScript({"--print", std::string(VALDRIX_SOURCE_DIR) + "/examples/SELVADON.DEF"}, streams), 1);
    EXPECT_EQ(streams.machine.stderr_lines,
              std::vector<std::string>{"valdrix: cannot write to standard output: No space left on device"});
}

TEST(ScriptCheck, GoodAndBadFilesWithTheLineWhereTheLoadStopped) {
    ScratchDir dir;
    WriteBytes(dir / "good.def", DefinitionFileOf("Good"));
    std::string loose = DefinitionFileOf("Loose");
    loose[loose.find("\r\nDef 3") + 1] = '\0';  // a zero byte for a line feed: a CR alone ends line 6
    loose += "after line 41";
    WriteBytes(dir / "loose.def", loose);
    const std::string whole = DefinitionFileOf("Short");
    WriteBytes(dir / "short.def", whole.substr(0, whole.find("Def 19")));  // 36 lines
    std::string too_long = DefinitionFileOf("Long");
    too_long.replace(too_long.find("CMD 2"), 5, std::string(32768, 'x'));
    WriteBytes(dir / "long.def", too_long);
    std::filesystem::create_directory(dir / "dir.def");

    const WordsRun quiet = RunWords({"--check", dir / "good.def", dir / "loose.def"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_TRUE(quiet.err.empty());

    const WordsRun run = RunWords({"--check", "--verbose", dir / "good.def", dir / "short.def", dir / "loose.def",
                              dir / "long.def", dir / "missing.def", dir / "dir.def"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, dir / "good.def" + ": good\n" + dir / "loose.def" +
                           ": good; a save would write it as 41 lines ended by CR LF\n");
    const std::vector<std::string> err = {
        dir / "short.def" + ": line 38: Input past end of file (error 62); a definition file has 41 lines, each ended by CR LF",
        dir / "long.def" + ": line 5: Out of string space (error 14); a line of the file is longer than 32,767 bytes",
        dir / "missing.def" + ": File not found (error 53)",
        dir / "dir.def" + ": Path/File access error (error 75)",
    };
    EXPECT_EQ(run.err, err);
    // Nothing was written.
    EXPECT_EQ(ReadBytes(dir / "loose.def"), loose);
}

struct ChangeRun {
    int status;
    std::vector<std::string> err;
    std::string bytes;
};

ChangeRun Change(const std::string& original, const std::vector<std::string>& words, const std::string& in = "") {
    ScratchDir dir;
    const std::string path = dir / "menu.def";
    WriteBytes(path, original);
    std::vector<std::string> all = words;
    all.push_back(path);
    const WordsRun run = RunWords(all, in);
    std::vector<std::string> err = run.err;
    for (std::string& line : err) {
        for (std::size_t at; (at = line.find(dir.path())) != std::string::npos;) line.replace(at, dir.path().size(), "DIR");
    }
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "menu.def");
    return {run.status, err, ReadBytes(path)};
}

TEST(ScriptSet, ChangesAreMadeTogetherInOneSave) {
    const std::string old = DefinitionFileOf("Old Title");
    const ChangeRun run = Change(old, {"--set", "title=New Title", "--set", "f3.definition=Files, all", "--set",
                                       "Alt-F2.command=EDIT.EXE \xC3\xA9", "--set=ALTF10.definition=\xE2\x95\x90"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.empty());
    std::string expected = DefinitionFileOf("New Title");
    expected.replace(expected.find("Def 3\r\n"), 5, "Files, all");
    expected.replace(expected.find("CMD 12\r\n"), 6, "EDIT.EXE \x82");
    expected.replace(expected.find("Def 20\r\n"), 6, "\xCD");
    EXPECT_EQ(run.bytes, expected);
}

TEST(ScriptSet, ARefusedValueChangesNothing) {
    // A file not in the form a save writes shows that nothing was saved.
    const std::string old = DefinitionFileOf("Old") + "tail";
    const ChangeRun run = Change(old, {"--set", "title=Fine", "--set", "F1.command=a\"b,c", "--set",
                                       "F2.definition=", "--set", "F3.command=\xE2\x98\x83"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.bytes, old);
    const std::vector<std::string> err = {
        "valdrix: DIR/menu.def: F1.command: with a comma it must be typed after a double quote, but it holds a double quote, and that would end it",
        "valdrix: DIR/menu.def: F2.definition: an empty answer keeps what the file holds: no field can be emptied",
        "valdrix: DIR/menu.def: F3.command: \"\xE2\x98\x83\" (U+2603) has no code page 437 form",
    };
    EXPECT_EQ(run.err, err);
}

TEST(ScriptSet, AFileThatDoesNotLoadIsNotChanged) {
    const std::string old = "Title\r\nDef 1\r\n";
    const ChangeRun run = Change(old, {"--set", "title=New"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.bytes, old);
    EXPECT_EQ(run.err, std::vector<std::string>{"valdrix: DIR/menu.def: Input past end of file (error 62); a definition "
                                                "file has 41 lines, each ended by CR LF"});
}

TEST(ScriptApply, TheJsonFormAllOrSome) {
    const std::string old = DefinitionFileOf("Old");
    const ChangeRun some = Change(old, {"--apply"}, R"({"keys": [{"key": "F2", "command": "TWO.EXE"}]})");
    EXPECT_EQ(some.status, 0);
    std::string expected = old;
    expected.replace(expected.find("CMD 2\r\n"), 5, "TWO.EXE");
    EXPECT_EQ(some.bytes, expected);

    // Nothing asked: the file is written all the same, as ESC writes it.
    const ChangeRun none = Change(old + "junk after line 41", {"--apply"}, "{}");
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.bytes, old);

    const ChangeRun bad = Change(old, {"--apply"}, R"({"keys": [{"key": "F2", "command": "x"},]})");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.bytes, old);
    EXPECT_EQ(bad.err, std::vector<std::string>{"valdrix: DIR/menu.def: not changed: the changes on standard input, "
                                                "line 1, column 41: not a JSON value"});
}

// How many times a load of the file looks for an end from outside.
int LooksOfALoad(const std::string& path) {
    MemoryStreams streams;
    RunScript({"--print", path}, streams);
    return streams.machine.checks;
}

// An end from outside at each look the load and the save make: the file
// is whole (old or new), nothing else is left beside it, and a hangup
// during the save keeps the changes in menu.def.save; an interrupt keeps
// nothing. Every such run ends with status 1.
TEST(ScriptSet, AnEndFromOutsideAtAnyStepLeavesTheFileWhole) {
    const std::string old = DefinitionFileOf("Old Title", std::string(3300, 'd'));
    const std::string saved = DefinitionFileOf("New Title", std::string(3300, 'd'));
    for (const bool in_place : {false, true}) {
        for (const int signal_number : {SIGHUP, SIGINT}) {
            SCOPED_TRACE(std::string(in_place ? "in place" : "renamed") + (signal_number == SIGHUP ? ", SIGHUP" : ", SIGINT"));
            int kept_runs = 0, ended_runs = 0;
            for (int end_at = 1;; ++end_at) {
                SCOPED_TRACE("end at look " + std::to_string(end_at));
                ScratchDir dir;
                const std::string path = dir / "menu.def";
                WriteBytes(path, old);
                if (in_place) std::filesystem::create_hard_link(path, dir / "second.def");
                MemoryStreams streams;
                streams.machine.end_at_check = end_at;
                streams.machine.end_signal_at_check = signal_number;
                const int status = RunScript({"--set", "title=New Title", path}, streams);
                EXPECT_EQ(streams.holds, 1);
                EXPECT_EQ(streams.releases, 1);
                std::set<std::string> listing;
                for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                    listing.insert(entry.path().filename().string());
                }
                std::set<std::string> expected = {"menu.def"};
                if (in_place) expected.insert("second.def");
                if (streams.machine.checks < end_at) {
                    EXPECT_EQ(status, 0);
                    EXPECT_TRUE(ReadBytes(path) == saved);
                    EXPECT_EQ(listing, expected);
                    EXPECT_GT(end_at, 4) << "too few looks to end at";
                    // Ended during the save, a hangup kept the changes
                    // each time after the load.
                    EXPECT_GT(ended_runs, 2);
                    if (signal_number == SIGHUP) {
                        EXPECT_GT(kept_runs, 0);
                    } else {
                        EXPECT_EQ(kept_runs, 0);
                    }
                    break;
                }
                ++ended_runs;
                EXPECT_EQ(status, 1);
                EXPECT_TRUE(ReadBytes(path) == old);
                const std::vector<std::string>& err = streams.machine.stderr_lines;
                ASSERT_FALSE(err.empty());
                EXPECT_EQ(err[0], "valdrix: " + path + ": not saved: the run was told to end (signal " +
                                      std::to_string(signal_number) + ")");
                // A hangup after the load keeps the changes.
                const bool kept = signal_number == SIGHUP && end_at > LooksOfALoad(path);
                if (kept) {
                    ++kept_runs;
                    expected.insert("menu.def.save");
                    EXPECT_TRUE(ReadBytes(path + ".save") == saved);
                    EXPECT_EQ(err, (std::vector<std::string>{err[0], KeptEditsNotice(path + ".save")}));
                } else {
                    EXPECT_EQ(err.size(), 1u);
                }
                EXPECT_EQ(listing, expected);
                ASSERT_LT(end_at, 1000) << "the save never ends";
            }
        }
    }
}

}  // namespace
}  // namespace vx
