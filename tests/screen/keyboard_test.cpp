/*
 * Checks how raw key events, a character and a scan code, become the keys the program sees. The
 * scripted platform hands out events in batches: Later starts a new batch, which arrives only when
 * the code waits, and p.waits counts those waits. PollKey returns at once with a text or an empty
 * one, while WaitKey and PollUntilKey wait as needed. KeyWaiting may take a key off the platform
 * and keep it in the ScreenContext, so the next read must look there first.
 */
#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/scripted_platform.h"
#include "screen/key_text.h"
#include "support/printers.h"
#include "support/session.h"

namespace vx {
namespace {

class KeyboardTest : public ::testing::Test {
protected:
    // Every text PollKey gives for what waits, up to the first empty one.
    static std::vector<KeyText> PollAll(ScreenContext& on) {
        std::vector<KeyText> texts;
        // An empty text ends the list. PollKey therefore has to pass over breaks and unrecognised
        // keys within one call: for a break followed by a, stopping at the break would lose the a.
        for (KeyText text = PollKey(on); !text.empty(); text = PollKey(on)) texts.push_back(text);
        return texts;
    }

    ScriptedPlatform p;
    ScreenContext screen{p};
};

KeyText Ext(int scan) { return KeyText::Extended(static_cast<std::uint8_t>(scan)); }
KeyText Ch(int ch) { return KeyText::Character(static_cast<std::uint8_t>(ch)); }

struct PollCase {
    const char* name;
    std::vector<KeyEvent> keys;
    std::vector<KeyText> texts;
};

TEST_F(KeyboardTest, PollKeyTexts) {
    // Character 224 or 240 marks a grey key only when a scan code comes with it: {224, 71} is read
    // as {0, 71}, but {224, 0} is the character 224. The folding comes before the check of the
    // scan code, so {224, 141} is dropped just as {0, 141} is.
    const std::vector<PollCase> cases = {
        {"F1", {{0, 59}}, {kF1Key}},
        {"Shift-F1", {{0, 84}}, {kShiftF1Key}},
        {"Alt-F1", {{0, 104}}, {kAltF1Key}},
        {"Esc", {{27, 1}}, {kEscKey}},
        {"Ctrl-2 and Ctrl-F12", {{0, 3}, {0, 138}}, {Ext(3), Ext(138)}},
        {"grey Home folds onto keypad Home", {{224, 71}}, {kHomeKey}},
        {"grey Up with 240", {{240, 72}}, {kUpKey}},
        {"Alt-keypad 224 and 128 are characters", {{224, 0}, {128, 0}, {255, 0}}, {Ch(0xe0), Ch(0x80), Ch(0xff)}},
        {"break alone gives nothing", {{0, 0}}, {}},
        {"break then a", {{0, 0}, {'a', 30}}, {Ch('a')}},
        {"Ctrl-Up is not a key", {{0, 141}}, {}},
        {"unrecognised keys between others", {{0, 74}, {'x', 0}, {224, 141}, {0, 255}, {'y', 0}}, {Ch('x'), Ch('y')}},
        {"three keys in the order pressed", {{'1', 0}, {0, 81}, {9, 15}}, {Ch('1'), kPageDownKey, kTabKey}},
        {"Ctrl-C is a character", {{3, 46}}, {kCtrlCKey}},
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new platform and context for each case, so no held key, leftover event or wait count
        // carries over.
        ScriptedPlatform fresh;
        ScreenContext on_fresh{fresh};
        for (KeyEvent key : c.keys) fresh.Key(key);
        EXPECT_EQ(PollAll(on_fresh), c.texts);
        EXPECT_FALSE(fresh.KeyPending());
        EXPECT_EQ(fresh.waits, 0) << "PollKey must never wait";
    }
}

TEST_F(KeyboardTest, PollUntilKeyWaitsOnThePlatformBetweenEmptyPolls) {
    // 0x8d is 141 again. The first two batches hold nothing that gives a text, so each costs one
    // wait, and q arrives after the second.
    p.Break().Extended(141).Later().Extended(0x8d).Later().Text("q");
    EXPECT_EQ(PollUntilKey(screen), Ch('q'));
    EXPECT_EQ(p.waits, 2);
}

TEST_F(KeyboardTest, WaitKeyDropsUnrecognisedKeysAndKeepsTheBreak) {
    // The first WaitKey finds Left in the first batch and needs no wait, returning it with the 224
    // folded to 0. The second waits once for the batch with 200, drops that key, and waits again
    // for the break.
    p.Extended(141).Key({224, 75}).Later().Extended(200).Later().Break();
    EXPECT_EQ(WaitKey(screen), (KeyEvent{0, 75}));
    EXPECT_EQ(WaitKey(screen), (KeyEvent{0, 0}));
    EXPECT_EQ(p.waits, 2);
}

TEST_F(KeyboardTest, KeyWaitingHoldsTheKeyBackForTheNextRead) {
    p.Extended(141).Char('a').Break().Later().Char('z');
    EXPECT_TRUE(KeyWaiting(screen));
    EXPECT_TRUE(KeyWaiting(screen)) << "asking again must not lose or skip the held key";
    EXPECT_EQ(WaitKey(screen), (KeyEvent{'a', 0}));
    EXPECT_TRUE(KeyWaiting(screen)) << "a break counts as a waiting key";
    EXPECT_EQ(WaitKey(screen), (KeyEvent{0, 0}));
    EXPECT_FALSE(KeyWaiting(screen)) << "keys of a later batch have not arrived";
    // KeyWaiting must not wait, and both keys read so far were in the first batch. Only the
    // WaitKey below has to go on to the next one.
    EXPECT_EQ(p.waits, 0);
    EXPECT_EQ(WaitKey(screen), (KeyEvent{'z', 0}));
}

TEST_F(KeyboardTest, KeyWaitingDropsUnrecognisedKeysAndHandsTheHeldKeyToPollKey) {
    p.Extended(141).Extended(142);
    EXPECT_FALSE(KeyWaiting(screen));
    // The dropped keys are really gone from the platform, not just skipped by the answer.
    EXPECT_FALSE(p.KeyPending());

    p.Key({224, 79});
    EXPECT_TRUE(KeyWaiting(screen));
    EXPECT_EQ(PollKey(screen), kEndKey);
    EXPECT_EQ(PollKey(screen), kNoKey);
}

TEST_F(KeyboardTest, DiscardHeldKeyDropsTheHeldKey) {
    p.Char('a').Char('b');
    ASSERT_TRUE(KeyWaiting(screen));
    // The two keys now sit in different places: a is held in the context, b is still on the
    // platform. Each call clears one of them, so leaving out either would let a key through to
    // PollKey.
    p.DiscardTypeAhead();
    DiscardHeldKey(screen);
    EXPECT_EQ(PollKey(screen), kNoKey);
}

// A key text and the key event that gives it: a character key is its
// character, an extended key 0 and its scan code; the break has no text.
TEST(KeyTexts, TheTextOfAnEventAndTheEventOfAText) {
    struct Case {
        KeyEvent event;
        KeyText text;
        std::string_view bytes;
    };
    using namespace std::string_view_literals;
    // The events have scan code 0 on character keys because a text does not keep that code: {27,
    // 1} also gives Esc, but the way back gives {27, 0}. The sv suffix keeps the leading zero byte
    // of an extended key, where a plain C string would end at once.
    const std::vector<Case> cases = {
        {{27, 0}, kEscKey, "\x1b"sv},
        {{255, 0}, Ch(255), "\xff"sv},
        {{0, 59}, kF1Key, "\0\x3b"sv},
        {{0, 84}, kShiftF1Key, "\0\x54"sv},
        {{0, 0}, kNoKey, ""sv},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyText::Of(c.event), c.text) << testing::PrintToString(c.event);
        EXPECT_EQ(c.text.Event(), c.event) << testing::PrintToString(c.text);
        EXPECT_EQ(c.text.view(), c.bytes) << testing::PrintToString(c.text);
    }
    // F1 to F10 have the scan codes 59 to 68 in a row, so key n is 58 + n.
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(FunctionKey(n), KeyText::Extended(static_cast<std::uint8_t>(58 + n))) << n;
}

TEST(KeyboardScanCodes, EdgesOfTheRecognisedSet) {
    // Many of these codes have a direct neighbour in the list below, which pins the limits: 25 is
    // in and 26 out, 73 in and 74 out, 140 in and 141 out.
    for (int scan : {3, 15, 16, 25, 30, 38, 44, 50, 59, 68, 71, 73, 75, 77, 79, 83, 84, 119, 132, 133, 140}) {
        EXPECT_TRUE(IsRecognisedScanCode(static_cast<std::uint8_t>(scan))) << scan;
    }
    for (int scan : {0, 1, 2, 4, 14, 26, 29, 39, 43, 51, 58, 69, 70, 74, 76, 78, 141, 160, 255}) {
        EXPECT_FALSE(IsRecognisedScanCode(static_cast<std::uint8_t>(scan))) << scan;
    }
}

}  // namespace
}  // namespace vx
