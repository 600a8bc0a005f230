// The sample definition file shipped in examples/: a menu a new user can
// open and edit at once, which the pictures of the screens show.
#include <gtest/gtest.h>

#include <string>

#include "file/definition_file.h"
#include "run/program_flow.h"
#include "support/session.h"

namespace vx {
namespace {

const std::string kSample = std::string(VALDRIX_SOURCE_DIR) + "/examples/SELVADON.DEF";

// 41 lines, each ended by CR LF and nothing else, of plain ASCII text; every
// definition fits the 16 cells a field entry blanks and every command line
// ends before the frame's right edge, so the pages show each whole; no
// comma, so that each value can be typed again as it stands.
TEST(SampleFile, FortyOneLinesTheScreensShowWhole) {
    const std::string bytes = test::ReadBytes(kSample);
    ASSERT_FALSE(bytes.empty()) << kSample;
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 41u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    const ParsedFile parsed = ParseDefinitionBytes(bytes);
    ASSERT_EQ(parsed.error, 0);
    EXPECT_EQ(parsed.lines[0], "Selvadon BBS Main Menu");
    for (std::size_t i = 0; i < parsed.lines.size(); ++i) {
        const std::string& line = parsed.lines[i];
        for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7f && c != ',') << "line " << i + 1 << ": " << line;
        if (i == 0) continue;
        const bool definition = i % 2 == 1;
        EXPECT_LE(line.size(), definition ? 16u : 35u) << "line " << i + 1 << ": " << line;
        if (definition) {
            EXPECT_FALSE(line.empty()) << "line " << i + 1;
        }
    }
}

// A copy opened, paged through and saved with the title kept is the same
// file, byte for byte.
TEST(SampleFile, LoadsAndSavesBackByteForByte) {
    const std::string bytes = test::ReadBytes(kSample);
    test::ScratchDir dir;
    const std::string copy = dir / "SELVADON.DEF";
    test::WriteBytes(copy, bytes);
    ScriptedPlatform p;
    // PageDown, PageUp, then ESC and Enter: the title as loaded.
    p.Extended(81).Extended(73).Char(27).Char(13);
    Session session(p);
    EXPECT_EQ(RunValdrix(session, copy), kExitDone);
    EXPECT_EQ(session.file.slots.definition[1], "Read Messages");
    EXPECT_EQ(session.file.slots.command[20], "DOORCFG.EXE");
    EXPECT_EQ(test::ReadBytes(copy), bytes);
    EXPECT_TRUE(p.stderr_lines.empty());
}

}  // namespace
}  // namespace vx
