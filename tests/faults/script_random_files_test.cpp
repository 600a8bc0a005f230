// The script face on five hundred seeded random files, rich in CR, LF,
// zero bytes and Ctrl-Z (faults/random_definition_files.h), as a shell
// script runs it: --check judges each as the line rule predicts, naming
// the line where the load stops; and a file's own JSON form, printed and
// applied back, leaves exactly the 41 predicted lines, each ended by CR
// LF, every byte of them through the JSON form and back, while a file that
// does not load prints nothing and is left as it was.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "base/error_report.h"
#include "base/failure_notice.h"
#include "faults/line_rule_reference.h"
#include "faults/random_definition_files.h"
#include "script/field_text.h"
#include "script/json_form.h"
#include "support/child_program.h"
#include "support/session.h"

namespace vx {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// The exit statuses of --print --json, --apply and --check on menu.def in
// `dir`, in that order, and what --check said on standard error.
struct Statuses {
    int print = -1, apply = -1, check = -1;
    std::string check_said;
};

Statuses RoundTrip(const std::string& dir) {
    test::ChildProgram p;
    p.program = "sh";
    p.arguments = {"-c",
                   "\"$VALDRIX\" --check menu.def 2> check.txt; c=$?; "
                   "\"$VALDRIX\" --print --json menu.def > menu.json; p=$?; "
                   "\"$VALDRIX\" --apply menu.def < menu.json 2> /dev/null; echo $p $? $c"};
    p.directory = dir;
    p.own_session = true;
    p.set_environment = {{"VALDRIX", VALDRIX_BINARY}, {"LANG", "C.UTF-8"}};
    const test::ChildOutcome run = test::RunChild(p);
    Statuses s;
    std::sscanf(run.out.c_str(), "%d %d %d", &s.print, &s.apply, &s.check);
    s.check_said = ReadBytes(dir + "/check.txt");
    return s;
}

TEST(ScriptRandomFiles, CheckAndTheJsonFormPrintedAndAppliedBack) {
    test::ScratchDir dir;
    const std::string path = dir / "menu.def";
    test::Random r{20270105};
    int loaded = 0, not_loaded = 0;
    for (int i = 0; i < 500; ++i) {
        const test::Densities& d = test::kDensityMix[r.Below(std::size(test::kDensityMix))];
        const std::string bytes = i % 3 == 0 ? test::NoiseFile(r, d) : test::LinedFile(r, d);
        WriteBytes(path, bytes);
        const test::ReferenceFile expected = test::ReferenceLineRule(bytes);
        SCOPED_TRACE("file " + std::to_string(i) + " of " + std::to_string(bytes.size()) + " bytes");

        const Statuses s = RoundTrip(dir.path());

        if (expected.error == 0) {
            ++loaded;
            EXPECT_EQ(s.check, 0);
            EXPECT_EQ(s.check_said, "");
            EXPECT_EQ(s.print, 0);
            EXPECT_EQ(s.apply, 0);
            EXPECT_TRUE(ReadBytes(path) == test::JoinedWithCrLf(expected.lines));
            // Every line through the JSON form, byte for byte.
            const JsonChanges read = ChangesOfJson(ReadBytes(dir / "menu.json"));
            ASSERT_EQ(read.fault, "");
            ASSERT_EQ(read.changes.size(), 41u);
            for (std::size_t line = 0; line < 41; ++line) {
                EXPECT_TRUE(BytesOfText(read.changes[line].text).bytes == expected.lines[line]) << "line " << line + 1;
            }
        } else {
            ++not_loaded;
            EXPECT_EQ(s.check, 1);
            EXPECT_EQ(s.check_said, "menu.def: line " + std::to_string(expected.lines_read + 1) + ": " +
                                        FileErrorText(expected.error) + "\n");
            EXPECT_EQ(s.print, 1);
            EXPECT_EQ(ReadBytes(dir / "menu.json"), "");
            EXPECT_EQ(s.apply, 1);
            EXPECT_TRUE(ReadBytes(path) == bytes);
        }
    }
    EXPECT_GE(loaded, 100);
    EXPECT_GE(not_loaded, 100);
    std::printf("random files: %d loaded and came back, %d did not load\n", loaded, not_loaded);
}

}  // namespace
}  // namespace vx
