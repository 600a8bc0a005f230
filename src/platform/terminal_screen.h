// Page 0 on the terminal, through ncursesw: every cell as its code page 437
// glyph in the PC palette, the hardware cursor in its shape, on the main
// screen (never the alternate one), so the last screen stays when the
// program ends.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "platform/platform.h"

// ncurses' own types, kept out of this header.
struct screen;
using SCREEN = struct screen;

namespace vx {

struct TerminalScreen {
    SCREEN* screen = nullptr;
    std::FILE* out = nullptr;
    std::FILE* in = nullptr;
    int out_fd = -1;
    bool active = false;  // in program mode, drawing

    ColourDepth depth = ColourDepth::Monochrome;
    bool utf8 = true;
    // How each code is put on the terminal: the character curses is given
    // and the renditions it adds (the line-drawing set).
    struct Glyph {
        wchar_t ch = L' ';
        unsigned int extra = 0;  // curses attr_t
    };
    std::array<Glyph, 256> glyphs{};

    // Page 0 as last drawn, cell by cell (character, then attribute).
    std::array<std::uint8_t, kScreenRows * kRowBytes> shown{};
    bool shown_valid = false;

    int rows = 0;
    int columns = 0;
    bool too_small = false;

    int cursor_visibility = -1;  // what curs_set was last given
    std::string style_set;       // the terminal's cursor-style strings (Ss, Se)
    std::string style_reset;
    int style_sent = -1;         // the cursor style last set; -1: none
};

// Starts curses on the terminal (`terminal_name` is its terminfo name),
// with output to `out` and input from `in`. False with `why` set when the
// terminal cannot be used.
bool OpenScreen(TerminalScreen& s, const char* terminal_name, std::FILE* out, std::FILE* in, std::string& why);
// Ends curses for good (after LeaveScreen).
void CloseScreen(TerminalScreen& s);

// A terminfo string capability of the open terminal ("kf13", "kLFT5"),
// empty when it has none.
std::string TerminfoString(const char* name);
// The bytes that put the terminal's modes of display back (normal cursor,
// plain renditions, keypad out of transmit mode), for a crash.
std::string TerminalResetBytes();

// Brings the terminal up to date with page 0 and the cursor; only what
// changed since the last time is sent.
void ShowPage(TerminalScreen& s, const VideoMemory& video, const HardwareCursor& cursor);
// Makes the next ShowPage draw everything anew (after a stop, a resize).
void RepaintScreen(TerminalScreen& s);
// Takes the terminal's new size.
void ResizeScreen(TerminalScreen& s);

// Leaves program mode: the terminal's own modes back, the last screen left
// as it is and the cursor where the shell goes on: at the hardware cursor,
// or below the screen's last row of text when the cursor is not below it.
void LeaveScreen(TerminalScreen& s, const VideoMemory& video, const HardwareCursor& cursor);
// Back to program mode after LeaveScreen; the screen is drawn anew.
void ReenterScreen(TerminalScreen& s);

// Records the terminal's present modes as those of program mode, which
// curses puts back after a stop.
void KeepProgramModes(TerminalScreen& s);

void SoundBell(TerminalScreen& s);

// The row and column (1-based) at which the shell goes on after the run:
// the cursor's cell when no text lies on or below its row, else column 1
// of the row after the last row of text.
struct ScreenPosition {
    int row;
    int column;
};
ScreenPosition ShellPosition(const VideoMemory& video, const HardwareCursor& cursor);

}  // namespace vx
