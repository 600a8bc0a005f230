// Key dispatch in the four key loops, paging with its reload, the help
// screen's return, and many page changes on a small stack.
#include "editor/key_loops.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "editor/editor_session.h"

namespace vx {
namespace {

using namespace test;

struct LoopState {
    const char* name;
    std::vector<KeyEvent> keys;  // from the start to this state
    bool alt;                    // page
    bool command;                // active column
};

const std::vector<LoopState> kStates = {
    {"function-key page, definition column", {}, false, false},
    {"function-key page, command column", {kTab}, false, true},
    {"Alt page, definition column", {kPageDown}, true, false},
    {"Alt page, command column", {kPageDown, kTab}, true, true},
};

std::size_t FieldLine(const LoopState& state, int k) {
    const int slot = state.alt ? 10 + k : k;
    return state.command ? CommandLine(slot) : DefinitionLine(slot);
}

// F1 to F10 in each state edit the field of the active column in slot k of
// the page; ESC then saves the fields as they are in memory.
TEST(KeyDispatch, FunctionKeysEditTheirFieldInEveryState) {
    for (const LoopState& state : kStates) {
        for (int k = 1; k <= 10; ++k) {
            EditorSession s;
            s.Keys(state.keys).Keys({FunctionKey(k)}).Text("New").Keys({kEnter}).Save().Run();
            auto expected = FixtureLines();
            expected[FieldLine(state, k)] = "New";
            EXPECT_EQ(s.Lines(), expected) << state.name << ", F" << k;
            EXPECT_EQ(s.p.bells, 0);
        }
    }
}

// Keys outside the table, the other page's paging key and function keys
// with Shift, Ctrl or Alt among them, change neither the state nor the
// fields, and sound nothing: an edit made before them is saved, and F1
// afterwards edits the same column of the same page.
TEST(KeyDispatch, OtherKeysAreIgnored) {
    for (const LoopState& state : kStates) {
        const KeyEvent other_paging_key = state.alt ? kPageDown : kPageUp;
        EditorSession s;
        s.Keys(state.keys).Keys({FunctionKey(2)}).Text("Kept").Keys({kEnter});
        s.Keys({other_paging_key, kAltF1, {0, 113}, kEnter, kCtrlC, kUp, kDown, kLeft, kRight, kHome, {'a', 0},
                {'Z', 0}, {' ', 0}, {0, 0}, {0, 85}, {0, 94}, {0, 200}, {224, 71}, {0, 133}});
        s.Keys({FunctionKey(1)}).Text("Next").Keys({kEnter}).Save().Run();
        auto expected = FixtureLines();
        expected[FieldLine(state, 2)] = "Kept";
        expected[FieldLine(state, 1)] = "Next";
        EXPECT_EQ(s.Lines(), expected) << state.name;
        EXPECT_EQ(s.p.bells, 0) << state.name << ": an ignored key is silent";
    }
}

// Leaving a page, or visiting the help screen, loads the file again: the
// edit made before is gone and the file is saved as it was.
TEST(KeyDispatch, EnteringAPageDiscardsEdits) {
    const std::vector<std::vector<KeyEvent>> roads = {
        {FunctionKey(3), {'X', 0}, kEnter, kPageDown, kPageUp},
        {kTab, FunctionKey(3), {'X', 0}, kEnter, kPageDown},
        {kPageDown, FunctionKey(3), {'X', 0}, kEnter, kPageUp, kPageDown},
        {kPageDown, kTab, FunctionKey(3), {'X', 0}, kEnter, kPageUp},
        {FunctionKey(3), {'X', 0}, kEnter, kShiftF1, {'x', 0}},
        {kTab, FunctionKey(3), {'X', 0}, kEnter, kShiftF1, kEsc},
        {kPageDown, FunctionKey(3), {'X', 0}, kEnter, kShiftF1, kTab},
        {kPageDown, kTab, FunctionKey(3), {'X', 0}, kEnter, kShiftF1, FunctionKey(1)},
    };
    for (std::size_t i = 0; i < roads.size(); ++i) {
        EditorSession s;
        s.Keys(roads[i]).Save().Run();
        EXPECT_EQ(s.Bytes(), s.original) << "road " << i;
    }
    // TAB keeps the page and its edits.
    EditorSession s;
    s.Keys({FunctionKey(3), {'X', 0}, kEnter, kTab, kTab, kPageDown, kTab, kTab, FunctionKey(3), {'Y', 0}, kEnter});
    s.Keys({kTab, kTab}).Save().Run();
    auto expected = FixtureLines();
    expected[DefinitionLine(13)] = "Y";
    EXPECT_EQ(s.Lines(), expected);
}

// After a reload the function-key page shows the file's values again.
TEST(KeyDispatch, PageUpShowsTheFileAsOnDisk) {
    EditorSession s;
    s.Keys({FunctionKey(3), {'X', 0}, kEnter, kPageDown, kPageUp}).Run();
    EXPECT_EQ(s.p.Row(7).substr(11, 16), "Def 3           ");
    EXPECT_EQ(s.p.Row(3).substr(4, 6), "F1  - ");
}

// SHIFT F1 from every state shows the help screen; any key, ESC included,
// returns to the definition column of the calling page.
TEST(KeyDispatch, HelpReturnsToTheCallingPagesDefinitionColumn) {
    const std::vector<KeyEvent> leaving_keys = {kEsc, kTab, FunctionKey(1), kShiftF1, {'q', 0}, kPageDown};
    for (const LoopState& state : kStates) {
        for (const KeyEvent& leave : leaving_keys) {
            EditorSession s;
            s.Keys(state.keys).Keys({kShiftF1, leave}).Run();
            EXPECT_EQ(gHelpOrigin, state.alt ? -2 : -1) << state.name;
            // Back on the page, definition header showing.
            EXPECT_EQ(s.p.Row(3).substr(4, 6), state.alt ? "ALT F1" : "F1  - ") << state.name;
            EXPECT_EQ(s.p.Row(2).substr(4, 11), "DEFINITIONS") << state.name;
            EXPECT_EQ(s.p.Row(2).substr(59, 12), std::string(12, ' '))
                << state.name;
            // And F1 there edits the page's first definition.
            EditorSession t;
            t.Keys(state.keys).Keys({kShiftF1, leave, FunctionKey(1), {'H', 0}, kEnter}).Save().Run();
            auto expected = FixtureLines();
            expected[DefinitionLine(state.alt ? 11 : 1)] = "H";
            EXPECT_EQ(t.Lines(), expected) << state.name;
        }
    }
}

// Help is shown while the script waits after SHIFT F1; the key that leaves
// it has no further effect.
TEST(KeyDispatch, TheKeyLeavingHelpIsDiscarded) {
    EditorSession s;
    s.Keys({kShiftF1}).Run();
    EXPECT_EQ(s.p.Row(1).substr(25, 28), "[ Valdrix v1.0 Help Screen ]");
    EXPECT_EQ(s.p.Row(16), std::string(80, ' '));

    EditorSession t;
    t.Keys({kShiftF1, kEsc}).Run();
    EXPECT_EQ(t.p.Row(1).substr(16, 45), "[ Valdrix v1.0 Sysop Definable Menu Utility ]");
    EXPECT_EQ(t.Bytes(), t.original);
}

// Page changes and help visits are transfers between states: a long run
// of them on a small stack neither overflows it nor changes the file.
TEST(KeyDispatch, ManyPageChangesOnASmallStack) {
    constexpr int kRounds = 100000;
    EditorSession s(DefinitionFileOf("T", "", ""));
    for (int i = 0; i < kRounds; ++i) s.Keys({kPageDown, kPageUp});
    for (int i = 0; i < kRounds / 10; ++i) s.Keys({kShiftF1, {'x', 0}, kPageDown, kShiftF1, {'x', 0}, kPageUp});
    s.Save();

    struct Run {
        EditorSession* session;
        int status = -1;
    } run{&s};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        auto* r = static_cast<Run*>(arg);
        r->status = r->session->Run();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(s.Bytes(), s.original);
    EXPECT_EQ(s.p.Row(1).substr(29, 19), "[ Closing Routine ]");
}

}  // namespace
}  // namespace vx
