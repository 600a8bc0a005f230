#include "control/visible_name.h"

#include <gtest/gtest.h>

#include <string>

namespace vx {
namespace {

// Whatever the bytes, the name comes out as one line of printable ASCII
// from which the bytes can be read back.
TEST(VisibleName, ControlBytesAndEightBitBytesAreWrittenOut) {
    struct Case {
        std::string name, shown;
    };
    const Case cases[] = {
        {"menu.def", "menu.def"},
        {"/srv/bbs/My Menu.DEF", "/srv/bbs/My Menu.DEF"},
        {"", ""},
        {"a\tb\r\n", "a\\x09b\\x0d\\x0a"},
        {"\x1b]2;pwned\x07", "\\x1b]2;pwned\\x07"},
        {"\x7f", "\\x7f"},
        {"\x9b" "2J", "\\x9b2J"},  // CSI of an 8-bit terminal
        {"men\xc3\xbc.def", "men\\xc3\\xbc.def"},
        {"back\\slash", "back\\\\slash"},  // so that \x09 in a name is told from a tab
        {"\\x09", "\\\\x09"},
        {std::string("a\0b", 3), "a\\x00b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VisibleName(c.name), c.shown) << c.shown;
    }
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    for (const char c : VisibleName(every)) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << int(c);
}

}  // namespace
}  // namespace vx
