#include "platform/terminal_screen.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>
// term.h names every capability with a macro; keep the short ones from
// meeting ordinary names below.
#undef lines
#undef columns
#undef bell
#undef tab
#undef newline

namespace vx {

namespace {

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // the terminal is gone: nothing more to put right
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string CapabilityOr(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

bool LocaleIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Whether the locale can put a character on the terminal as one cell.
bool LocaleShows(char32_t ch) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    if (std::wcrtomb(bytes, static_cast<wchar_t>(ch), &state) == static_cast<std::size_t>(-1)) return false;
    return std::iswprint(static_cast<wint_t>(ch)) && ::wcwidth(static_cast<wchar_t>(ch)) == 1;
}

void ChooseGlyphs(TerminalScreen& s) {
    for (int code = 0; code < 256; ++code) {
        TerminalScreen::Glyph& g = s.glyphs[static_cast<std::size_t>(code)];
        const auto c = static_cast<std::uint8_t>(code);
        const char32_t wide = Cp437Glyph(c);
        const NarrowGlyph narrow = Cp437NarrowGlyph(c);
        g = {};
        if (wide < 128) {
            g.ch = static_cast<wchar_t>(wide);
        } else if (s.utf8 && LocaleShows(wide)) {
            g.ch = static_cast<wchar_t>(wide);
        } else if (narrow.line_drawing != 0) {
            // curses' table gives the line-drawing form, or its own ASCII
            // stand-in where the terminal has none.
            const chtype acs = acs_map[static_cast<unsigned char>(narrow.line_drawing)];
            g.ch = static_cast<wchar_t>(acs & A_CHARTEXT);
            g.extra = static_cast<unsigned int>(acs & A_ATTRIBUTES);
            if (g.ch == 0) {
                g.ch = static_cast<wchar_t>(narrow.ascii);
                g.extra = 0;
            }
        } else if (!s.utf8 && LocaleShows(wide)) {
            g.ch = static_cast<wchar_t>(wide);
        } else {
            g.ch = static_cast<wchar_t>(narrow.ascii);
        }
    }
}

void ChooseColours(TerminalScreen& s) {
    const char* no_color = std::getenv("NO_COLOR");
    s.depth = ColourDepth::Monochrome;
    if ((no_color != nullptr && *no_color != '\0') || !has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= PairsNeeded(ColourDepth::Sixteen)) {
        s.depth = ColourDepth::Sixteen;
        for (int bg = 0; bg < 8; ++bg) {
            for (int fg = 0; fg < 16; ++fg) {
                CellLook look;
                look.foreground = fg;
                look.background = bg;
                init_pair(static_cast<short>(PairNumber(look, s.depth)), static_cast<short>(fg), static_cast<short>(bg));
            }
        }
    } else if (COLORS >= 8 && COLOR_PAIRS >= PairsNeeded(ColourDepth::Eight)) {
        s.depth = ColourDepth::Eight;
        for (int bg = 0; bg < 8; ++bg) {
            for (int fg = 0; fg < 8; ++fg) {
                if (fg == 7 && bg == 7) continue;  // never asked for; its number is black on black's
                CellLook look;
                look.foreground = fg;
                look.background = bg;
                init_pair(static_cast<short>(PairNumber(look, s.depth)), static_cast<short>(fg), static_cast<short>(bg));
            }
        }
    }
}

// The look of the cells outside page 0 and of the size notice: light grey
// on black, as the PC screen is before anything is drawn.
void SetBackground(const TerminalScreen& s) {
    const CellLook look = LookOf(7, s.depth);
    cchar_t blank;
    const wchar_t text[2] = {L' ', 0};
    setcchar(&blank, text, A_NORMAL, static_cast<short>(PairNumber(look, s.depth)), nullptr);
    wbkgrndset(stdscr, &blank);
}

void MeasureScreen(TerminalScreen& s) {
    s.rows = LINES;
    s.columns = COLS;
    s.too_small = s.rows < kScreenRows || s.columns < kScreenColumns;
}

cchar_t CellOf(const TerminalScreen& s, std::uint8_t ch, std::uint8_t attribute) {
    const CellLook look = LookOf(attribute, s.depth);
    const TerminalScreen::Glyph& g = s.glyphs[ch];
    attr_t attrs = A_NORMAL;
    if (look.bold) attrs |= A_BOLD;
    if (look.blink) attrs |= A_BLINK;
    if (look.reverse) attrs |= A_REVERSE;
    wchar_t text[2] = {g.ch, 0};
    if (look.blank) {
        text[0] = L' ';
    } else {
        attrs |= static_cast<attr_t>(g.extra);
    }
    cchar_t cell;
    setcchar(&cell, text, attrs, static_cast<short>(PairNumber(look, s.depth)), nullptr);
    return cell;
}

void DrawSizeNotice(TerminalScreen& s) {
    werase(stdscr);
    char text[160];
    std::snprintf(text, sizeof text, "Valdrix needs a terminal of at least %d x %d; this one is %d x %d.",
                  kScreenColumns, kScreenRows, s.columns, s.rows);
    std::string notice = text;
    if (static_cast<int>(notice.size()) > s.columns) notice = "Valdrix needs 80 x 25";
    if (static_cast<int>(notice.size()) > s.columns) notice.resize(static_cast<std::size_t>(std::max(s.columns, 0)));
    mvwaddnstr(stdscr, 0, 0, notice.c_str(), static_cast<int>(notice.size()));
    wmove(stdscr, 0, 0);
}

void SetCursor(TerminalScreen& s, const HardwareCursor& cursor) {
    // Without a cursor-style capability, the block of insert mode is the
    // terminal's "very visible" cursor.
    int visibility = 0;
    if (cursor.visible && !s.too_small) {
        visibility = (cursor.shape == CursorShape::Block && s.style_set.empty()) ? 2 : 1;
    }
    if (visibility != s.cursor_visibility) {
        if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
        s.cursor_visibility = visibility;
    }
    if (visibility != 0 && !s.style_set.empty()) {
        // Blinking underline, or blinking block, as the PC cursor blinks.
        const int style = cursor.shape == CursorShape::Block ? 1 : 3;
        if (style != s.style_sent) {
            WriteAll(s.out_fd, tiparm(s.style_set.c_str(), style));
            s.style_sent = style;
        }
    }
}

}  // namespace

bool OpenScreen(TerminalScreen& s, const char* terminal_name, std::FILE* out, std::FILE* in, std::string& why) {
    s.out = out;
    s.in = in;
    s.out_fd = fileno(out);
    // Look the type up first: curses then starts only on a terminal it
    // can drive, and writes nothing to one it cannot.
    int error = 0;
    if (setupterm(const_cast<char*>(terminal_name), s.out_fd, &error) != OK) {
        why = std::string("the terminal type \"") + terminal_name + "\" is not known here (no terminfo entry; set TERM)";
        return false;
    }
    const bool addressable = !CapabilityOr("cup").empty();
    del_curterm(cur_term);
    if (!addressable) {
        why = std::string("the terminal type \"") + terminal_name + "\" cannot move the cursor";
        return false;
    }
    s.screen = newterm(terminal_name, out, in);
    if (s.screen == nullptr) {
        why = std::string("cannot start curses on the terminal \"") + terminal_name + "\"";
        return false;
    }
    set_term(s.screen);
    s.active = true;
    s.utf8 = LocaleIsUtf8();
    noecho();
    nonl();
    cbreak();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    // Input is read by the platform itself; an update never stops half way
    // for keys that wait.
    typeahead(-1);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    idlok(stdscr, TRUE);
    ChooseColours(s);
    ChooseGlyphs(s);
    SetBackground(s);
    s.style_set = CapabilityOr("Ss");
    s.style_reset = CapabilityOr("Se");
    if (s.style_reset.empty()) s.style_set.clear();
    MeasureScreen(s);
    curs_set(0);
    s.cursor_visibility = 0;

    // newterm has switched to the alternate screen where the terminal has
    // one: switch back at once and never again, so the last screen stays
    // on the main screen when the program ends. The strings are emptied
    // where curses keeps them (tigetstr gives its own copy, which the
    // term.h names do not reach).
    werase(stdscr);
    doupdate();
    char* enter = tigetstr(const_cast<char*>("smcup"));
    char* leave = tigetstr(const_cast<char*>("rmcup"));
    auto present = [](const char* cap) { return cap != nullptr && cap != reinterpret_cast<char*>(-1) && *cap != '\0'; };
    if (present(enter) && present(leave)) {
        WriteAll(s.out_fd, leave);
        // Leaving the alternate screen restores the cursor state saved on
        // entering it, character sets included: select the line-drawing
        // set again.
        const std::string charsets = CapabilityOr("enacs");
        WriteAll(s.out_fd, charsets);
    }
    if (present(enter)) *enter = '\0';
    if (present(leave)) *leave = '\0';
    RepaintScreen(s);
    return true;
}

void CloseScreen(TerminalScreen& s) {
    if (s.screen == nullptr) return;
    if (s.active) endwin();
    s.active = false;
    delscreen(s.screen);
    s.screen = nullptr;
}

std::string TerminfoString(const char* name) { return CapabilityOr(name); }

std::string TerminalResetBytes() {
    std::string bytes = "\r\n";
    for (const char* name : {"sgr0", "cnorm", "rmkx", "Se"}) bytes += CapabilityOr(name);
    return bytes;
}

void RepaintScreen(TerminalScreen& s) {
    s.shown_valid = false;
    s.cursor_visibility = -1;
    s.style_sent = -1;
    clearok(curscr, TRUE);
}

void ResizeScreen(TerminalScreen& s) {
    winsize size{};
    if (::ioctl(s.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
    }
    MeasureScreen(s);
    werase(stdscr);
    RepaintScreen(s);
}

void ShowPage(TerminalScreen& s, const VideoMemory& video, const HardwareCursor& cursor) {
    if (!s.active) return;
    if (s.too_small) {
        DrawSizeNotice(s);
        wnoutrefresh(stdscr);
        doupdate();
        SetCursor(s, cursor);
        return;
    }
    for (int row = 0; row < kScreenRows; ++row) {
        const std::uint8_t* now = &video.bytes[static_cast<std::size_t>(row * kRowBytes)];
        std::uint8_t* before = &s.shown[static_cast<std::size_t>(row * kRowBytes)];
        if (s.shown_valid && std::memcmp(now, before, kRowBytes) == 0) continue;
        std::array<cchar_t, kScreenColumns> cells;
        for (int column = 0; column < kScreenColumns; ++column) {
            cells[static_cast<std::size_t>(column)] = CellOf(s, now[column * 2], now[column * 2 + 1]);
        }
        mvwadd_wchnstr(stdscr, row, 0, cells.data(), kScreenColumns);
        std::memcpy(before, now, kRowBytes);
    }
    s.shown_valid = true;
    const int row = std::clamp(cursor.row, 1, kScreenRows) - 1;
    const int column = std::clamp(cursor.column, 1, kScreenColumns) - 1;
    wmove(stdscr, row, column);
    wnoutrefresh(stdscr);
    doupdate();
    SetCursor(s, cursor);
}

ScreenPosition ShellPosition(const VideoMemory& video, const HardwareCursor& cursor) {
    int last_text_row = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            const std::uint8_t ch = video.Char(row, column);
            const std::uint8_t attribute = video.Attr(row, column);
            const bool blank_glyph = ch == 0 || ch == ' ' || ch == 255 || (attribute & 0x0F) == ((attribute >> 4) & 7);
            if (!blank_glyph || (attribute & 0x70) != 0) last_text_row = row;
        }
    }
    const int row = std::clamp(cursor.row, 1, kScreenRows);
    if (row > last_text_row) return {row, std::clamp(cursor.column, 1, kScreenColumns)};
    return {last_text_row + 1, 1};
}

void LeaveScreen(TerminalScreen& s, const VideoMemory& video, const HardwareCursor& cursor) {
    if (!s.active) return;
    // endwin leaves the cursor on the bottom line; it goes where the shell
    // is to go on.
    ScreenPosition at = s.too_small ? ScreenPosition{2, 1} : ShellPosition(video, cursor);
    std::string move_cursor;
    std::string line_feed;
    if (at.row > s.rows) {
        at.row = s.rows;
        line_feed = "\r\n";
    }
    const std::string address = CapabilityOr("cup");
    if (!address.empty()) move_cursor = tiparm(address.c_str(), at.row - 1, at.column - 1);
    endwin();
    s.active = false;
    if (s.style_sent >= 0) WriteAll(s.out_fd, s.style_reset);
    s.style_sent = -1;
    WriteAll(s.out_fd, move_cursor);
    WriteAll(s.out_fd, line_feed);
}

void ReenterScreen(TerminalScreen& s) {
    if (s.active) return;
    // The next update puts curses' program mode back, and draws all.
    s.active = true;
    ResizeScreen(s);
}

void KeepProgramModes(TerminalScreen& s) {
    if (s.active) def_prog_mode();
}

void SoundBell(TerminalScreen& s) {
    if (s.screen != nullptr) beep();
}

}  // namespace vx
