// Five hundred seeded random definition files, rich in CR, LF, zero bytes
// and Ctrl-Z at varied densities: every run ends either in the editor, with
// status 0, or with the report the line rule predicts and status 1; a save
// of what loaded is exactly the 41 predicted lines, each ended by CR LF, and
// a file that does not load is left as it was.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "file/definition_file.h"
#include "base/error_report.h"
#include "faults/line_rule_reference.h"
#include "faults/random_definition_files.h"
#include "support/session.h"

namespace vx {
namespace {

using test::Densities;
using test::LinedFile;
using test::NoiseFile;
using test::Random;
using test::ReadBytes;
using test::WriteBytes;

// A whole run on the file: the editor loads it, ESC and an empty title save
// it. Returns the exit status, what went to the redirected standard output
// (the report, if any) and whether the run reached the closing routine.
struct RunResult {
    int status;
    std::string report;
    bool saved;
};

RunResult LoadAndSave(const std::string& path) {
    ScriptedPlatform p;
    p.stdout_is_console = false;
    p.Char(27).Char(13);
    const int status = RunValdrix(p, path);
    return {status, p.stdout_bytes, p.Row(1).find("[ Closing Routine ]") != std::string::npos};
}

TEST(RandomFiles, LoadOrReportAndSaveTheLinesTheRulePredicts) {
    const auto& kDensities = test::kDensityMix;
    test::ScratchDir dir;
    const std::string path = dir / "menu.def";
    Random r{20261222};
    int loaded = 0, too_few = 0, too_long = 0;
    for (int i = 0; i < 500; ++i) {
        const Densities& d = kDensities[r.Below(std::size(kDensities))];
        const std::string bytes = i % 3 == 0 ? NoiseFile(r, d) : LinedFile(r, d);
        WriteBytes(path, bytes);
        const test::ReferenceFile expected = test::ReferenceLineRule(bytes);

        const RunResult run = LoadAndSave(path);

        SCOPED_TRACE("file " + std::to_string(i) + " of " + std::to_string(bytes.size()) + " bytes");
        EXPECT_EQ(run.status, expected.error == 0 ? 0 : 1);
        const std::string& report = run.report;
        if (expected.error == 0) {
            ++loaded;
            EXPECT_EQ(report, "");
            EXPECT_TRUE(run.saved);
            EXPECT_EQ(ReadBytes(path), test::JoinedWithCrLf(expected.lines));
        } else {
            ++(expected.error == 62 ? too_few : too_long);
            const std::string named = "\r\n" + std::string(ErrorText(expected.error)) + " in module VALDRIX  at address ";
            EXPECT_EQ(report.substr(0, named.size()), named);
            EXPECT_FALSE(run.saved);
            EXPECT_EQ(ReadBytes(path), bytes);
        }
    }
    // The files reach every outcome often enough to mean something.
    EXPECT_GE(loaded, 100);
    EXPECT_GE(too_few, 100);
    EXPECT_GE(too_long, 5);
    std::printf("random files: %d loaded, %d too few lines, %d with a line too long\n", loaded, too_few, too_long);
}

}  // namespace
}  // namespace vx
