// Field entry: the answer rule as typed, "Redo from start", the backup copy
// for an empty answer, what the entry leaves on the screen.
#include "editor/field_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/field_rules.h"
#include "editor/editor_session.h"
#include "screen/console.h"

namespace vx {
namespace {

using namespace test;

struct AnswerCase {
    const char* typed;
    std::vector<KeyText> then;         // keys after the text, before Enter
    std::optional<std::string> answer;  // nothing: refused
};

// Typed into definition 1 (loaded as "Def 1"): the value it gets. A refused
// line is followed by "ok", which is then the value.
TEST(FieldEntry, TheAnswerRule) {
    const std::vector<AnswerCase> cases = {
        {"abc", {}, "abc"},
        {"   abc   ", {}, "abc"},
        {"ab c", {}, "ab c"},
        {"ab\"c", {}, "ab\"c"},
        {"a,b", {}, std::nullopt},
        {"abc,", {}, std::nullopt},
        {"a\"b,c\"", {}, std::nullopt},
        {"\"a,b\"", {}, "a,b"},
        {"  \"  a b  \"  ", {}, "  a b  "},
        {"\"abc\" x", {}, std::nullopt},
        {"\"abc\",", {}, std::nullopt},
        {"\"abc", {}, "abc"},
        {"\"ab\"c\"", {}, std::nullopt},
        {"ab", {kRightKey, kRightKey}, "ab"},
        {"\"ab", {kRightKey}, "ab "},
        {"\"\"", {}, "Def 1"},
        {"", {}, "Def 1"},
        {"    ", {}, "Def 1"},
        {"\xB0\x01~", {}, "\xB0\x01~"},
    };
    for (const AnswerCase& c : cases) {
        EditorSession s;
        s.Keys({FunctionKey(1)}).Text(c.typed).Keys(c.then).Keys({kEnterKey});
        if (!c.answer) s.Text("ok").Keys({kEnterKey});
        s.Save().Run();
        EXPECT_EQ(s.Lines()[DefinitionLine(1)], c.answer.value_or("ok")) << c.typed;
        EXPECT_EQ(ApplyAnswerRule(c.typed).has_value(), c.answer.has_value()) << c.typed;
    }
}

// "Redo from start" two rows below the row of Enter, the row between left
// alone, the fresh entry at column 1 of the row below it.
TEST(FieldEntry, RedoFromStartPlacement) {
    EditorSession s;
    s.Keys({FunctionKey(1)}).Text("a,b").Keys({kEnterKey}).Text("ok").Run();
    const std::string frame_row = "\xBA" + std::string(78, ' ') + "\xBA";
    EXPECT_EQ(s.p.Row(3).substr(11, 16), "a,b             ");
    EXPECT_EQ(s.p.Row(4), frame_row);
    EXPECT_EQ(s.p.Row(5).substr(0, 15), "Redo from start");
    EXPECT_EQ(s.p.AttrRow(5).substr(0, 15), std::string(15, '\x0A'));
    EXPECT_EQ(s.p.Row(6), "ok" + frame_row.substr(2));
    EXPECT_EQ(s.p.AttrRow(6).substr(0, 2), "\x0A\x0A");
    EXPECT_EQ(s.p.cursor[0].row, 6);
    EXPECT_EQ(s.p.cursor[0].column, 3);

    // Refused twice: the second "Redo from start" two rows below the first
    // retry.
    EditorSession t;
    t.Keys({FunctionKey(1)}).Text("a,b").Keys({kEnterKey}).Text("c,d").Keys({kEnterKey}).Run();
    EXPECT_EQ(t.p.Row(8).substr(0, 15), "Redo from start");
    EXPECT_EQ(t.p.cursor[0].row, 9);
    EXPECT_EQ(t.p.cursor[0].column, 1);
}

// The field blank, the typed text in the field entry's green, the redraw:
// a longer value runs over the command column, a shorter one leaves the
// older characters past the 16 blanked cells.
TEST(FieldEntry, WhatTheEntryLeavesOnTheScreen) {
    auto lines = FixtureLines();
    lines[DefinitionLine(1)] = "ABCDEFGHIJKLMNOPQRST";
    {
        EditorSession s(FileOf(lines));
        s.Keys({FunctionKey(1)}).Text("ab").Run();  // ends while the entry waits
        EXPECT_EQ(s.p.Row(3).substr(11, 20), "ab              QRST");
        EXPECT_EQ(s.p.AttrRow(3).substr(11, 20), "\x0A\x0A" + std::string(14, '\0') + std::string(4, '\x0B'));
        EXPECT_EQ(s.p.cursor[0].row, 3);
        EXPECT_EQ(s.p.cursor[0].column, 14);
        EXPECT_TRUE(s.p.cursor[0].visible);
        EXPECT_EQ(s.session.screen.console.attribute, 10);
    }
    {
        EditorSession s(FileOf(lines));
        s.Keys({FunctionKey(1)}).Text("ab").Keys({kEnterKey}).Run();
        EXPECT_EQ(s.p.Row(3).substr(11, 20), "ab              QRST");
        EXPECT_EQ(s.p.AttrRow(3).substr(11, 20), "\x0B\x0B" + std::string(14, '\0') + std::string(4, '\x0B'));
        EXPECT_FALSE(s.p.cursor[0].visible);
    }
    {
        const std::string long_value(40, 'x');
        EditorSession s(FileOf(lines));
        s.Keys({FunctionKey(1)}).Text(long_value).Keys({kEnterKey}).Run();
        EXPECT_EQ(s.p.Row(3).substr(11, 40), std::string(33, 'x') + "CMD 1xx");
        EXPECT_EQ(s.p.AttrRow(3).substr(11, 40), std::string(40, '\x0B'));
        EXPECT_EQ(s.session.file.slots.definition[1], long_value);
    }
}

// An empty answer brings back the value loaded from the file, not the value
// of an earlier entry.
TEST(FieldEntry, EmptyAnswerRestoresTheLoadedValue) {
    EditorSession s;
    s.Keys({kTabKey, FunctionKey(3), Typed('X'), kEnterKey, FunctionKey(4), Typed('Y'), kEnterKey, FunctionKey(3), kEnterKey});
    s.Keys({FunctionKey(4), Typed(' '), kEnterKey}).Run();
    EXPECT_EQ(s.session.file.slots.command[3], "CMD 3");
    EXPECT_EQ(s.session.file.slots.command[4], "CMD 4");
    EXPECT_EQ(s.p.Row(7).substr(44, 16), "CMD 3           ");
}

// A full line typed from row 21, column 45 ends on row 24: Enter at its end
// scrolls the text area, Enter with the cursor back on row 21 does not.
TEST(FieldEntry, EnterOnRow24ScrollsTheTextArea) {
    std::string full;
    for (int i = 0; i < 255; ++i) full.push_back(static_cast<char>('A' + i % 26));
    {
        EditorSession s;
        s.Keys({kTabKey, FunctionKey(10)}).Text(full).Keys({kEnterKey}).Run();
        EXPECT_EQ(s.session.file.slots.command[10], full);
        // Each row shows what the row below held: row 1 the command
        // column's header, row 20 (no slot row, so not redrawn) slot 10.
        EXPECT_EQ(s.p.Row(1).substr(0, 1), "\xBA");
        EXPECT_EQ(s.p.Row(1).substr(59, 12), "COMMAND LINE");
        EXPECT_EQ(s.p.Row(20).substr(4, 13), "F10 -  Def 10");
        EXPECT_EQ(s.p.Row(20).substr(44), full.substr(0, 36));
        // The redraw puts the command back on rows 21 to 24; the rest of
        // row 24 is the blank row the scroll brought in.
        EXPECT_EQ(s.p.Row(24), full.substr(196) + std::string(21, ' '));
        EXPECT_EQ(s.p.AttrRow(24), std::string(59, '\x0B') + std::string(21, '\x0A'));
        EXPECT_EQ(s.p.Row(25), std::string(80, ' '));
    }
    {
        EditorSession s;
        s.Keys({kTabKey, FunctionKey(10)}).Text(full).Keys({kHomeKey, kEnterKey}).Run();
        EXPECT_EQ(s.session.file.slots.command[10], full);
        EXPECT_EQ(s.p.Row(1).substr(16, 45), "[ Valdrix v1.0 Sysop Definable Menu Utility ]");
        EXPECT_EQ(s.p.Row(24).substr(0, 59), full.substr(196));
    }
    {
        // Refused at the bottom: each line end scrolls, so "Redo from start"
        // ends on row 23 with the blank row 22 between, and the retry on 24.
        EditorSession s;
        s.Keys({kTabKey, FunctionKey(10)}).Text("," + full.substr(1)).Keys({kEnterKey}).Run();
        EXPECT_EQ(s.p.Row(21).substr(0, 59), full.substr(196));
        EXPECT_EQ(s.p.Row(22), std::string(80, ' '));
        EXPECT_EQ(s.p.Row(23), "Redo from start" + std::string(65, ' '));
        EXPECT_EQ(s.p.Row(24), std::string(80, ' '));
        EXPECT_EQ(s.p.cursor[0].row, 24);
        EXPECT_EQ(s.p.cursor[0].column, 1);
    }
}

// Ctrl-C in a field entry ends the run without saving.
TEST(FieldEntry, BreakEndsWithoutSaving) {
    EditorSession s;
    s.Keys({FunctionKey(2)}).Text("abc").Keys({kCtrlCKey}).p.Later().Char('x');
    s.Run();
    EXPECT_EQ(s.Bytes(), s.original);
    EXPECT_TRUE(s.p.console_restored);
    EXPECT_NE(s.p.Row(5).find("*Break*"), std::string::npos);
}

}  // namespace
}  // namespace vx
