// The size rule's notice: each line in its long form exactly where it fits,
// the short form one column narrower, both cut to what is left.
#include "pc/size_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace vx {
namespace {

TEST(SizeRule, TheNoticeTakesItsLongFormExactlyWhereItFits) {
    const std::string terminal_long = "Valdrix needs a terminal of at least 80 x 24; this one is 66 x 20.";
    const std::string console_long = "Valdrix needs a console of at least 80 x 24; this one is 65 x 20.";
    ASSERT_EQ(terminal_long.size(), 66u);
    ASSERT_EQ(console_long.size(), 65u);
    struct Case {
        const char* device;
        int columns;
        std::string first;
    };
    const Case cases[] = {
        {"terminal", 66, terminal_long},
        {"terminal", 65, "Valdrix needs 80 x 24"},
        {"console", 65, console_long},
        {"console", 64, "Valdrix needs 80 x 24"},
        {"terminal", 21, "Valdrix needs 80 x 24"},
        {"terminal", 20, "Valdrix needs 80 x 2"},
        {"console", 7, "Valdrix"},
        {"console", 0, ""},
        {"terminal", -3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.columns));
        EXPECT_EQ(SizeNoticeText(c.device, 20, c.columns), c.first);
    }
    // At three digits the sentence is longer, and needs as many more
    // columns as it has characters.
    EXPECT_EQ(SizeNoticeText("terminal", 100, 79).size(), 67u);
    EXPECT_EQ(SizeNoticeText("terminal", 100, 66), "Valdrix needs 80 x 24");
}

TEST(SizeRule, TheWayOutTheNoticeOffers) {
    const std::string way_out = "Make it larger, or press Ctrl-C to leave without saving.";
    struct Case {
        int columns;
        std::string second;
    };
    const Case cases[] = {
        {80, way_out},
        {static_cast<int>(way_out.size()), way_out},
        {static_cast<int>(way_out.size()) - 1, "Ctrl-C leaves without saving"},
        {28, "Ctrl-C leaves without saving"},
        {27, "Ctrl-C leaves without savin"},
        {6, "Ctrl-C"},
        {0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SizeNoticeWayOut(c.columns), c.second) << c.columns;
}

}  // namespace
}  // namespace vx
