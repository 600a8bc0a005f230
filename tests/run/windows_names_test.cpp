// The parts of the Windows build that are plain rules: the command tail
// taken from the system's command line, and the report numbers of system
// errors.
#include <gtest/gtest.h>

#include <string>

#include "run/wide_command_tail.h"
#include "run/start_up.h"
#include "file/win32_file_errors.h"

namespace vx {
namespace {

TEST(WindowsCommandTail, TheProgramsNameIsTakenOffAndTheRestBecomesCodePage437Bytes) {
    const struct {
        std::u16string line;
        std::string tail;
    } cases[] = {
        {u"valdrix.exe menu.def", " menu.def"},
        {u"C:\\BBS\\VALDRIX.EXE /new  SELVADON.DEF", " /new  SELVADON.DEF"},
        {u"\"C:\\Program Files\\Valdrix\\valdrix.exe\" menu.def", " menu.def"},
        {u"\"C:\\a b\\valdrix.exe\"menu.def", ""},  // the name runs on to a blank, as the C library reads it
        {u"valdrix.exe\tmenu.def", "\tmenu.def"},
        {u"valdrix.exe", ""},
        {u"\"unclosed quote menu.def", ""},
        {u"", ""},
        {u"valdrix.exe caf\u00E9.def", " caf\x82.def"},          // é is 130
        {u"valdrix.exe \u2554\u00A0x", " \xC9\xFFx"},          // ╔ and the no-break space
        {u"valdrix.exe \u20AC.def", " ?.def"},                  // no euro sign in the code page
        {u"valdrix.exe \U0001F600.def", " ?.def"},             // one character, two units
    };
    for (const auto& c : cases) EXPECT_EQ(CommandTailOfLine(c.line), c.tail);
}

TEST(WindowsCommandTail, TheCommandLineRulesHoldOnItsBytes) {
    // Letters upper-cased byte by byte (é stays code 130), /NEW found.
    const std::string tail = CommandTailOfLine(u"valdrix.exe /new caf\u00E9.def");
    EXPECT_EQ(CommandLineFrom(tail), "/NEW CAF\x82.DEF");
    EXPECT_EQ(CommandLineFrom(tail, true), "/new caf\x82.def");
    EXPECT_EQ(NewSwitchPosition(CommandLineFrom(tail)), 0u);
}

TEST(Win32FileErrors, SystemErrorsGiveTheSameReportNumbersAsElsewhere) {
    const struct {
        unsigned long error;
        FileAccess access;
        bool directory_missing;
        int number;
    } cases[] = {
        {2, FileAccess::Read, false, 53},    {2, FileAccess::Read, true, 76},     {2, FileAccess::Write, false, 76},
        {3, FileAccess::Read, false, 76},    {3, FileAccess::Write, false, 76},   {5, FileAccess::Read, false, 75},
        {5, FileAccess::Write, false, 75},   {32, FileAccess::Read, false, 70},   {33, FileAccess::Write, false, 70},
        {19, FileAccess::Write, false, 70},  {112, FileAccess::Write, false, 61}, {39, FileAccess::Write, false, 61},
        {1295, FileAccess::Write, false, 61}, {4, FileAccess::Read, false, 67},   {123, FileAccess::Read, false, 64},
        {206, FileAccess::Write, false, 64}, {21, FileAccess::Read, false, 71},   {23, FileAccess::Read, false, 72},
        {1117, FileAccess::Write, false, 57}, {15, FileAccess::Read, false, 68},  {9999, FileAccess::Read, false, 53},
        {9999, FileAccess::Write, false, 57},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileErrorForWin32(c.error, c.access, c.directory_missing), c.number)
            << c.error << (c.access == FileAccess::Read ? " reading" : " writing");
    }
}

}  // namespace
}  // namespace vx
