// The screen writer's bytes themselves: what an update sends and what it
// leaves out. (Whether the bytes show page 0 is checked in a terminal
// emulator, tests/emulator.)
#include "terminal/screen_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/terminal_platform.h"
#include "support/terminals.h"

namespace vx {
namespace {

using test::LoadEntry;

void Put(VideoMemory& v, int row, int column, const std::string& text, std::uint8_t attribute) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        v.PutCell(VideoMemory::CellOffset(0, row, column + static_cast<int>(i)), static_cast<std::uint8_t>(text[i]), attribute);
    }
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); !part.empty() && at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A writer on a terminal type with its first screen sent.
struct Writing {
    Terminfo terminal;
    ScreenWriter writer;
    VideoMemory video = VideoMemory::Blank();
    HardwareCursor cursor;

    explicit Writing(const char* name, const Charset& charset = test::Utf8Charset()) {
        EXPECT_TRUE(LoadEntry(terminal, name));
        writer.Start(terminal, charset, false);
    }
    std::string Update() {
        writer.WriteUpdate(video, cursor);
        return writer.TakeBytes();
    }
};

TEST(ScreenWriter, AnUpdateSendsOnlyWhatChanged) {
    Writing w("xterm-256color");
    Put(w.video, 3, 5, "F1  -  Def 1", 15);
    const std::string first = w.Update();
    // The set-up and the first page: keypad mode, the cursor hidden, the
    // screen cleared in its colours.
    EXPECT_EQ(first.rfind(w.terminal.smkx + w.terminal.civis, 0), 0u);
    EXPECT_EQ(Count(first, w.terminal.clear), 1u);
    EXPECT_NE(first.find("F1  -  Def 1"), std::string::npos);
    // Nothing changed: nothing sent.
    EXPECT_EQ(w.Update(), "");
    // One cell: its motion (back five from where the text ended) and the
    // cell, in the rendition kept from before.
    Put(w.video, 3, 12, "X", 15);
    EXPECT_EQ(w.Update(), "\x1b[5DX");
    // The set-up goes once; after the terminal is forgotten, again.
    w.writer.Forget();
    const std::string again = w.Update();
    EXPECT_EQ(again.rfind(w.terminal.smkx + w.terminal.civis, 0), 0u);
    EXPECT_EQ(Count(again, w.terminal.clear), 1u);
}

TEST(ScreenWriter, ATypedCharacterCostsOneByte) {
    for (const char* name : {"xterm-256color", "tmux-256color", "linux", "vt220"}) {
        SCOPED_TRACE(name);
        Writing w(name);
        w.cursor = {7, 12, true, CursorShape::Normal};
        Put(w.video, 7, 12, std::string(16, ' '), 0);
        w.Update();
        std::size_t bytes = 0;
        for (int i = 0; i < 20; ++i) {
            Put(w.video, 7, 12 + i, std::string(1, static_cast<char>('a' + i)), 10);
            ++w.cursor.column;
            const std::string sent = w.Update();
            if (i > 0) {
                EXPECT_EQ(sent, std::string(1, static_cast<char>('a' + i)));
            }
            bytes += sent.size();
        }
        EXPECT_LE(bytes, 30u);
    }
}

// The cheapest way to the next change: writing the few unchanged cells
// between, a relative motion, CR LF to the next row, or an absolute move.
TEST(ScreenWriter, CursorMotionsByCost) {
    struct Case {
        int row, column;
        const char* expected;
    };
    const Case cases[] = {
        {5, 8, "fgX"},             // two unchanged cells written again
        {5, 15, "\x1b[9CX"},       // further on: a relative motion
        {5, 3, "\b\b\bX"},        // back, a step at a time
        {5, 1, "\rX"},             // to the row's start
        {5, 2, "\raX"},            // back to the row's start and on
        {6, 1, "\r\nX"},           // the start of the next row
        {20, 40, "\x1b[20;40HX"},  // far away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Writing w("xterm-256color");
        Put(w.video, 5, 1, "abcdefghij", 11);
        w.Update();
        Put(w.video, 5, 5, "E", 11);
        EXPECT_EQ(w.Update(), "\x1b[6DE");  // the cursor now stands at row 5, column 6
        Put(w.video, c.row, c.column, "X", 11);
        EXPECT_EQ(w.Update(), c.expected);
    }
}

TEST(ScreenWriter, RenditionsJoinAndAreResetOnlyToTurnSomethingOff) {
    Writing w("xterm");  // eight colours: bright ones as bold
    Put(w.video, 1, 1, "A", 14);
    Put(w.video, 1, 2, "B", 6);
    const std::string sent = w.Update();
    // Yellow is bold brown, in one sequence; brown then needs bold off.
    EXPECT_NE(sent.find("\x1b[1;33mA"), std::string::npos) << testing::PrintToString(sent);
    EXPECT_NE(sent.find("\x1b(B\x1b[0;33;40mB"), std::string::npos) << testing::PrintToString(sent);
    Put(w.video, 1, 3, "C", 6);
    EXPECT_EQ(w.Update(), "C");
}

TEST(ScreenWriter, TheNoticeWhileTooSmallThenEverythingAgain) {
    Writing w("xterm-256color");
    Put(w.video, 1, 1, "title", 78);
    w.cursor.visible = true;
    w.Update();
    w.writer.SetTerminalSize(20, 70);
    const std::string notice = w.Update();
    EXPECT_NE(notice.find("Valdrix needs a terminal of at least 80 x 24; this one is 70 x 20.\x1b[2;1H"
                          "Make it larger, or press Ctrl-C to leave without saving."),
              std::string::npos)
        << testing::PrintToString(notice);
    EXPECT_NE(notice.find(w.terminal.civis), std::string::npos);
    // The way out on the second row, where the terminal has one.
    w.writer.SetTerminalSize(1, 70);
    EXPECT_EQ(w.Update().find("Ctrl-C"), std::string::npos);
    w.writer.SetTerminalSize(2, 56);
    EXPECT_NE(w.Update().find("\x1b[2;1HMake it larger, or press Ctrl-C to leave without saving."), std::string::npos);
    w.writer.SetTerminalSize(20, 70);
    w.Update();
    Put(w.video, 2, 1, "hidden", 15);
    EXPECT_EQ(w.Update(), "") << "nothing drawn while the notice shows";
    w.writer.SetTerminalSize(30, 100);
    const std::string back = w.Update();
    EXPECT_EQ(Count(back, w.terminal.clear), 1u);
    EXPECT_NE(back.find("title"), std::string::npos);
    EXPECT_NE(back.find("hidden"), std::string::npos);

    EXPECT_EQ(SizeNotice(20, 70), "Valdrix needs a terminal of at least 80 x 24; this one is 70 x 20.");
    EXPECT_EQ(SizeNotice(20, 66), "Valdrix needs a terminal of at least 80 x 24; this one is 66 x 20.");
    EXPECT_EQ(SizeNotice(20, 65), "Valdrix needs 80 x 24");
    EXPECT_EQ(SizeNotice(24, 30), "Valdrix needs 80 x 24");
    EXPECT_EQ(SizeNotice(24, 7), "Valdrix");
    EXPECT_EQ(SizeNotice(30000, 30000).size(), 72u);
}

// In an 8-bit locale no glyph goes out as a byte of 0x80 to 0x9F, which
// terminals read as controls (0x9B is CSI): such glyphs take the
// line-drawing set or their closest ASCII character.
TEST(ScreenWriter, NoGlyphIsSentAsAC1Byte) {
    for (const char* charset : {"KOI8-R", "ISO-8859-1", "CP1251", "CP437"}) {
        SCOPED_TRACE(charset);
        Writing w("xterm-256color", test::EightBitCharset(charset));
        for (int code = 0; code < 256; ++code) {
            w.video.PutCell(VideoMemory::CellOffset(0, 1 + code / 80, 1 + code % 80), static_cast<std::uint8_t>(code), 15);
        }
        Put(w.video, 10, 1, "\xf5" "2J", 14);  // a field holding "⌡2J": KOI8-R has ⌡ at 0x9B
        const std::string sent = w.Update();
        for (const char c : sent) {
            const auto b = static_cast<unsigned char>(c);
            ASSERT_FALSE(b >= 0x80 && b <= 0x9F) << "byte " << int(b);
        }
        EXPECT_NE(sent.find("2J"), std::string::npos);
    }
    // Where the 8-bit set has a glyph outside that range, it is used.
    const GlyphTable latin1 = ChooseGlyphs(test::EightBitCharset("ISO-8859-1"), "", false);
    EXPECT_EQ(latin1.glyphs[130].View(), "\xe9");  // é
    EXPECT_EQ(latin1.glyphs[205].View(), "-");     // ═, without a line-drawing set
}

TEST(ScreenWriter, GlyphsByLocaleAndLineDrawingSet) {
    const GlyphTable utf8 = ChooseGlyphs(test::Utf8Charset(), "", true);
    EXPECT_EQ(utf8.glyphs[201].View(), "╔");
    EXPECT_FALSE(utf8.uses_line_drawing);
    const GlyphTable boxes = ChooseGlyphs(test::AsciiCharset(), "llqqkkxxjjmm", true);
    EXPECT_EQ(boxes.glyphs[201].View(), "l");
    EXPECT_TRUE(boxes.glyphs[201].line_drawing);
    EXPECT_TRUE(boxes.uses_line_drawing);
    EXPECT_EQ(boxes.glyphs[206].View(), "+") << "no cross in this set";
    EXPECT_FALSE(boxes.glyphs[206].line_drawing);
    // A set whose bytes are controls is not used for them.
    const GlyphTable controls = ChooseGlyphs(test::AsciiCharset(), "l\x18q\x9b", true);
    EXPECT_EQ(controls.glyphs[201].View(), "+");
    EXPECT_EQ(controls.glyphs[205].View(), "-");
    // Cells that show alike compare alike; every blank is the space.
    EXPECT_EQ(boxes.same_as[0], 32);
    EXPECT_EQ(boxes.same_as[255], 32);
    EXPECT_EQ(boxes.same_as[187], boxes.same_as[191]) << "╗ and ┐ both show as the corner";
}

TEST(ScreenWriter, TheWayOutResetsAfterTheLastCellAndScrollsOnlyPastRow25) {
    Writing w("xterm-256color");
    const Terminfo& t = w.terminal;
    w.cursor = {7, 12, true, CursorShape::Block};
    Put(w.video, 1, 1, "frame", 14);
    w.Update();
    // The shell's row and every row below it erased in the default
    // rendition; a shell's column past 1 is reached after the erase.
    const std::string out = w.writer.LeaveBytes({7, 1});
    const std::string reset = std::string("\x1b(B\x1b[0;39;49m") + t.rmkx + t.cnorm + "\x1b[2 q";
    EXPECT_EQ(out, reset + "\x1b[7;1H" + t.ed);
    EXPECT_EQ(w.writer.LeaveBytes({26, 1}), reset + "\x1b[25;1H\n" + t.ed);
    EXPECT_EQ(w.writer.LeaveBytes({9, 12}), reset + "\x1b[9;1H" + t.ed + "\x1b[9;12H");
    // A run that never set a cursor style leaves the terminal's alone.
    Writing plain("xterm-256color");
    plain.Update();
    EXPECT_EQ(plain.writer.LeaveBytes({1, 1}).find(" q"), std::string::npos);
}

// The way out is one: what a crash would send for the screen shown is what
// the end of the run (or a stop) sends, and the shell goes on below the
// last screen, or below the size notice while that shows.
TEST(ScreenWriter, TheWayOutIsTheSameForAnEndAStopAndACrash) {
    for (const bool too_small : {false, true}) {
        SCOPED_TRACE(too_small ? "too small" : "full size");
        Writing w("xterm-256color");
        Put(w.video, 1, 1, "frame", 14);
        Put(w.video, 5, 1, "last", 15);
        w.cursor = {3, 9, true, CursorShape::Normal};
        if (too_small) w.writer.SetTerminalSize(20, 70);
        w.Update();
        const std::string crash = w.writer.LeaveBytes(w.video, w.cursor);
        EXPECT_EQ(crash, w.writer.LeaveBytes(too_small ? ScreenPosition{kSizeNoticeLines + 1, 1} : ScreenPosition{6, 1}));
        w.writer.WriteLeave(w.video, w.cursor);
        EXPECT_EQ(w.writer.TakeBytes(), crash);
        // Then nothing of the terminal is known: the next update sets it up
        // and draws it again.
        const std::string again = w.Update();
        EXPECT_EQ(again.rfind(w.terminal.smkx, 0), 0u) << testing::PrintToString(again);
    }
}

// The cursor's style back as the user had it, per terminal type: the
// entry's Se where it has one, DECSCUSR 0 where it has Ss without Se,
// nothing where it has no Ss (the run never changed the style) or where
// the run never showed the cursor.
TEST(ScreenWriter, TheCursorStyleComesBackByTheEntrysOwnReset) {
    const test::CompiledEntries entries(
        "vx-style-no-reset|a terminal with a cursor style and no reset of it,\n"
        "\tSs=\\E[%p1%d q, Se@, use=xterm-256color,\n");
    ASSERT_TRUE(entries.compiled());
    struct Case {
        const char* name;
        const char* reset;  // nullptr: nothing about the style at all
    };
    for (const Case& c : {Case{"xterm-256color", "\x1b[2 q"}, Case{"xterm", "\x1b[2 q"}, Case{"tmux-256color", "\x1b[2 q"},
                          Case{"screen.xterm-256color", "\x1b[2 q"}, Case{"vx-style-no-reset", "\x1b[0 q"},
                          Case{"screen", nullptr}, Case{"linux", nullptr}, Case{"vt220", nullptr}}) {
        SCOPED_TRACE(c.name);
        Writing shown(c.name);
        shown.cursor = {3, 4, true, CursorShape::Normal};
        const std::string update = shown.Update();
        const std::string leave = shown.writer.LeaveBytes({7, 1});
        if (c.reset == nullptr) {
            EXPECT_EQ(leave.find(" q"), std::string::npos) << testing::PrintToString(leave);
            EXPECT_EQ(update.find(" q"), std::string::npos) << testing::PrintToString(update);
        } else {
            EXPECT_NE(update.find("\x1b[3 q"), std::string::npos) << "a blinking underline, as the PC's";
            EXPECT_NE(leave.find(c.reset), std::string::npos) << testing::PrintToString(leave);
            EXPECT_EQ(leave.find(std::string(c.reset) == "\x1b[2 q" ? "\x1b[0 q" : "\x1b[2 q"), std::string::npos);
        }
        // A run that never showed the cursor never set its style.
        Writing hidden(c.name);
        hidden.Update();
        EXPECT_EQ(hidden.writer.LeaveBytes({7, 1}).find(" q"), std::string::npos);
    }
}

TEST(TerminalMessages, AnUnknownTypeIsShownWithItsControlBytesVisible) {
    EXPECT_EQ(UnknownTerminalMessage("xtrem"), "the terminal type \"xtrem\" is not known here (no terminfo entry; set TERM)");
    EXPECT_EQ(UnknownTerminalMessage("\x1b]2;pwned\x07\x9b" "2J\"\\"),
              "the terminal type \"\\x1b]2;pwned\\x07\\x9b2J\\\"\\\\\" is not known here (no terminfo entry; set TERM)");
    EXPECT_EQ(UnknownTerminalMessage(std::string(1000, 'x')),
              "the terminal type \"" + std::string(64, 'x') + "...\" is not known here (no terminfo entry; set TERM)");
}

}  // namespace
}  // namespace vx
