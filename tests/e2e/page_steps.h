// End-to-end test steps on the function-key page, for a session in either
// face (E2eSession, or a TmuxSession of its own): the page waited for, and
// a break in the middle of an edit.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vx::e2e {

// The function-key page drawn in full and still: `last_slot` (F10's
// command line) on row 21, and the bottom row. "" takes whatever row 21
// holds (the /NEW template's command lines are empty).
template <typename Session>
bool WaitForPage(const Session& t, const std::string& last_slot = "CMD 10") {
    return t.WaitForRow(21, last_slot) && t.WaitForRow(23, "SHIFT F1 For Help") && t.WaitForStill();
}

// A break in the middle of an edit: "xyz" typed into F2's definition, then
// Ctrl-C, and Enter at the notice the break brings. Fails, with the
// screen, where a step never showed.
template <typename Session>
testing::AssertionResult BreakAnEdit(const Session& t) {
    t.Keys({"F2"});
    t.Type("xyz");
    if (!t.WaitForRow(5, "xyz")) return testing::AssertionFailure() << "the typing never showed\n" << t.Screen();
    t.Keys({"C-c"});
    if (!t.WaitForRow(6, "Hit any key to return to system")) {
        return testing::AssertionFailure() << "the break's notice never showed\n" << t.Screen();
    }
    t.Keys({"Enter"});
    return testing::AssertionSuccess();
}

}  // namespace vx::e2e
