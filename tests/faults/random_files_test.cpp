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
#include "support/session.h"

namespace vx {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// splitmix64: the same files on every machine and every library.
struct Random {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
    // True with probability per_mille / 1000.
    bool Chance(unsigned per_mille) { return Below(1000) < per_mille; }
};

// How often each of the bytes that steer the line rule stands in a file,
// per mille of the bytes.
struct Densities {
    unsigned cr, lf, zero, ctrl_z;
};

char NoiseByte(Random& r, const Densities& d) {
    if (r.Chance(d.cr)) return '\r';
    if (r.Chance(d.lf)) return '\n';
    if (r.Chance(d.zero)) return '\0';
    if (r.Chance(d.ctrl_z)) return '\x1a';
    // Any other byte, code page 437 bytes and control codes included.
    for (;;) {
        const char b = static_cast<char>(1 + r.Below(255));
        if (b != '\r' && b != '\n' && b != '\x1a') return b;
    }
}

// Bytes with no structure at all.
std::string NoiseFile(Random& r, const Densities& d) {
    static constexpr std::size_t kLengths[] = {0, 8, 64, 400, 2000, 12000};
    const std::size_t length = r.Below(kLengths[r.Below(std::size(kLengths))] + 1);
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(NoiseByte(r, d));
    return bytes;
}

// Around 41 lines with mixed line ends, so that many files load and the
// ones that do not fail near the edges of the rule.
std::string LinedFile(Random& r, const Densities& d) {
    static const std::string kEnds[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n",
                                        "\r",    "\n",    std::string("\r\0\n", 3),  "\n\r", ""};
    const std::size_t lines = 44 + r.Below(14);
    std::string bytes;
    for (std::size_t i = 0; i < lines; ++i) {
        // Now and then a line of plain text at, or just over, the longest a
        // field holds.
        if (r.Chance(8)) {
            const std::size_t length = test::kReferenceLineLimit - 1 + r.Below(3);
            for (std::size_t k = 0; k < length; ++k) bytes.push_back(static_cast<char>(' ' + r.Below(95)));
        } else {
            const std::size_t length = r.Below(40);
            for (std::size_t k = 0; k < length; ++k) bytes.push_back(NoiseByte(r, d));
        }
        bytes += kEnds[r.Below(std::size(kEnds))];
    }
    return bytes;
}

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
    static constexpr Densities kDensities[] = {
        {0, 0, 0, 0},     {5, 5, 0, 0},     {30, 2, 10, 1},  {2, 30, 10, 0},   {100, 100, 0, 0},
        {50, 50, 100, 2}, {20, 20, 300, 0}, {10, 0, 0, 20},  {200, 10, 50, 5}, {1, 1, 1, 1},
    };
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
