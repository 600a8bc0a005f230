// The screen writer's bytes replayed through libvterm: after every update
// the emulator's screen shows page 0, cell for cell (glyph, colours, bold,
// blink, reverse) with the cursor where page 0 has it, for each terminal
// type; and the bytes that end the run leave the last screen standing.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "emulator/emulated_terminal.h"
#include "emulator/expected_screen.h"
#include "pc/cp437.h"
#include "terminal/screen_writer.h"
#include "terminal/shell_position.h"
#include "screen/key_text.h"
#include "support/session.h"
#include "support/terminals.h"

namespace vx::test {
namespace {

struct TerminalType {
    const char* name;
    ColourDepth depth;
};

const TerminalType kTerminalTypes[] = {
    {"xterm-256color", ColourDepth::Sixteen}, {"xterm", ColourDepth::Eight},
    {"screen", ColourDepth::Eight},           {"tmux-256color", ColourDepth::Sixteen},
    {"linux", ColourDepth::Eight},            {"rxvt-unicode", ColourDepth::Sixteen},
    {"vt220", ColourDepth::Monochrome},
};

// Erases (EL, ED, ECH) sent while the background is coloured.
int ColouredErases(const std::string& bytes) {
    bool coloured = false;
    int erases = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
        std::size_t j = i + 2;
        while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';' || bytes[j] == '?')) ++j;
        if (j >= bytes.size()) break;
        const std::string parameters = bytes.substr(i + 2, j - i - 2);
        const char final = bytes[j];
        if (final == 'm') {
            std::stringstream in(parameters);
            std::string p;
            if (parameters.empty()) coloured = false;
            while (std::getline(in, p, ';')) {
                const int v = p.empty() ? 0 : std::stoi(p);
                if (v == 0 || v == 49) coloured = false;
                if ((v >= 40 && v <= 48) || (v >= 100 && v <= 107)) coloured = true;
            }
        } else if ((final == 'K' || final == 'J' || final == 'X') && coloured) {
            ++erases;
        }
        i = j;
    }
    return erases;
}

// The scripted machine with the writer and the emulator behind it: the
// screen goes out whenever the program asks for a key and none waits, and
// is checked each time; the end of the run sends the way out.
class EmulatedPlatform : public ScriptedPlatform {
public:
    EmulatedPlatform(const Terminfo& terminal, const Charset& charset, ColourDepth depth, int rows = kScreenRows,
                     int columns = kScreenColumns)
        : term(rows, columns, charset.utf8), expected(terminal, depth, charset.utf8) {
        writer.Start(terminal, charset, false);
        writer.SetTerminalSize(rows, columns);
    }

    KeyEvent TakeKey() override {
        if (!ScriptedPlatform::KeyPending()) Show();
        return ScriptedPlatform::TakeKey();
    }
    void WaitForInput() override {
        if (!ScriptedPlatform::KeyPending()) Show();
        ScriptedPlatform::WaitForInput();
    }
    void RestoreConsole() override {
        if (!left) {
            Show();
            last = video;
            shell = ShellPosition(video, cursor[0], writer.ShownRows());
            writer.WriteLeave(video, cursor[0]);
            leave_bytes = writer.TakeBytes();
            term.Feed(leave_bytes);
            left = true;
        }
        ScriptedPlatform::RestoreConsole();
    }

    void Show() {
        writer.WriteUpdate(video, cursor[0]);
        last_update = writer.TakeBytes();
        term.Feed(last_update);
        ++updates;
        const std::string d = Differences(term, video, cursor[0], expected);
        if (!d.empty() && first_difference.empty()) {
            first_difference = "after update " + std::to_string(updates) + ": " + d + " bytes: " + testing::PrintToString(last_update);
        }
    }

    ScreenWriter writer;
    EmulatedTerminal term;
    Expectation expected;
    int updates = 0;
    std::string first_difference;
    bool left = false;
    VideoMemory last;
    ScreenPosition shell{0, 0};
    std::string leave_bytes;
    std::string last_update;
};

// Where the terminal differs from what the way out is to leave: the rows
// above the shell's line show the last screen (scrolled up by the lines
// the way out scrolled), and from the shell's line (where the cursor
// stands) to the end of the terminal every cell is blank in the
// terminal's own colours. Empty when it leaves that.
std::string LeftByTheWayOut(const EmulatedPlatform& p) {
    std::ostringstream s;
    const int shift = static_cast<int>(p.term.scrolled().size());
    const int shell_row = p.term.CursorRow();
    int shown = 0;
    for (int row = 0; row < p.term.rows() && shown < 4; ++row) {
        for (int column = 0; column < p.term.columns() && shown < 4; ++column) {
            const EmulatedTerminal::Cell got = p.term.At(row, column);
            const int screen_row = row + 1 + shift;
            if (row >= shell_row) {
                if (got == EmulatedTerminal::Cell{}) continue;
                s << "below the shell's line at " << row + 1 << "," << column + 1 << ": " << Describe(got) << "; ";
                ++shown;
            } else if (column < kScreenColumns && screen_row <= kScreenRows) {
                const auto want = p.expected.Of(p.last.Char(screen_row, column + 1), p.last.Attr(screen_row, column + 1));
                if (SeenAlike(got, want)) continue;
                s << "the last screen at " << screen_row << "," << column + 1 << ": " << Describe(got) << ", wanted "
                  << Describe(want) << "; ";
                ++shown;
            }
        }
    }
    if (!p.term.PenIsPlain()) s << "the pen not plain; ";
    if (!p.term.cursor_visible()) s << "the cursor hidden; ";
    return s.str();
}

// A session through every screen: the pages, both columns, the help
// screen, a field typed with the function-key line switched on, the
// closing routine; each key comes after the screen has gone out.
void RunEveryScreen(EmulatedPlatform& p, const std::string& file) {
    p.Key(kPageDownKey.Event()).Later().Key(kTabKey.Event()).Later().Key(kF3Key.Event()).Later().Text("Zq").Later();
    p.Key(kPageUpKey.Event()).Later().Key(kShiftF1Key.Event()).Later().Char('x').Later().Key(kF3Key.Event()).Later();
    p.Text("new text").Later().Char(20).Later();
    p.Char(13).Later().Char(27).Later().Text("Title").Later().Char(13);
    RunValdrix(p, " " + file);
}

class ScreenWriterInEmulator : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(dir / "menu.def", DefinitionFileOf("Menu", "Message Area ", "DOOR.BAT "));
    }
    ScratchDir dir;
};

TEST_F(ScreenWriterInEmulator, EveryScreenOfASessionOnEveryTerminalType) {
    for (const TerminalType& type : kTerminalTypes) {
        for (const bool utf8 : {true, false}) {
            SCOPED_TRACE(std::string(type.name) + (utf8 ? " UTF-8" : " C locale"));
            Terminfo terminal;
            ASSERT_TRUE(LoadEntry(terminal, type.name));
            WriteBytes(dir / "menu.def", DefinitionFileOf("Menu", "Message Area ", "DOOR.BAT "));
            EmulatedPlatform p(terminal, utf8 ? Utf8Charset() : AsciiCharset(), type.depth);
            RunEveryScreen(p, dir / "menu.def");
            EXPECT_EQ(p.writer.Depth(), type.depth);
            EXPECT_GE(p.updates, 14);
            EXPECT_EQ(p.first_difference, "");
            EXPECT_TRUE(p.left);
            EXPECT_FALSE(p.term.ever_alternate());
            // The padding of vt220's line-drawing switch is honoured, never
            // shown.
            EXPECT_EQ(p.term.fed().find("$<"), std::string::npos);
        }
    }
}

// On a terminal of 24 rows every screen shows its rows 1 to 24 as on 25:
// the pages, the help screen, a command line of 255 characters that
// scrolls the field's text, the function-key line switched on (not seen
// there), the closing routine and the way out.
TEST_F(ScreenWriterInEmulator, EveryScreenOnATerminalOf24Rows) {
    for (const TerminalType& type : kTerminalTypes) {
        SCOPED_TRACE(type.name);
        Terminfo terminal;
        ASSERT_TRUE(LoadEntry(terminal, type.name));
        WriteBytes(dir / "menu.def", DefinitionFileOf("Menu", "Message Area ", "DOOR.BAT "));
        EmulatedPlatform p(terminal, Utf8Charset(), type.depth, 24, 80);
        p.Key(kPageDownKey.Event()).Later().Key(kPageUpKey.Event()).Later().Key(kShiftF1Key.Event()).Later();
        p.Char('x').Later().Key(kTabKey.Event()).Later().Key(kF3Key.Event()).Later();
        for (int i = 0; i < 255; ++i) p.Char(static_cast<std::uint8_t>('a' + i % 26));
        p.Later().Char(20).Later().Key(kLeftKey.Event()).Later().Key(kHomeKey.Event()).Later();
        p.Char(13).Later().Char(27).Later().Text("Title").Later().Char(13);
        RunValdrix(p, " " + (dir / "menu.def"));
        EXPECT_GE(p.updates, 10);
        EXPECT_EQ(p.first_difference, "");
        ASSERT_TRUE(p.left);
        // The way out: the closing routine stays whole, nothing scrolled,
        // the shell below its text.
        EXPECT_TRUE(p.term.scrolled().empty());
        EXPECT_EQ(p.shell.row, 7);
        EXPECT_EQ(p.term.CursorRow(), 6);
        EXPECT_EQ(LeftByTheWayOut(p), "");
        const std::string saved = ReadBytes(dir / "menu.def");
        EXPECT_NE(saved.find(std::string("abcdefghijklmnopqrstuvwxyzabcdefghij")), std::string::npos) << testing::PrintToString(saved);
    }
}

// Random runs of random cells, blanks in every colour, whole pages, the
// cursor anywhere, shown or not, in either shape.
void RandomUpdates(EmulatedPlatform& p, std::uint32_t seed, int count) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::uint8_t program_attributes[] = {0, 7, 10, 11, 12, 14, 15, 78};
    auto attribute = [&] {
        return pick(3) == 0 ? static_cast<std::uint8_t>(pick(256)) : program_attributes[pick(8)];
    };
    for (int i = 0; i < count; ++i) {
        switch (pick(6)) {
        case 0: {  // a run of any cells
            int at = pick(kScreenRows * kScreenColumns);
            for (int n = 1 + pick(120); n > 0 && at < kScreenRows * kScreenColumns; --n, ++at) {
                p.video.PutCell(at * 2, static_cast<std::uint8_t>(pick(256)), attribute());
            }
            break;
        }
        case 1: {  // a block of blanks
            const std::uint8_t a = attribute();
            const int top = pick(kScreenRows), left = pick(kScreenColumns);
            const int bottom = std::min(kScreenRows, top + 1 + pick(8)), right = std::min(kScreenColumns, left + 1 + pick(80));
            for (int r = top; r < bottom; ++r) {
                for (int c = left; c < right; ++c) p.video.PutCell(VideoMemory::CellOffset(0, r + 1, c + 1), ' ', a);
            }
            break;
        }
        case 2: {  // text in one attribute, as placed texts are
            const std::uint8_t a = attribute();
            int at = pick(kScreenRows * kScreenColumns);
            for (int n = 1 + pick(30); n > 0 && at < kScreenRows * kScreenColumns; --n, ++at) {
                p.video.PutCell(at * 2, static_cast<std::uint8_t>(pick(3) == 0 ? ' ' : 'a' + pick(26)), a);
            }
            break;
        }
        case 3:  // a typed character
            p.video.PutCell(VideoMemory::CellOffset(0, p.cursor[0].row, p.cursor[0].column), static_cast<std::uint8_t>('a' + pick(26)), 10);
            if (p.cursor[0].column < kScreenColumns) ++p.cursor[0].column;
            break;
        case 4:  // the bottom row, its last cell included
            for (int c = 1 + pick(kScreenColumns); c <= kScreenColumns; ++c) {
                p.video.PutCell(VideoMemory::CellOffset(0, kScreenRows, c), static_cast<std::uint8_t>(pick(256)), attribute());
            }
            break;
        default:
            break;
        }
        if (pick(3) == 0) {
            p.cursor[0].row = 1 + pick(kScreenRows);
            p.cursor[0].column = 1 + pick(kScreenColumns);
            p.cursor[0].visible = pick(2) == 0;
            p.cursor[0].shape = pick(2) == 0 ? CursorShape::Normal : CursorShape::Block;
        }
        p.Show();
        if (!p.first_difference.empty()) return;
    }
}

TEST_F(ScreenWriterInEmulator, ASeededRandomSequenceOfUpdatesOnEveryTerminalType) {
    for (const TerminalType& type : kTerminalTypes) {
        for (const bool utf8 : {true, false}) {
            SCOPED_TRACE(std::string(type.name) + (utf8 ? " UTF-8" : " C locale"));
            Terminfo terminal;
            ASSERT_TRUE(LoadEntry(terminal, type.name));
            EmulatedPlatform p(terminal, utf8 ? Utf8Charset() : AsciiCharset(), type.depth);
            RandomUpdates(p, 20260101, 400);
            EXPECT_EQ(p.first_difference, "");
            if (!terminal.bce) {
                EXPECT_EQ(ColouredErases(p.term.fed()), 0) << "an erase in colour without bce";
            }
        }
    }
}

TEST_F(ScreenWriterInEmulator, ALargerTerminalShowsTheScreenAtItsTopLeftAndNothingBeyond) {
    for (const char* name : {"xterm-256color", "tmux-256color"}) {
        SCOPED_TRACE(name);
        Terminfo terminal;
        ASSERT_TRUE(LoadEntry(terminal, name));
        EmulatedPlatform p(terminal, Utf8Charset(), ColourDepth::Sixteen, 30, 100);
        RandomUpdates(p, 77, 200);
        EXPECT_EQ(p.first_difference, "");
    }
}

TEST_F(ScreenWriterInEmulator, RandomUpdatesOnATerminalOf24Rows) {
    for (const TerminalType& type : kTerminalTypes) {
        SCOPED_TRACE(type.name);
        Terminfo terminal;
        ASSERT_TRUE(LoadEntry(terminal, type.name));
        EmulatedPlatform p(terminal, Utf8Charset(), type.depth, 24, 80);
        RandomUpdates(p, 2424, 300);
        EXPECT_EQ(p.first_difference, "");
        EXPECT_TRUE(p.term.scrolled().empty());
    }
}

// A run of blanks erased up to column 80 on a terminal wider than 80
// columns ends there: the first cell of the next row is still to be sent.
TEST_F(ScreenWriterInEmulator, AnEraseToColumn80OnAWiderTerminalLeavesTheNextRow) {
    for (const char* name : {"xterm-256color", "tmux-256color", "linux"}) {
        SCOPED_TRACE(name);
        Terminfo terminal;
        ASSERT_TRUE(LoadEntry(terminal, name));
        EmulatedPlatform p(terminal, Utf8Charset(), name == std::string("linux") ? ColourDepth::Eight : ColourDepth::Sixteen, 30, 100);
        for (int row = 1; row <= 3; ++row) {
            for (int column = 1; column <= kScreenColumns; ++column) p.video.PutCell(VideoMemory::CellOffset(0, row, column), 'X', 7);
        }
        p.Show();
        // Row 1 blank from column 41 to 80, and the first cell of row 2
        // blank in the same look.
        for (int column = 41; column <= kScreenColumns; ++column) p.video.PutCell(VideoMemory::CellOffset(0, 1, column), ' ', 7);
        p.video.PutCell(VideoMemory::CellOffset(0, 2, 1), ' ', 7);
        p.Show();
        EXPECT_EQ(p.first_difference, "");
        EXPECT_EQ(p.term.At(1, 0).ch, U' ');
    }
}

// Coloured blanks up to column 80 on a terminal wider than 80 columns
// (those with back-colour erase erase in the pen's background): the
// colour stops at column 80, the cells beyond keep the look the terminal
// was cleared in.
TEST_F(ScreenWriterInEmulator, ColouredBlanksToColumn80OnAWiderTerminalStopThere) {
    int with_bce = 0;
    for (const TerminalType& type : kTerminalTypes) {
        if (type.depth == ColourDepth::Monochrome) continue;
        SCOPED_TRACE(type.name);
        Terminfo terminal;
        ASSERT_TRUE(LoadEntry(terminal, type.name));
        with_bce += terminal.bce ? 1 : 0;
        EmulatedPlatform p(terminal, Utf8Charset(), type.depth, 30, 100);
        for (int row = 1; row <= 3; ++row) {
            for (int column = 1; column <= kScreenColumns; ++column) p.video.PutCell(VideoMemory::CellOffset(0, row, column), 'X', 7);
        }
        p.Show();
        const EmulatedTerminal::Cell cleared = p.term.At(29, 99);
        // Row 1 blank in white on blue from column 41, row 2 in red from
        // column 2: runs that end at column 80.
        for (int column = 41; column <= kScreenColumns; ++column) p.video.PutCell(VideoMemory::CellOffset(0, 1, column), ' ', 0x1F);
        for (int column = 2; column <= kScreenColumns; ++column) p.video.PutCell(VideoMemory::CellOffset(0, 2, column), ' ', 0x40);
        p.Show();
        EXPECT_EQ(p.first_difference, "");
        EXPECT_EQ(p.term.At(0, 79).background, 4);
        EXPECT_EQ(p.term.At(1, 79).background, 1);
        for (int row = 0; row < 3; ++row) {
            for (int column = kScreenColumns; column < 100; ++column) {
                ASSERT_EQ(p.term.At(row, column), cleared) << "row " << row + 1 << " column " << column + 1;
            }
        }
    }
    EXPECT_GE(with_bce, 3);
}

// The way out when row 24 holds text and row 25 is blank: on 25 rows the
// shell's line is row 25 and nothing scrolls; on 24 rows the screen
// scrolls by exactly that one line.
TEST_F(ScreenWriterInEmulator, TheWayOutAfterTextOnRow24) {
    for (const int rows : {25, 24}) {
        for (const TerminalType& type : kTerminalTypes) {
            SCOPED_TRACE(std::string(type.name) + " on " + std::to_string(rows) + " rows");
            Terminfo terminal;
            ASSERT_TRUE(LoadEntry(terminal, type.name));
            EmulatedPlatform p(terminal, Utf8Charset(), type.depth, rows, 80);
            for (int row = 1; row <= 24; ++row) p.video.PutCell(VideoMemory::CellOffset(0, row, 1), static_cast<std::uint8_t>('A' + row), 7);
            p.cursor[0].row = 3;
            p.Show();
            ASSERT_EQ(p.first_difference, "");
            p.writer.WriteLeave(p.video, p.cursor[0]);
            p.term.Feed(p.writer.TakeBytes());
            ASSERT_EQ(p.term.scrolled().size(), rows == 25 ? 0u : 1u);
            const int shift = rows == 25 ? 0 : 1;
            for (int row = 1 + shift; row <= 24; ++row) {
                EXPECT_EQ(p.term.At(row - 1 - shift, 0).ch, static_cast<char32_t>('A' + row)) << "row " << row;
            }
            EXPECT_EQ(p.term.CursorRow(), rows - 1);
            EXPECT_EQ(p.term.CursorColumn(), 0);
        }
    }
}

// The way out, after the closing routine (the shell goes on below the
// frame) and after a run that left the function-key line on row 25 (the
// screen scrolls by exactly that one line; on a taller terminal it does
// not scroll at all).
TEST_F(ScreenWriterInEmulator, TheLastScreenStaysAndTheShellGoesOnBelowIt) {
    struct Case {
        const char* name;
        bool key_line;
        int rows;
    };
    for (const Case& c : {Case{"closing routine", false, 25}, Case{"row 25 in use", true, 25}, Case{"row 25 in use, 26 rows", true, 26}}) {
        for (const TerminalType& type : kTerminalTypes) {
            SCOPED_TRACE(std::string(c.name) + " on " + type.name);
            Terminfo terminal;
            ASSERT_TRUE(LoadEntry(terminal, type.name));
            WriteBytes(dir / "menu.def", DefinitionFileOf("Menu"));
            EmulatedPlatform p(terminal, Utf8Charset(), type.depth, c.rows);
            constexpr std::uint8_t kF1 = 59;
            p.Extended(kF1).Later().Text("typed");
            if (c.key_line) p.Char(20);
            p.Later().Char(13).Later().Char(27).Later().Text("Title").Later().Char(13);
            RunValdrix(p, " " + (dir / "menu.def"));
            ASSERT_TRUE(p.left);
            ASSERT_EQ(p.first_difference, "");

            const bool scrolls = c.key_line && c.rows == kScreenRows;
            EXPECT_EQ(p.shell.row, c.key_line ? 26 : 7);
            ASSERT_EQ(p.term.scrolled().size(), scrolls ? 1u : 0u);
            EXPECT_EQ(LeftByTheWayOut(p), "");
            if (scrolls) {
                EXPECT_EQ(p.term.scrolled()[0][0], Cp437Glyph(p.last.Char(1, 1)));
                EXPECT_EQ(p.term.At(kScreenRows - 1, 0), EmulatedTerminal::Cell{}) << "the shell's line, in its own colours";
            }
            EXPECT_EQ(p.term.CursorRow(), scrolls ? kScreenRows - 1 : p.shell.row - 1);
            EXPECT_EQ(p.term.CursorColumn(), 0);
            EXPECT_TRUE(p.term.cursor_visible());
            EXPECT_TRUE(p.term.PenIsPlain());
            EXPECT_FALSE(p.term.ever_alternate());
            // The cursor's own style again where the run set one: the
            // entry's reset (xterm's, a steady block), never DECSCUSR 0,
            // which xterm takes as a blinking block.
            EXPECT_EQ(p.leave_bytes.find("\x1b[2 q") != std::string::npos, !terminal.Ss.empty());
            EXPECT_EQ(p.leave_bytes.find("\x1b[0 q"), std::string::npos);
            if (!terminal.Ss.empty()) {
                EXPECT_EQ(p.term.cursor_shape(), VTERM_PROP_CURSORSHAPE_BLOCK);
                EXPECT_FALSE(p.term.cursor_blinking());
            }
            EXPECT_NE(p.leave_bytes.find(terminal.rmkx), std::string::npos);
        }
    }
}

// Every ending of a run leaves the last screen above the shell's line and
// the terminal's own colours from that line down, the whole width of the
// terminal: a save, a break, a fatal report, the command line error
// screen, a hangup and a termination; at 80 x 25, at 80 x 24 and on a
// terminal taller and wider than the screen; on every terminal type.
TEST_F(ScreenWriterInEmulator, AfterEveryEndingTheShellStartsOnItsOwnColours) {
    constexpr std::uint8_t kF1 = 59;
    struct Ending {
        const char* name;
        std::function<void(EmulatedPlatform&)> script;
        std::string tail;  // the command tail
    };
    const std::string file = " " + (dir / "menu.def");
    const Ending endings[] = {
        {"saved", [](EmulatedPlatform& p) { p.Extended(kF1).Later().Text("typed").Later().Char(13).Later().Char(27).Later().Text("Title").Later().Char(13); }, file},
        {"break", [](EmulatedPlatform& p) { p.Extended(kF1).Later().Text("typed").Later().Char(3).Later().Char('k'); }, file},
        {"fatal report", [](EmulatedPlatform& p) { p.Later().Char('k'); }, " " + (dir / "missing.def")},
        {"command line error screen", [](EmulatedPlatform& p) { p.Later().Char('k'); }, ""},
        {"hangup", [](EmulatedPlatform& p) { p.Extended(kF1).Later().Text("typed").Later().OutsideEndSignal(SIGHUP); }, file},
        {"termination", [](EmulatedPlatform& p) { p.Later().OutsideEndSignal(SIGTERM); }, file},
    };
    struct Size {
        int rows, columns;
    };
    for (const Size size : {Size{25, 80}, Size{24, 80}, Size{30, 100}}) {
        for (const Ending& ending : endings) {
            for (const TerminalType& type : kTerminalTypes) {
                SCOPED_TRACE(std::string(ending.name) + " on " + type.name + " of " + std::to_string(size.columns) + " x " +
                             std::to_string(size.rows));
                Terminfo terminal;
                ASSERT_TRUE(LoadEntry(terminal, type.name));
                WriteBytes(dir / "menu.def", DefinitionFileOf("Menu"));
                EmulatedPlatform p(terminal, Utf8Charset(), type.depth, size.rows, size.columns);
                ending.script(p);
                RunValdrix(p, ending.tail);
                ASSERT_TRUE(p.left);
                EXPECT_EQ(p.first_difference, "");
                EXPECT_EQ(LeftByTheWayOut(p), "");
                EXPECT_GE(p.shell.row, 2) << "the last screen's text above the shell's line";
                EXPECT_EQ(p.term.CursorColumn(), p.shell.column - 1);
            }
        }
    }
}

// A terminal that can erase to the end of a line but not of the screen:
// the shell's row and those below it are erased one by one.
TEST_F(ScreenWriterInEmulator, WithoutAnEraseToTheEndOfTheScreenRowByRow) {
    const CompiledEntries entries(
        "vx-no-ed|erases lines only,\n"
        "\tam, xenl, cols#80, lines#25, colors#8, pairs#64,\n"
        "\tbel=^G, cr=\\r, clear=\\E[H\\E[2J, el=\\E[K, cup=\\E[%i%p1%d;%p2%dH, cub1=^H, cud1=^J, cuf1=\\E[C,\n"
        "\tcuu1=\\E[A, ind=^J, sgr0=\\E[m, op=\\E[39;49m, bold=\\E[1m, rev=\\E[7m,\n"
        "\tsetaf=\\E[3%p1%dm, setab=\\E[4%p1%dm, civis=\\E[?25l, cnorm=\\E[?25h,\n");
    ASSERT_TRUE(entries.compiled());
    Terminfo terminal;
    ASSERT_TRUE(LoadEntry(terminal, "vx-no-ed"));
    ASSERT_TRUE(terminal.ed.empty());
    WriteBytes(dir / "menu.def", DefinitionFileOf("Menu"));
    EmulatedPlatform p(terminal, Utf8Charset(), ColourDepth::Eight);
    p.Char(27).Later().Text("Title").Later().Char(13);
    RunValdrix(p, " " + (dir / "menu.def"));
    ASSERT_TRUE(p.left);
    EXPECT_EQ(p.first_difference, "");
    EXPECT_EQ(p.shell.row, 7);
    EXPECT_EQ(LeftByTheWayOut(p), "");
}

// Under the size notice: the notice stays on its rows, and the shell
// starts below it on its own colours.
TEST_F(ScreenWriterInEmulator, UnderTheSizeNoticeTheShellStartsBelowItOnItsOwnColours) {
    for (const TerminalType& type : kTerminalTypes) {
        SCOPED_TRACE(type.name);
        Terminfo terminal;
        ASSERT_TRUE(LoadEntry(terminal, type.name));
        EmulatedPlatform p(terminal, Utf8Charset(), type.depth, 20, 70);
        p.video.PutCell(VideoMemory::CellOffset(0, 1, 1), 'X', 0x1E);
        p.Show();
        p.writer.WriteLeave(p.video, p.cursor[0]);
        p.term.Feed(p.writer.TakeBytes());
        std::u32string first, second;
        for (int column = 0; column < 70; ++column) {
            first += p.term.At(0, column).ch;
            second += p.term.At(1, column).ch;
        }
        EXPECT_EQ(first.substr(0, 66), U"Valdrix needs a terminal of at least 80 x 24; this one is 70 x 20.");
        EXPECT_EQ(second.substr(0, 56), U"Make it larger, or press Ctrl-C to leave without saving.");
        EXPECT_EQ(p.term.CursorRow(), kSizeNoticeLines);
        EXPECT_EQ(p.term.CursorColumn(), 0);
        for (int row = kSizeNoticeLines; row < 20; ++row) {
            for (int column = 0; column < 70; ++column) {
                ASSERT_EQ(p.term.At(row, column), EmulatedTerminal::Cell{}) << "row " << row + 1 << " column " << column + 1;
            }
        }
        EXPECT_TRUE(p.term.PenIsPlain());
        EXPECT_TRUE(p.term.cursor_visible());
    }
}

// Terminals whose last cell scrolls the screen when written (auto margins
// without xenl): the cell is written with the margins off, or through
// insert mode, or left alone; the screen never scrolls.
TEST_F(ScreenWriterInEmulator, TheBottomRightCellNeverScrolls) {
    const CompiledEntries entries(
        "vx-wrapping|auto margins that wrap at once,\n"
        "\tam, cols#80, lines#25, colors#8, pairs#64,\n"
        "\tbel=^G, cr=\\r, clear=\\E[H\\E[2J, el=\\E[K, cup=\\E[%i%p1%d;%p2%dH, cub1=^H, cud1=^J, cuf1=\\E[C,\n"
        "\tcuu1=\\E[A, ind=^J, sgr0=\\E[m, bold=\\E[1m, blink=\\E[5m, rev=\\E[7m,\n"
        "\tsetaf=\\E[3%p1%dm, setab=\\E[4%p1%dm, civis=\\E[?25l, cnorm=\\E[?25h,\n"
        "vx-wrapping-margins|wrapping, with the margins switchable,\n"
        "\tsmam=\\E[?7h, rmam=\\E[?7l, use=vx-wrapping,\n"
        "vx-wrapping-insert|wrapping, with insert mode,\n"
        "\tsmir=\\E[4h, rmir=\\E[4l, use=vx-wrapping,\n");
    ASSERT_TRUE(entries.compiled());
    struct Case {
        const char* name;
        const char* used;  // what must have been sent to write the cell
    };
    for (const Case& c : {Case{"vx-wrapping-margins", "\x1b[?7l"}, Case{"vx-wrapping-insert", "\x1b[4h"}, Case{"vx-wrapping", nullptr}}) {
        SCOPED_TRACE(c.name);
        Terminfo terminal;
        ASSERT_TRUE(LoadEntry(terminal, c.name));
        EmulatedPlatform p(terminal, Utf8Charset(), ColourDepth::Eight);
        for (int i = 0; i < 20; ++i) {
            for (int column = 60; column <= kScreenColumns; ++column) {
                p.video.PutCell(VideoMemory::CellOffset(0, kScreenRows, column), static_cast<std::uint8_t>('A' + (i + column) % 26),
                                static_cast<std::uint8_t>(i % 2 ? 14 : 0x4E));
            }
            p.writer.WriteUpdate(p.video, p.cursor[0]);
            p.term.Feed(p.writer.TakeBytes());
            EXPECT_EQ(Differences(p.term, p.video, p.cursor[0], p.expected, c.used == nullptr), "") << "update " << i;
        }
        EXPECT_TRUE(p.term.scrolled().empty());
        if (c.used != nullptr) {
            EXPECT_NE(p.term.fed().find(c.used), std::string::npos);
        } else {
            EXPECT_EQ(p.term.At(kScreenRows - 1, kScreenColumns - 1).ch, U' ') << "a cell that cannot be written is left";
        }
    }
}

}  // namespace
}  // namespace vx::test
