#include "base/windows_visible_name.h"

#include <gtest/gtest.h>

#include <string>

namespace vx {
namespace {

TEST(VisibleWindowsName, ShowsControlBytesAndKeepsSeparatorsAndCodePageText) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"C:\\BBS\\MENU.DEF", "C:\\BBS\\MENU.DEF"},        // the separator as it is
        {"C:\\BBS/menu.def", "C:\\BBS/menu.def"},
        {"CAF\x82.DEF \xC9\xCD\xBB", "CAF\x82.DEF \xC9\xCD\xBB"},  // code page 437: É, ═ and friends
        {"a\x1b[2Jz", "a\\x1b[2Jz"},                     // a console with VT sequences on is not cleared
        {"tab\tline\nret\rdel\x7f", "tab\\x09line\\x0aret\\x0ddel\\x7f"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(VisibleWindowsName(c.name), c.shown) << c.name;
}

}  // namespace
}  // namespace vx
