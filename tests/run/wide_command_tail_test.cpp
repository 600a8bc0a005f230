// The command tail of the Windows build, a plain rule: the system's
// command line with the program's name taken off, as code page 437 bytes.
#include "run/wide_command_tail.h"

#include <gtest/gtest.h>

#include <string>

#include "run/start_up.h"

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

}  // namespace
}  // namespace vx
