#include "base/visible_name.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// What reaches a terminal of a name: printable text as it is, everything
// that could act on the terminal as \xHH.
TEST(VisibleName, ShowsControlBytesAndKeepsPrintableText) {
    const std::pair<std::string, std::string> cases[] = {
        {"/srv/bbs/menu.def", "/srv/bbs/menu.def"},
        {"a\x1b]2;owned\x07z", "a\\x1b]2;owned\\x07z"},  // a window title
        {"\x1b[2J", "\\x1b[2J"},                         // clear the screen
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"tab\tline\nreturn\rdel\x7f", "tab\\x09line\\x0areturn\\x0ddel\\x7f"},
        {"back\\slash", "back\\\\slash"},                 // so that \x1b in a name stays told apart
        {"caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80"},  // UTF-8
        {"c1\xc2\x9b" "2J", "c1\\xc2\\x9b2J"},              // CSI as a C1 control in UTF-8
        {"raw\x9b" "2J", "raw\\x9b2J"},                     // CSI as an 8-bit byte
        {"bad\xc3(", "bad\\xc3("},                        // a sequence cut short
        {"over\xc0\xaf", "over\\xc0\\xaf"},               // an overlong slash
        {"sur\xed\xa0\x80", "sur\\xed\\xa0\\x80"},        // a surrogate
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(VisibleName(name), shown) << shown;
}

}  // namespace
}  // namespace vx
