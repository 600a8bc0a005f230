// The built program in a real terminal emulator: what the user sees, the
// keys as terminals send them, and every road out leaving the terminal as
// it was.
#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <regex>

#include "e2e/e2e_session.h"
#include "e2e/page_steps.h"

namespace vx::e2e {
namespace {

using test::DefinitionFileOf;
using test::ScratchDir;
using test::WriteBytes;

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class Terminal : public testing::Test {
protected:
    void SetUp() override {
        VX_SKIP_WITHOUT_BACKEND();
        WriteBytes(dir / "menu.def", DefinitionFileOf("My Menu"));
    }
    ScratchDir dir;
};

TEST_F(Terminal, StartDrawsTheFrameInItsGlyphsAndColoursOnTheMainScreen) {
    VX_SKIP_WITHOUT_ROW_25();
    E2eSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    const auto rows = t.Rows();
    EXPECT_EQ(rows[0], kTitleRow);
    EXPECT_EQ(rows[1], "║   DEFINITIONS" + std::string(64, ' ') + "║");
    EXPECT_EQ(rows[2], "║   F1  -  Def 1" + std::string(28, ' ') + "CMD 1" + std::string(30, ' ') + "║");
    EXPECT_EQ(rows[22], kBottomRow);
    if (t.InTerminal()) {
        EXPECT_EQ(t.Format("#{alternate_on}"), "0");
    }
    EXPECT_FALSE(t.CursorShown());

    // Colours as tmux holds them: ANSI numbers, every cell with its own
    // foreground and background.
    const auto cells = t.Cells();
    ASSERT_GE(cells.size(), 25u);
    for (std::size_t r = 0; r < 25; ++r) {
        ASSERT_EQ(cells[r].size(), 80u) << "row " << r + 1;
        for (const Cell& c : cells[r]) {
            ASSERT_NE(c.background, -1) << "default colour on row " << r + 1;
            if (c.text != " ") {
                ASSERT_NE(c.foreground, -1) << "default colour on row " << r + 1;
            }
        }
    }
    struct Expected {
        int row, column;
        const char* text;
        int foreground, background;
    };
    for (const Expected& e : {Expected{1, 1, "╔", 11, 0}, Expected{1, 17, "[", 11, 1}, Expected{2, 5, "D", 9, 0},
                              Expected{3, 5, "F", 15, 0}, Expected{3, 12, "D", 14, 0}, Expected{3, 45, "C", 14, 0},
                              Expected{23, 19, "[", 11, 1}, Expected{25, 80, " ", 7, 0}}) {
        const Cell c = cells[static_cast<std::size_t>(e.row - 1)][static_cast<std::size_t>(e.column - 1)];
        EXPECT_EQ(c.text, e.text) << e.row << "," << e.column;
        // A blank's foreground shows nowhere (the cursor is hidden).
        if (c.text != " ") {
            EXPECT_EQ(c.foreground, e.foreground) << e.row << "," << e.column;
        }
        EXPECT_EQ(c.background, e.background) << e.row << "," << e.column;
    }
}

TEST_F(Terminal, EightColoursMonochromeAndALocaleWithoutUtf8) {
    VX_SKIP_ON_WINDOWS_CONSOLE("terminal types, NO_COLOR and the locale are the terminal's");
    struct Depth {
        const char* name;
        TmuxOptions options;
    };
    const Depth depths[] = {
        {"eight colours", {"xterm", "C.UTF-8", 80, 25, ""}},
        {"NO_COLOR", {"tmux-256color", "C.UTF-8", 80, 25, "NO_COLOR=1"}},
        {"C locale", {"tmux-256color", "C", 80, 25, ""}},
    };
    for (const Depth& d : depths) {
        SCOPED_TRACE(d.name);
        E2eSession t(dir, "menu.def", d.options);
        ASSERT_TRUE(WaitForPage(t)) << t.Screen();
        const Cell corner = t.CellAt(1, 1);
        const Cell banner = t.CellAt(1, 17);
        const Cell slot = t.CellAt(3, 12);
        const Cell grey = t.CellAt(2, 2);
        const Cell label = t.CellAt(3, 5);
        if (std::string(d.name) == "eight colours") {
            EXPECT_EQ(corner.text, "╔");
            EXPECT_EQ(corner.foreground, 3);  // yellow is bold brown
            EXPECT_TRUE(corner.bold);
            EXPECT_EQ(banner.background, 1);
            EXPECT_EQ(slot.foreground, 6);
            EXPECT_TRUE(slot.bold);
            // A blank shows its background only (its foreground and
            // boldness are whatever the pen had).
            EXPECT_EQ(grey.text, " ");
            EXPECT_EQ(grey.background, 0);
            EXPECT_FALSE(grey.reverse);
            EXPECT_EQ(label.foreground, 7);  // bright white is bold light grey
            EXPECT_TRUE(label.bold);
        } else if (std::string(d.name) == "NO_COLOR") {
            EXPECT_EQ(corner.foreground, -1);
            EXPECT_TRUE(corner.bold);
            EXPECT_FALSE(corner.reverse);
            EXPECT_TRUE(banner.reverse);
            EXPECT_EQ(banner.background, -1);
            EXPECT_TRUE(slot.bold);
            EXPECT_FALSE(grey.reverse);
        } else {
            // The line-drawing set, single lines for double ones: tmux
            // shows its selectors as they are, after the set's switch.
            EXPECT_TRUE(StartsWith(t.Row(1), "lqqqqqqqqqqqqqqq[ Valdrix")) << t.Row(1);
            EXPECT_TRUE(StartsWith(t.Row(3), "x   F1  -  Def 1 ")) << t.Row(3);
            const std::string escaped = t.Tmux({"capture-pane", "-e", "-p", "-t", "s"});
            EXPECT_NE(escaped.substr(0, escaped.find("lqqq")).find('\x0e'), std::string::npos);
            EXPECT_EQ(corner.foreground, 11);
        }
    }
}

TEST_F(Terminal, EditorKeysThroughTheTerminal) {
    E2eSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();

    t.Keys({"S-F1"});
    ASSERT_TRUE(t.WaitForRow(1, "[ Valdrix v1.0 Help Screen ]")) << t.Screen();
    t.Keys({"x"});
    ASSERT_TRUE(t.WaitForRow(1, "Sysop Definable")) << t.Screen();
    t.Keys({"NPage"});
    ASSERT_TRUE(t.WaitForRow(3, "ALT F1  -  Def 11")) << t.Screen();
    t.Keys({"Tab"});
    ASSERT_TRUE(t.WaitForRow(2, "COMMAND LINE")) << t.Screen();
    t.Keys({"PPage"});
    ASSERT_TRUE(t.WaitForRow(3, "F1  -  Def 1 ")) << t.Screen();

    // F10: the field entry, cursor shown on the field.
    t.Keys({"F10"});
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorShown(); })) << t.Screen();
    EXPECT_EQ(t.CursorRow(), 21);
    EXPECT_EQ(t.CursorColumn(), 12);
    t.Type("ab cd");
    ASSERT_TRUE(t.WaitForRow(21, "ab cd")) << t.Screen();
    // Alt-F1 and Alt with a letter are refused with a bell; a function
    // key alone is ignored without one; Ctrl-Left goes back a word, Home
    // to the start.
    t.Keys({"M-F1"});
    ASSERT_TRUE(t.WaitFor([&] { return t.Bells() == 1; })) << t.Bells();
    t.Keys({"M-x"});
    ASSERT_TRUE(t.WaitFor([&] { return t.Bells() == 2; })) << t.Bells();
    t.Keys({"C-Left"});
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorColumn() == 15; })) << t.CursorColumn();
    t.Keys({"F5", "Home"});
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorColumn() == 12; })) << t.CursorColumn();
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitFor([&] { return !t.CursorShown(); }));
    EXPECT_TRUE(StartsWith(t.Row(21), "║   F10 -  ab cd   ")) << t.Row(21);
    EXPECT_EQ(t.Bells(), 2);
}

TEST_F(Terminal, FieldEditedAndSavedAndTheLastScreenStays) {
    E2eSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    t.Keys({"F3"});
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorShown() && t.CursorRow() == 7; })) << t.Screen();
    t.Type("Caf\xc3\xa9 \xe2\x95\x90");  // é and ═ typed as UTF-8
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForRow(7, "Café ═")) << t.Screen();
    t.Keys({"Escape"});
    ASSERT_TRUE(t.WaitForRow(3, "Enter A Menu Title:")) << t.Screen();
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForExit()) << t.Screen();

    const std::string expected = "My Menu\r\nDef 1\r\nCMD 1\r\nDef 2\r\nCMD 2\r\nCaf\x82 \xcd\r\nCMD 3\r\n";
    EXPECT_EQ(t.File("menu.def").substr(0, expected.size()), expected);
    // The writing screen is still there, and the shell went on at row 7,
    // where the program left the cursor.
    const auto rows = t.Rows();
    EXPECT_NE(rows[0].find("[ Closing Routine ]"), std::string::npos);
    EXPECT_NE(rows[2].find("Writing Data To MENU.DEF"), std::string::npos);
    EXPECT_EQ(rows[6], "[exit 0]");
    EXPECT_EQ(t.ModesAfter(), t.ModesBefore());
    EXPECT_TRUE(t.CursorShown());
}

TEST_F(Terminal, TheFatalReportGoesToRedirectedStandardOutput) {
    E2eSession t(dir, "missing.def > report.txt");
    ASSERT_TRUE(t.WaitForExit(1)) << t.Screen();
    EXPECT_TRUE(std::regex_match(t.File("report.txt"),
                                 std::regex("\r\nFile not found in module VALDRIX  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
        << t.File("report.txt");
    // The frame drawn before the load stays; the shell goes on below it,
    // after the line on standard error (its "[exit 1]" scrolls the frame's
    // top away; on 24 rows one line more).
    const auto rows = t.Rows();
    const std::size_t up = static_cast<std::size_t>(25 - TerminalRows());
    EXPECT_EQ(rows[21 - up], kBottomRow);
    EXPECT_EQ(rows[22 - up], "valdrix: missing.def: File not found (error 53); /NEW creates a new file");
    EXPECT_EQ(rows[23 - up], "[exit 1]");
    EXPECT_EQ(t.ModesAfter(), t.ModesBefore());
}

TEST_F(Terminal, TheFatalReportOnTheTerminalWaitsForAKey) {
    E2eSession t(dir, "missing.def");
    ASSERT_TRUE(t.WaitForRow(4, "Hit any key to return to system")) << t.Screen();
    EXPECT_TRUE(std::regex_match(t.Row(2), std::regex("File not found in module VALDRIX  at address [0-9A-F:]{9}.*")))
        << t.Row(2);
    t.Keys({"Space"});
    ASSERT_TRUE(t.WaitForExit(1)) << t.Screen();
    // Below the frame (on 24 rows, the last row: the shell's line end
    // scrolls once).
    const int up = 25 - TerminalRows();
    EXPECT_EQ(t.Row(23 - up), "valdrix: missing.def: File not found (error 53); /NEW creates a new file");
    EXPECT_EQ(t.Row(24 - up), "[exit 1]");
    EXPECT_EQ(t.ModesAfter(), t.ModesBefore());
}

TEST_F(Terminal, EscapeSequencesInTheFileAreDrawnAsGlyphs) {
    std::string bytes = DefinitionFileOf("My Menu");
    const std::string hostile_definition = "\x1b[2J\x1b]2;pwned\x07\x0e";
    const std::string hostile_command = "\x1b[31mRED\x9b" "1;1H\x0a\x08";
    bytes.replace(bytes.find("Def 1\r\n"), 5, hostile_definition);
    bytes.replace(bytes.find("CMD 1\r\n"), 5, hostile_command);
    WriteBytes(dir / "menu.def", bytes);
    E2eSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    EXPECT_EQ(t.Row(3), "║   F1  -  ←[2J←]2;pwned•♫" + std::string(18, ' ') + "←[31mRED¢1;1H◙◘" + std::string(20, ' ') + "║");
    EXPECT_EQ(t.Row(1), kTitleRow);
    EXPECT_EQ(t.Row(23), kBottomRow);
    if (t.InTerminal()) {
        EXPECT_NE(t.Format("#{pane_title}"), "pwned");
    }
    EXPECT_EQ(t.CellAt(3, 52).foreground, 14);  // "RED" in the slot colour
}

TEST_F(Terminal, HangupOrTerminationDuringAnEditLeavesTheFileAndTheModesAndKeepsTheEdits) {
    VX_SKIP_ON_WINDOWS_CONSOLE("SIGHUP and SIGTERM are POSIX signals");
    for (const int signal_number : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        const std::string before = test::ReadBytes(dir / "menu.def");
        E2eSession t(dir, "menu.def");
        ASSERT_TRUE(WaitForPage(t)) << t.Screen();
        t.Keys({"F3"});
        t.Type("changed");
        t.Keys({"Enter", "F4"});
        t.Type("also");
        ASSERT_TRUE(t.WaitForRow(9, "also")) << t.Screen();
        const pid_t pid = t.ProgramPid();
        ASSERT_GT(pid, 0);
        ::kill(pid, signal_number);
        ASSERT_TRUE(t.WaitForExit()) << t.Screen();
        EXPECT_EQ(test::ReadBytes(dir / "menu.def"), before);
        EXPECT_EQ(t.ModesAfter(), t.ModesBefore());
        // The edit made is kept beside the file (the one still being typed
        // was never made), and one line below the last screen says where.
        std::string kept = before;
        kept.replace(kept.find("Def 3"), 5, "changed");
        EXPECT_EQ(test::ReadBytes(dir / "menu.def.save"), kept);
        std::filesystem::remove(dir / "menu.def.save");
        // On 24 rows the line below the frame is the last: each line end
        // there scrolls once.
        const int up = 25 - TerminalRows();
        EXPECT_EQ(t.Row(23 - up), "valdrix: the edits not saved are kept in menu.def.save");
        EXPECT_EQ(t.Row(24 - up), "[exit 0]");
        EXPECT_EQ(t.Row(8 - up).rfind("║   F4  -  also", 0), 0u) << "the last screen stays";
    }
}

TEST_F(Terminal, ACrashStillPutsTheTerminalBack) {
    VX_SKIP_ON_WINDOWS_CONSOLE("SIGSEGV sent from outside is a POSIX signal");
    E2eSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    t.Keys({"F6"});
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorShown(); }));
    ::kill(t.ProgramPid(), SIGSEGV);
    ASSERT_TRUE(t.WaitForExit(128 + SIGSEGV)) << t.Screen();
    EXPECT_EQ(t.ModesAfter(), t.ModesBefore());
    EXPECT_TRUE(t.CursorShown());
    // The last screen stays; the shell goes on below it (its report of
    // the crash scrolls the frame's top away).
    EXPECT_NE(t.Screen().find(kBottomRow), std::string::npos) << t.Screen();
    EXPECT_NE(t.Screen().find("║   F6  -  "), std::string::npos) << t.Screen();
    EXPECT_EQ(t.Format("#{keypad_cursor_flag}"), "0");
}

TEST_F(Terminal, InterruptsBreakTheLineEntry) {
    // Ctrl-C typed is character 3; SIGINT from outside is the break.
    for (const bool from_outside : {false, true}) {
        SCOPED_TRACE(from_outside ? "SIGINT" : "Ctrl-C");
        const std::string before = test::ReadBytes(dir / "menu.def");
        E2eSession t(dir, "menu.def");
        ASSERT_TRUE(WaitForPage(t)) << t.Screen();
        t.Keys({"F2"});
        t.Type("xyz");
        ASSERT_TRUE(t.WaitForRow(5, "xyz")) << t.Screen();
        if (from_outside) {
            t.Interrupt();
        } else {
            t.Keys({"C-c"});
        }
        // "*Break*" went onto the blanked field, black on black.
        ASSERT_TRUE(t.WaitForRow(6, "Hit any key to return to system")) << t.Screen();
        t.Keys({"Enter"});
        ASSERT_TRUE(t.WaitForExit()) << t.Screen();
        EXPECT_EQ(test::ReadBytes(dir / "menu.def"), before);
        EXPECT_EQ(t.ModesAfter(), t.ModesBefore());
    }
}

TEST_F(Terminal, WaitingCostsNoCpu) {
    E2eSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    const pid_t pid = t.ProgramPid();
    ASSERT_GT(pid, 0);
    // A key loop, the line entry and the help screen, each left idle; a
    // loop that polled would use half a second of ticks in each.
    auto idle_ticks = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const long before = CpuTicks(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return CpuTicks(pid) - before;
    };
    EXPECT_LE(idle_ticks(), 2);
    t.Keys({"F5"});
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorShown(); }));
    EXPECT_LE(idle_ticks(), 2);
    t.Keys({"Enter", "S-F1"});
    ASSERT_TRUE(t.WaitForRow(1, "Help Screen")) << t.Screen();
    EXPECT_LE(idle_ticks(), 2);
}

TEST_F(Terminal, StopFromOutsidePutsTheTerminalBackUntilContinued) {
    VX_SKIP_ON_WINDOWS_CONSOLE("job control (SIGTSTP, fg) and stty are POSIX");
    TmuxOptions options;
    options.job_control = true;
    E2eSession t(dir, "menu.def", options);
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    const pid_t pid = t.ProgramPid();
    ASSERT_GT(pid, 0);
    const std::string tty = t.PaneTty();
    const std::string program_modes = RunProgram({"stty", "-F", tty, "-g"});
    EXPECT_NE(program_modes, t.ModesBefore());

    ::kill(pid, SIGTSTP);
    ASSERT_TRUE(t.WaitFor([&] { return ProcessState(pid) == 'T'; }));
    EXPECT_EQ(RunProgram({"stty", "-F", tty, "-g"}), t.ModesBefore());
    // The way out was written before the stop; tmux shows it once it has
    // read it, which on a busy machine may be a while after.
    EXPECT_TRUE(t.WaitFor([&] { return t.CursorShown(); }));
    {
        std::ofstream scribble(tty);
        scribble << "\r\nscribbled while stopped";
    }
    ASSERT_TRUE(t.WaitForText("scribbled while stopped"));
    // Back in the foreground: program modes, and the screen drawn anew
    // (the scribble gone is the first of it that tmux shows, the title row
    // and the hidden cursor may come a read later).
    test::WriteBytes(dir / "go", "");
    ASSERT_TRUE(t.WaitFor([&] { return t.Screen().find("scribbled") == std::string::npos; })) << t.Screen();
    EXPECT_TRUE(t.WaitFor([&] { return t.Row(1) == kTitleRow; })) << t.Screen();
    EXPECT_TRUE(t.WaitFor([&] { return RunProgram({"stty", "-F", tty, "-g"}) == program_modes; }));
    EXPECT_TRUE(t.WaitFor([&] { return !t.CursorShown(); }));
    EXPECT_EQ(t.Format("#{alternate_on}"), "0");

    t.Keys({"Escape"});
    ASSERT_TRUE(t.WaitForRow(3, "Enter A Menu Title:")) << t.Screen();
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForExit()) << t.Screen();
    EXPECT_EQ(t.ModesAfter(), t.ModesBefore());
}

TEST_F(Terminal, ContinueAndResizeDrawTheScreenAnew) {
    VX_SKIP_ON_WINDOWS_CONSOLE("SIGSTOP, SIGCONT and stty are POSIX");
    E2eSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    const pid_t pid = t.ProgramPid();
    ASSERT_GT(pid, 0);
    const std::string tty = t.PaneTty();
    const std::string program_modes = RunProgram({"stty", "-F", tty, "-g"});

    // Stopped and continued without a word to the program: whatever ran
    // meanwhile may have changed the modes and the screen.
    ::kill(pid, SIGSTOP);
    ASSERT_TRUE(t.WaitFor([&] { return ProcessState(pid) == 'T'; }));
    RunProgram({"stty", "-F", tty, "sane"});
    {
        std::ofstream scribble(tty);
        scribble << "\r\nscribbled while stopped";
    }
    ASSERT_TRUE(t.WaitForText("scribbled while stopped"));
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(t.WaitFor([&] { return t.Screen().find("scribbled") == std::string::npos; })) << t.Screen();
    EXPECT_TRUE(t.WaitFor([&] { return t.Row(1) == kTitleRow; })) << t.Screen();
    EXPECT_TRUE(t.WaitFor([&] { return RunProgram({"stty", "-F", tty, "-g"}) == program_modes; }));
    EXPECT_EQ(t.Format("#{alternate_on}"), "0");

    // Too small: a notice of the size needed; large enough again: the page
    // at the top left.
    t.Resize(70, 20);
    ASSERT_TRUE(t.WaitForRow(1, "Valdrix needs a " + WindowName() + " of at least 80 x 24; this one is 70 x 20.")) << t.Screen();
    t.Resize(100, 30);
    ASSERT_TRUE(t.WaitForRow(23, "SHIFT F1 For Help")) << t.Screen();
    EXPECT_EQ(t.Row(1), kTitleRow);
    EXPECT_TRUE(StartsWith(t.Row(21), "║   F10 -  Def 10 ")) << t.Row(21);
    EXPECT_EQ(t.Row(26), "");

    t.Keys({"Escape"});
    ASSERT_TRUE(t.WaitForRow(3, "Enter A Menu Title:")) << t.Screen();
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForExit()) << t.Screen();
    EXPECT_EQ(t.ModesAfter(), t.ModesBefore());
}

// The function-key line on row 25 when the run ends: the last screen
// stays whole, and the shell's line comes below it, the screen scrolled by
// exactly that one line.
TEST_F(Terminal, Row25StaysAfterTheRunAndTheScreenScrollsByOneLine) {
    VX_SKIP_WITHOUT_ROW_25();
    E2eSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    t.Keys({"F3"});
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorShown(); })) << t.Screen();
    t.Keys({"C-t"});
    const std::string key_line = "1       2       3       4       5       6       7       8       9       10";
    ASSERT_TRUE(t.WaitForRow(25, key_line)) << t.Screen();
    t.Keys({"Enter", "Escape"});
    ASSERT_TRUE(t.WaitForRow(3, "Enter A Menu Title:")) << t.Screen();
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForExit()) << t.Screen();
    // The shell's own line end after "[exit 0]" scrolls once more: the
    // last screen stands two rows up, every row of it there.
    const auto rows = t.Rows();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[22], key_line);
    EXPECT_EQ(rows[23], "[exit 0]");
    EXPECT_NE(rows[0].find("Writing Data To MENU.DEF"), std::string::npos) << "row 3 of the last screen";
    if (t.InTerminal()) {
        EXPECT_EQ(t.Format("#{history_size}"), "2");
    }
    EXPECT_EQ(t.ModesAfter(), t.ModesBefore());
}

// While the notice shows, keys cannot act on the screen nobody sees: they
// are dropped with a bell ("q Esc q Enter" typed blind would have saved
// the file). The whole screen comes back with the size.
TEST_F(Terminal, KeysTypedWhileTheTerminalIsTooSmallAreDropped) {
    E2eSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    const std::string before = test::ReadBytes(dir / "menu.def");
    t.Resize(70, 20);
    ASSERT_TRUE(t.WaitForRow(1, "Valdrix needs a " + WindowName() + " of at least 80 x 24")) << t.Screen();
    t.Type("q");
    t.Keys({"Escape"});
    t.Type("q");
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitFor([&] { return t.Bells() >= 1; }));
    t.Resize(80, 25);
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    EXPECT_EQ(t.Row(1), kTitleRow);
    EXPECT_TRUE(StartsWith(t.Row(3), "║   F1  -  Def 1 ")) << t.Row(3);
    EXPECT_EQ(test::ReadBytes(dir / "menu.def"), before);
    // The editor goes on as before.
    t.Keys({"F2"});
    t.Type("still here");
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForRow(5, "F2  -  still here")) << t.Screen();
}

// Keys typed blind while the window is too small, then the window made
// large enough, all before the program looks (it is held meanwhile): the
// keys are still dropped, since they were typed while the notice showed.
TEST_F(Terminal, KeysTypedWhileTooSmallStayDroppedWhenTheSizeComesBackBeforeTheyAreRead) {
    E2eSession t(dir, "menu.def");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    const std::string before = test::ReadBytes(dir / "menu.def");
    t.Resize(70, 20);
    ASSERT_TRUE(t.WaitForRow(1, "Valdrix needs a " + WindowName() + " of at least 80 x 24")) << t.Screen();
    ASSERT_TRUE(t.WaitForStill());
    t.Hold();
    t.Type("q");
    t.Keys({"Escape"});
    t.Type("q");
    t.Keys({"Enter"});
    t.Resize(80, TerminalRows());
    t.Release();
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    ASSERT_TRUE(t.WaitFor([&] { return t.Bells() >= 1; })) << t.Bells();
    EXPECT_EQ(t.Row(1), kTitleRow);
    EXPECT_EQ(test::ReadBytes(dir / "menu.def"), before);
    t.Keys({"F2"});
    t.Type("still here");
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForRow(5, "F2  -  still here")) << t.Screen();
}

// The notice offers a way out, and Ctrl-C there takes it: the run ends at
// once without saving, as a break ends it (exit status 0), the edits made
// dropped, the terminal as it was, the shell below the notice. On the
// page after an edit, and in a line entry.
TEST_F(Terminal, CtrlCAtTheSizeNoticeEndsTheRunWithTheFileUntouched) {
    for (const bool in_entry : {false, true}) {
        SCOPED_TRACE(in_entry ? "in a line entry" : "on the page after an edit");
        const std::string before = test::ReadBytes(dir / "menu.def");
        E2eSession t(dir, "menu.def");
        ASSERT_TRUE(WaitForPage(t)) << t.Screen();
        t.Keys({"F1"});
        t.Type("edited");
        if (!in_entry) t.Keys({"Enter"});
        ASSERT_TRUE(t.WaitForRow(3, "F1  -  edited")) << t.Screen();
        t.Resize(70, 20);
        ASSERT_TRUE(t.WaitForRow(1, "Valdrix needs a " + WindowName() + " of at least 80 x 24; this one is 70 x 20.")) << t.Screen();
        EXPECT_EQ(t.Row(2), "Make it larger, or press Ctrl-C to leave without saving.");
        t.Keys({"C-c"});
        ASSERT_TRUE(t.WaitForExit()) << t.Screen();
        EXPECT_EQ(test::ReadBytes(dir / "menu.def"), before);
        EXPECT_FALSE(test::Exists(dir / "menu.def.save"));
        EXPECT_EQ(t.ModesAfter(), t.ModesBefore());
        EXPECT_EQ(t.Row(1), "Valdrix needs a " + WindowName() + " of at least 80 x 24; this one is 70 x 20.");
        EXPECT_EQ(t.Row(3), "[exit 0]");
        EXPECT_TRUE(t.CursorShown());
    }
}

// After a stop and fg the terminal is set up again: keypad and cursor-key
// modes (which change what the arrows send in many terminals), the cursor.
TEST_F(Terminal, ArrowKeysAfterAStopAndFg) {
    VX_SKIP_ON_WINDOWS_CONSOLE("job control (SIGTSTP, fg) and the keypad modes are POSIX and the terminal's");
    TmuxOptions options;
    options.job_control = true;
    E2eSession t(dir, "menu.def", options);
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    EXPECT_EQ(t.Format("#{keypad_cursor_flag}"), "1");
    t.Keys({"F3"});
    t.Type("ab");
    ASSERT_TRUE(t.WaitForRow(7, "F3  -  ab ")) << t.Screen();
    const pid_t pid = t.ProgramPid();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGTSTP);
    ASSERT_TRUE(t.WaitFor([&] { return ProcessState(pid) == 'T'; }));
    ASSERT_TRUE(t.WaitFor([&] { return t.Format("#{keypad_cursor_flag}") == "0"; }));
    test::WriteBytes(dir / "go", "");
    ASSERT_TRUE(t.WaitFor([&] { return t.Format("#{keypad_cursor_flag}") == "1" && t.CursorShown(); }))
        << t.Screen() << t.Format("#{keypad_cursor_flag} #{cursor_flag}");
    t.Keys({"Left"});
    t.Type("X");
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForRow(7, "F3  -  aX ")) << t.Screen();  // X over the b: insert mode is off
}

TEST_F(Terminal, TheCursorStaysHiddenAfterStartUpOnRxvtUnicode) {
    VX_SKIP_ON_WINDOWS_CONSOLE("terminal types are the terminal's");
    TmuxOptions options;
    options.term = "rxvt-unicode";
    E2eSession t(dir, "menu.def", options);
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    EXPECT_FALSE(t.CursorShown());
    EXPECT_EQ(t.Row(1), kTitleRow);
}

// Hostile names and descriptions: a clear message, no crash, no memory
// for a size nobody has.
TEST_F(Terminal, HostileTerminalNamesDescriptionsAndSizes) {
    VX_SKIP_ON_WINDOWS_CONSOLE("terminal types, terminfo and LINES and COLUMNS are the terminal's");
    {
        TmuxOptions options;
        options.term = "\x1b[2J\x1b]2;x\x07odd";
        E2eSession t(dir, "menu.def 2> err.txt", options);
        ASSERT_TRUE(t.WaitForExit(1)) << t.Screen();
        EXPECT_EQ(t.File("err.txt"),
                  "valdrix: the terminal type \"\\x1b[2J\\x1b]2;x\\x07odd\" is not known here (no terminfo entry; set TERM)\n");
    }
    const std::string entries = dir / "entries.src";
    test::WriteBytes(entries,
                     "vx-hostile-style|tmux with a cursor style that asks for a text,\n"
                     "\tSs=\\E[%p1%s q, Se=\\E[%p1%s q, use=tmux-256color,\n"
                     "vx-hostile-cup|tmux with a cursor address that asks for texts,\n"
                     "\tcup=\\E[%p1%s;%p2%sH, use=tmux-256color,\n");
    ASSERT_EQ(std::system(("tic -x -o '" + (dir / "terminfo") + "' '" + entries + "' >/dev/null 2>&1").c_str()), 0);
    {
        TmuxOptions options;
        options.term = "vx-hostile-style";
        options.environment = "TERMINFO='" + (dir / "terminfo") + "'";
        E2eSession t(dir, "menu.def", options);
        ASSERT_TRUE(WaitForPage(t)) << t.Screen();
        t.Keys({"F3"});
        ASSERT_TRUE(t.WaitFor([&] { return t.CursorShown(); })) << t.Screen();
        t.Keys({"Insert"});
        t.Type("z");
        t.Keys({"Enter", "Escape"});
        ASSERT_TRUE(t.WaitForRow(3, "Enter A Menu Title:")) << t.Screen();
        t.Keys({"Enter"});
        ASSERT_TRUE(t.WaitForExit()) << t.Screen();
    }
    {
        TmuxOptions options;
        options.term = "vx-hostile-cup";
        options.environment = "TERMINFO='" + (dir / "terminfo") + "'";
        E2eSession t(dir, "menu.def 2> err.txt", options);
        ASSERT_TRUE(t.WaitForExit(1)) << t.Screen();
        EXPECT_EQ(t.File("err.txt"), "valdrix: the terminal type \"vx-hostile-cup\" cannot move the cursor\n");
    }
    {
        TmuxOptions options;
        options.environment = "LINES=30000 COLUMNS=30000";
        E2eSession t(dir, "menu.def", options);
        ASSERT_TRUE(WaitForPage(t)) << t.Screen();
        EXPECT_EQ(t.Row(1), kTitleRow);
        EXPECT_EQ(t.Row(23), kBottomRow);
        const pid_t pid = t.ProgramPid();
        ASSERT_GT(pid, 0);
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        long resident_kb = -1;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0) resident_kb = std::stol(line.substr(6));
        }
        EXPECT_GT(resident_kb, 0);
        EXPECT_LT(resident_kb, 64 * 1024) << "kB resident";
        t.Keys({"Escape"});
        ASSERT_TRUE(t.WaitForRow(3, "Enter A Menu Title:")) << t.Screen();
        t.Keys({"Enter"});
        ASSERT_TRUE(t.WaitForExit()) << t.Screen();
        EXPECT_EQ(t.Row(7), "[exit 0]");
    }
}

TEST_F(Terminal, RedirectedStandardInputAndOutputUseTheControllingTerminal) {
    E2eSession t(dir, "menu.def < /dev/null > out.txt");
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    t.Keys({"F1"});
    t.Type("via tty");
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForRow(3, "via tty")) << t.Screen();
    t.Keys({"Escape"});
    ASSERT_TRUE(t.WaitForRow(3, "Enter A Menu Title:")) << t.Screen();
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForExit()) << t.Screen();
    EXPECT_NE(t.File("menu.def").find("\r\nvia tty\r\n"), std::string::npos);
    EXPECT_EQ(t.File("out.txt"), "");
}

// Other terminal types, their keys sent as their bytes.
TEST_F(Terminal, KeysOfOtherTerminalTypes) {
    VX_SKIP_ON_WINDOWS_CONSOLE("the key bytes of terminal types are the terminal's");
    struct Type {
        const char* term;
        const char* shift_f1;
        const char* f3;
        const char* alt_f1;
    };
    for (const Type& type : {Type{"xterm-256color", "\x1b[1;2P", "\x1bOR", "\x1b[1;3P"},
                             Type{"linux", "\x1b[23~", "\x1b[[C", "\x1b\x1b[[A"},
                             Type{"rxvt", "\x1b[23~", "\x1b[13~", "\x1b\x1b[11~"}}) {
        SCOPED_TRACE(type.term);
        TmuxOptions options;
        options.term = type.term;
        E2eSession t(dir, "menu.def", options);
        ASSERT_TRUE(WaitForPage(t)) << t.Screen();
        t.Bytes(type.shift_f1);
        ASSERT_TRUE(t.WaitForRow(1, "Help Screen")) << t.Screen();
        t.Keys({"Enter"});
        ASSERT_TRUE(t.WaitForRow(1, "Sysop Definable")) << t.Screen();
        t.Bytes(type.f3);
        ASSERT_TRUE(t.WaitFor([&] { return t.CursorShown() && t.CursorRow() == 7; })) << t.Screen();
        t.Type("zz");
        t.Bytes(type.alt_f1);
        ASSERT_TRUE(t.WaitFor([&] { return t.Bells() == 1; }));
        ASSERT_TRUE(t.WaitForRow(7, "F3  -  zz ")) << t.Screen();
        t.Keys({"Escape"});  // Esc alone, told from a sequence, clears the line
        ASSERT_TRUE(t.WaitFor([&] { return t.Row(7).find("zz") == std::string::npos; })) << t.Screen();
        t.Type("ok");
        t.Keys({"Enter"});
        ASSERT_TRUE(t.WaitForRow(7, "F3  -  ok ")) << t.Screen();
    }
}

// A sysop connecting from PuTTY with its default settings: its default
// window of 80 x 24, TERM=xterm, its function keys in their ESC [n~ mode
// (Shift-F1 is ESC [ 23 ~), Backspace as DEL. The help screen is reached,
// a field edited with the function-key line switched on (not seen on 24
// rows), the file saved, and the cursor's style put back with xterm's own
// reset (a steady block), never DECSCUSR 0, which xterm takes as a
// blinking block.
TEST_F(Terminal, PuttysDefaultKeysInItsDefaultWindow) {
    VX_SKIP_ON_WINDOWS_CONSOLE("PuTTY's key bytes and cursor styles are a terminal's");
    TmuxOptions options;
    options.term = "xterm";
    options.height = 24;
    E2eSession t(dir, "menu.def", options);
    ASSERT_TRUE(WaitForPage(t)) << t.Screen();
    t.Tmux({"pipe-pane", "-o", "-t", "s", "cat > '" + (dir / "sent.bytes") + "'"});
    EXPECT_EQ(t.Row(1), kTitleRow);
    EXPECT_EQ(t.Row(23), kBottomRow);
    t.Bytes("\x1b[23~");
    ASSERT_TRUE(t.WaitForRow(1, "[ Valdrix v1.0 Help Screen ]")) << t.Screen();
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForRow(1, "Sysop Definable")) << t.Screen();
    t.Bytes("\x1b[13~");  // F3
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorShown() && t.CursorRow() == 7; })) << t.Screen();
    t.Type("putty!");
    t.Bytes("\x7f");  // Backspace
    t.Keys({"C-t"});
    t.Type("?");
    ASSERT_TRUE(t.WaitForRow(7, "putty?")) << t.Screen();
    EXPECT_EQ(t.Row(24), "") << "the function-key line is not seen on 24 rows";
    t.Keys({"Enter", "Escape"});
    ASSERT_TRUE(t.WaitForRow(3, "Enter A Menu Title:")) << t.Screen();
    t.Keys({"Enter"});
    ASSERT_TRUE(t.WaitForExit()) << t.Screen();
    EXPECT_NE(t.File("menu.def").find("\r\nputty?\r\n"), std::string::npos);
    EXPECT_EQ(t.ModesAfter(), t.ModesBefore());
    EXPECT_TRUE(t.CursorShown());
    // What the pane passed on reaches the file a moment later.
    ASSERT_TRUE(t.WaitFor([&] { return t.File("sent.bytes").find("[exit 0]") != std::string::npos; }));
    const std::string sent = t.File("sent.bytes");
    EXPECT_NE(sent.find("\x1b[3 q"), std::string::npos) << "the PC's underline cursor while the field is edited";
    EXPECT_NE(sent.find("\x1b[2 q"), std::string::npos) << "xterm's own style back";
    EXPECT_EQ(sent.find("\x1b[0 q"), std::string::npos);
    // The closing routine's screen stays, nothing scrolled away.
    EXPECT_NE(t.Row(1).find("[ Closing Routine ]"), std::string::npos) << t.Screen();
    EXPECT_EQ(t.Format("#{history_size}"), "0");
}

// A terminal that has a cursor style but no reset of it gets DECSCUSR 0;
// one without a cursor style gets nothing about it.
TEST_F(Terminal, TheCursorStyleBytesPerTerminalType) {
    VX_SKIP_ON_WINDOWS_CONSOLE("cursor styles per terminal type are the terminal's");
    const std::string entries = dir / "entries.src";
    test::WriteBytes(entries, "vx-no-style-reset|tmux without Se,\n\tSe@, use=tmux-256color,\n");
    ASSERT_EQ(std::system(("tic -x -o '" + (dir / "terminfo") + "' '" + entries + "' >/dev/null 2>&1").c_str()), 0);
    struct Case {
        const char* term;
        const char* reset;  // nullptr: no style sent at all
    };
    for (const Case& c : {Case{"tmux-256color", "\x1b[2 q"}, Case{"screen.xterm-256color", "\x1b[2 q"},
                          Case{"vx-no-style-reset", "\x1b[0 q"}, Case{"screen", nullptr}}) {
        SCOPED_TRACE(c.term);
        TmuxOptions options;
        options.term = c.term;
        options.environment = "TERMINFO='" + (dir / "terminfo") + "'";
        std::filesystem::remove(dir / "sent.bytes");
        E2eSession t(dir, "menu.def", options);
        ASSERT_TRUE(WaitForPage(t)) << t.Screen();
        t.Tmux({"pipe-pane", "-o", "-t", "s", "cat > '" + (dir / "sent.bytes") + "'"});
        t.Keys({"F2"});
        ASSERT_TRUE(t.WaitFor([&] { return t.CursorShown(); })) << t.Screen();
        t.Keys({"Enter", "Escape"});
        ASSERT_TRUE(t.WaitForRow(3, "Enter A Menu Title:")) << t.Screen();
        t.Keys({"Enter"});
        ASSERT_TRUE(t.WaitForExit()) << t.Screen();
        ASSERT_TRUE(t.WaitFor([&] { return t.File("sent.bytes").find("[exit 0]") != std::string::npos; }));
        const std::string sent = t.File("sent.bytes");
        if (c.reset == nullptr) {
            EXPECT_EQ(sent.find(" q"), std::string::npos) << testing::PrintToString(sent);
        } else {
            EXPECT_NE(sent.find(c.reset), std::string::npos) << testing::PrintToString(sent);
            EXPECT_EQ(sent.find(std::string(c.reset) == "\x1b[0 q" ? "\x1b[2 q" : "\x1b[0 q"), std::string::npos);
        }
    }
}

// Whatever ends the run, the shell goes on in its own colours: from the
// row where it goes on ("[exit N]") to the bottom of the terminal every
// cell has the terminal's default background, while the last screen
// stands above it in the PC's colours. A save, a break, a fatal report,
// the command line error screen, a termination, Ctrl-C at the size
// notice; on a terminal of 80 x 25 (or 24) and one of 100 x 30.
TEST_F(Terminal, AfterEveryEndingTheShellStartsOnItsOwnColours) {
    struct Ending {
        const char* name;
        const char* arguments;
        std::function<void(const E2eSession&)> end;
        int status;
        const char* above;  // text of the last screen above the shell's row
    };
    const Ending endings[] = {
        {"saved", "menu.def", [](const E2eSession& t) {
             t.Keys({"Escape"});
             ASSERT_TRUE(t.WaitForRow(3, "Enter A Menu Title:")) << t.Screen();
             t.Keys({"Enter"});
         }, 0, "Writing Data To MENU.DEF"},
        {"break", "menu.def", [](const E2eSession& t) {
             t.Keys({"F2"});
             t.Type("xyz");
             ASSERT_TRUE(t.WaitForRow(5, "xyz")) << t.Screen();
             t.Keys({"C-c"});
             ASSERT_TRUE(t.WaitForText("Hit any key to return to system")) << t.Screen();
             t.Keys({"Enter"});
         }, 0, "Hit any key to return to system"},
        {"fatal report", "missing.def", [](const E2eSession& t) {
             ASSERT_TRUE(t.WaitForText("Hit any key to return to system")) << t.Screen();
             t.Keys({"Enter"});
         }, 1, "File not found"},
        {"command line error screen", "", [](const E2eSession&) {}, 2, "SELVADON.DEF"},
        // SIGTERM is POSIX: not in the Windows console.
        {"termination", "menu.def", [](const E2eSession& t) { ::kill(t.ProgramPid(), SIGTERM); }, 0, kBottomRow.c_str()},
        {"Ctrl-C at the size notice", "menu.def", [](const E2eSession& t) {
             t.Resize(70, 20);
             ASSERT_TRUE(t.WaitForRow(2, "press Ctrl-C")) << t.Screen();
             t.Keys({"C-c"});
         }, 0, "Valdrix needs a"},
    };
    struct Size {
        int columns, rows;
    };
    for (const Size size : {Size{80, TerminalRows()}, Size{100, 30}}) {
        for (const Ending& ending : endings) {
            if (OnWindowsConsole() && std::string(ending.name) == "termination") continue;
            SCOPED_TRACE(std::string(ending.name) + " at " + std::to_string(size.columns) + " x " + std::to_string(size.rows));
            WriteBytes(dir / "menu.def", DefinitionFileOf("My Menu"));
            std::filesystem::remove(dir / "menu.def.save");
            TmuxOptions options;
            options.width = size.columns;
            options.height = size.rows;
            E2eSession t(dir, ending.arguments, options);
            if (std::string(ending.arguments) == "menu.def") {
                ASSERT_TRUE(WaitForPage(t)) << t.Screen();
            }
            ending.end(t);
            ASSERT_TRUE(t.WaitForExit(ending.status)) << t.Screen();
            const auto rows = t.Rows();
            const std::string exit_line = "[exit " + std::to_string(ending.status) + "]";
            int shell_row = 0;  // 0-based
            while (shell_row < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(shell_row)] != exit_line) ++shell_row;
            ASSERT_LT(shell_row, static_cast<int>(rows.size())) << t.Screen();
            const auto cells = t.Cells();
            int coloured_above = 0;
            for (int row = 0; row < static_cast<int>(cells.size()); ++row) {
                for (const Cell& cell : cells[static_cast<std::size_t>(row)]) {
                    if (row < shell_row) {
                        coloured_above += t.InShellsColours(cell) ? 0 : 1;
                        continue;
                    }
                    ASSERT_TRUE(t.InShellsColours(cell)) << "row " << row + 1 << "\n" << t.Screen();
                }
            }
            // The console's size notice is in light grey on black, which
            // is the console's own colour here.
            if (t.InTerminal() || std::string(ending.name) != "Ctrl-C at the size notice") {
                EXPECT_GT(coloured_above, 0) << "the last screen in the PC's colours above the shell's row";
            }
            std::string above;
            for (int row = 0; row < shell_row; ++row) above += rows[static_cast<std::size_t>(row)] + "\n";
            EXPECT_NE(above.find(ending.above), std::string::npos) << t.Screen();
        }
    }
}

TEST(NoTerminal, AClearMessageAndNothingWritten) {
    ScratchDir dir;
    if (OnWindowsConsole()) {
        // A process without a console.
        VX_SKIP_WITHOUT_BACKEND();
        const RunWithoutConsole run = RunWindowsProgramWithoutConsole(dir.path(), {"/NEW", "new.def"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("valdrix: no console to run on", 0), 0u) << run.err;
        EXPECT_FALSE(test::Exists(dir / "new.def"));
        return;
    }
    test::ChildProgram p;
    p.program = VALDRIX_BINARY;
    p.arguments = {"/NEW", "new.def"};
    p.directory = dir.path();
    p.own_session = true;  // no controlling terminal
    p.output_file = "/dev/null";
    const test::ChildOutcome run = test::RunChild(p);
    ASSERT_TRUE(run.exited());
    EXPECT_EQ(run.status(), 1);
    const std::string& message = run.err;
    EXPECT_EQ(message.rfind("valdrix: no terminal to run on", 0), 0u) << message;
    EXPECT_FALSE(test::Exists(dir / "new.def"));
}

}  // namespace
}  // namespace vx::e2e
