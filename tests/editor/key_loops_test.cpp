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
    std::vector<KeyText> keys;  // from the start to this state
    bool alt;                    // page
    bool command;                // active column
};

const std::vector<LoopState> kStates = {
    {"function-key page, definition column", {}, false, false},
    {"function-key page, command column", {kTabKey}, false, true},
    {"Alt page, definition column", {kPageDownKey}, true, false},
    {"Alt page, command column", {kPageDownKey, kTabKey}, true, true},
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
            s.Keys(state.keys).Keys({FunctionKey(k)}).Text("New").Keys({kEnterKey}).Save().Run();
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
        const KeyText other_paging_key = state.alt ? kPageDownKey : kPageUpKey;
        EditorSession s;
        s.Keys(state.keys).Keys({FunctionKey(2)}).Text("Kept").Keys({kEnterKey});
        s.Keys({other_paging_key, kAltF1Key, kAltF10Key, kEnterKey, kCtrlCKey, kUpKey, kDownKey, kLeftKey, kRightKey,
                kHomeKey, Typed('a'), Typed('Z'), Typed(' ')});
        // A break, Shift-F2, Ctrl-F1, a key the keyboard does not know, the
        // grey Home key and F11, as the keyboard gives them.
        s.Events({{0, 0}, {0, 85}, {0, 94}, {0, 200}, {224, 71}, {0, 133}});
        s.Keys({FunctionKey(1)}).Text("Next").Keys({kEnterKey}).Save().Run();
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
    const std::vector<std::vector<KeyText>> roads = {
        {FunctionKey(3), Typed('X'), kEnterKey, kPageDownKey, kPageUpKey},
        {kTabKey, FunctionKey(3), Typed('X'), kEnterKey, kPageDownKey},
        {kPageDownKey, FunctionKey(3), Typed('X'), kEnterKey, kPageUpKey, kPageDownKey},
        {kPageDownKey, kTabKey, FunctionKey(3), Typed('X'), kEnterKey, kPageUpKey},
        {FunctionKey(3), Typed('X'), kEnterKey, kShiftF1Key, Typed('x')},
        {kTabKey, FunctionKey(3), Typed('X'), kEnterKey, kShiftF1Key, kEscKey},
        {kPageDownKey, FunctionKey(3), Typed('X'), kEnterKey, kShiftF1Key, kTabKey},
        {kPageDownKey, kTabKey, FunctionKey(3), Typed('X'), kEnterKey, kShiftF1Key, FunctionKey(1)},
    };
    for (std::size_t i = 0; i < roads.size(); ++i) {
        EditorSession s;
        s.Keys(roads[i]).Save().Run();
        EXPECT_EQ(s.Bytes(), s.original) << "road " << i;
    }
    // TAB keeps the page and its edits.
    EditorSession s;
    s.Keys({FunctionKey(3), Typed('X'), kEnterKey, kTabKey, kTabKey, kPageDownKey, kTabKey, kTabKey, FunctionKey(3), Typed('Y'), kEnterKey});
    s.Keys({kTabKey, kTabKey}).Save().Run();
    auto expected = FixtureLines();
    expected[DefinitionLine(13)] = "Y";
    EXPECT_EQ(s.Lines(), expected);
}

// After a reload the function-key page shows the file's values again.
TEST(KeyDispatch, PageUpShowsTheFileAsOnDisk) {
    EditorSession s;
    s.Keys({FunctionKey(3), Typed('X'), kEnterKey, kPageDownKey, kPageUpKey}).Run();
    EXPECT_EQ(s.p.Row(7).substr(11, 16), "Def 3           ");
    EXPECT_EQ(s.p.Row(3).substr(4, 6), "F1  - ");
}

// SHIFT F1 from every state shows the help screen; any key, ESC included,
// returns to the definition column of the calling page.
TEST(KeyDispatch, HelpReturnsToTheCallingPagesDefinitionColumn) {
    const std::vector<KeyText> leaving_keys = {kEscKey, kTabKey, FunctionKey(1), kShiftF1Key, Typed('q'), kPageDownKey};
    for (const LoopState& state : kStates) {
        for (const KeyText& leave : leaving_keys) {
            EditorSession s;
            s.Keys(state.keys).Keys({kShiftF1Key, leave}).Run();
            EXPECT_EQ(s.session.HelpOrigin, state.alt ? Page::Alt : Page::FunctionKey) << state.name;
            // Back on the page, definition header showing.
            EXPECT_EQ(s.p.Row(3).substr(4, 6), state.alt ? "ALT F1" : "F1  - ") << state.name;
            EXPECT_EQ(s.p.Row(2).substr(4, 11), "DEFINITIONS") << state.name;
            EXPECT_EQ(s.p.Row(2).substr(59, 12), std::string(12, ' '))
                << state.name;
            // And F1 there edits the page's first definition.
            EditorSession t;
            t.Keys(state.keys).Keys({kShiftF1Key, leave, FunctionKey(1), Typed('H'), kEnterKey}).Save().Run();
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
    s.Keys({kShiftF1Key}).Run();
    EXPECT_EQ(s.p.Row(1).substr(25, 28), "[ Valdrix v1.0 Help Screen ]");
    EXPECT_EQ(s.p.Row(16), std::string(80, ' '));

    EditorSession t;
    t.Keys({kShiftF1Key, kEscKey}).Run();
    EXPECT_EQ(t.p.Row(1).substr(16, 45), "[ Valdrix v1.0 Sysop Definable Menu Utility ]");
    EXPECT_EQ(t.Bytes(), t.original);
}

// Page changes and help visits are transfers between states: a long run
// of them on a small stack neither overflows it nor changes the file.
TEST(KeyDispatch, ManyPageChangesOnASmallStack) {
    constexpr int kRounds = 100000;
    EditorSession s(DefinitionFileOf("T", "", ""));
    for (int i = 0; i < kRounds; ++i) s.Keys({kPageDownKey, kPageUpKey});
    for (int i = 0; i < kRounds / 10; ++i) s.Keys({kShiftF1Key, Typed('x'), kPageDownKey, kShiftF1Key, Typed('x'), kPageUpKey});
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
