// The machine Valdrix runs on, as the program sees it: four pages of text
// video memory, the hardware cursor, the keyboard's key events, the
// operating system's console output and the bell.
//
// Program logic talks to the machine only through Platform. Two
// implementations exist: TerminalPlatform (a real terminal, written by the
// program's own screen writer over terminfo) and ScriptedPlatform (keys
// in, video memory and files out, for tests).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

constexpr int kPageBytes = 4096;
constexpr int kPageCount = 4;
constexpr int kVideoBytes = kPageBytes * kPageCount;
constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
constexpr int kRowBytes = kScreenColumns * 2;

// Light grey on black: the attribute of the screen as the machine gives it
// to the program.
constexpr std::uint8_t kPlainAttribute = 7;

// Video memory: four pages of 4,096 bytes; a cell is the character byte
// followed by the attribute byte. Every write is checked against the end of
// the fourth page, so nothing can land outside it, whatever the offset.
struct VideoMemory {
    std::array<std::uint8_t, kVideoBytes> bytes{};

    // Every cell of the four pages a space in `attribute`: the screen the
    // program finds when it starts.
    static VideoMemory Blank(std::uint8_t attribute = kPlainAttribute) {
        VideoMemory v;
        for (std::size_t i = 0; i < v.bytes.size(); i += 2) {
            v.bytes[i] = ' ';
            v.bytes[i + 1] = attribute;
        }
        return v;
    }

    static bool InRange(long long offset) { return offset >= 0 && offset + 1 < kVideoBytes; }
    void PutCell(long long offset, std::uint8_t ch, std::uint8_t attr) {
        if (!InRange(offset)) return;
        bytes[static_cast<std::size_t>(offset)] = ch;
        bytes[static_cast<std::size_t>(offset) + 1] = attr;
    }
    void PutChar(long long offset, std::uint8_t ch) {
        if (InRange(offset)) bytes[static_cast<std::size_t>(offset)] = ch;
    }
    // Cell of page `page` (0 to 3), row 1 to 25, column 1 to 80.
    static long long CellOffset(int page, int row, int column) {
        return static_cast<long long>(page) * kPageBytes + (row - 1) * kRowBytes + (column - 1) * 2;
    }
    std::uint8_t Char(int row, int column, int page = 0) const {
        return bytes[static_cast<std::size_t>(CellOffset(page, row, column))];
    }
    std::uint8_t Attr(int row, int column, int page = 0) const {
        return bytes[static_cast<std::size_t>(CellOffset(page, row, column)) + 1];
    }
};

enum class CursorShape { Normal, Block };

// The hardware cursor of page 0 (the shown page); the other pages keep a
// position only. Rows 1 to 25, columns 1 to 80.
struct HardwareCursor {
    int row = 1;
    int column = 1;
    bool visible = false;
    CursorShape shape = CursorShape::Normal;
};

// One key as the PC keyboard service gives it. Character code 1 to 255: a
// character key; character 0 with a scan code: an extended key; both 0: the
// break (Ctrl-Break, or an interrupt from outside).
struct KeyEvent {
    std::uint8_t ch = 0;
    std::uint8_t scan = 0;
    bool operator==(const KeyEvent&) const = default;
};

// Thrown by a platform when the run has to end from outside (the terminal
// hung up, SIGTERM): caught at the top, which restores the terminal and
// ends without saving.
struct OutsideEnd {
    int signal_number;
};

// Thrown by the scripted platform when the program waits for a key and the
// script has none left: a test session ends there, cleanly.
struct ScriptEnded {};

class Platform {
public:
    virtual ~Platform() = default;

    // Blank when the program starts (VideoMemory::Blank).
    VideoMemory video = VideoMemory::Blank();
    // Cursor positions of the four pages; cursor[0] is the one shown.
    std::array<HardwareCursor, kPageCount> cursor{};

    // A key event is waiting (never blocks).
    virtual bool KeyPending() = 0;
    // Takes the next key event, blocking until one arrives. The screen is
    // brought up to date before the platform blocks.
    virtual KeyEvent TakeKey() = 0;
    // Blocks until input arrives (or returns at once when some waits). Key
    // loops call it between empty polls so that waiting costs no CPU.
    virtual void WaitForInput() = 0;
    // Discards every key event waiting in the type-ahead.
    virtual void DiscardTypeAhead() = 0;
    // Operations that do no waiting for keys but may take long (a load or a
    // save of the file) call it between their steps: it throws OutsideEnd
    // when the run has been told to end from outside (a hangup, SIGTERM,
    // SIGQUIT, or an interrupt, which counts as SIGINT) since the last look.
    virtual void CheckOutsideEnd() {}

    // The operating system's console output: one byte, as a teletype. When
    // standard output is the console it is drawn at the hardware cursor of
    // page 0 (see Teletype); otherwise it goes to standard output.
    void ConsoleOut(std::uint8_t ch);
    void ConsoleOut(std::string_view text) {
        for (char c : text) ConsoleOut(static_cast<std::uint8_t>(c));
    }

    // Sounds the bell once.
    void Bell() {
        ++bells;
        RingBell();
    }
    int bells = 0;

    // Whether standard input / standard output are the console.
    virtual bool StdinIsConsole() const = 0;
    virtual bool StdoutIsConsole() const = 0;

    // Switches the interrupt key's own effect off for the run (on a
    // terminal: Ctrl-C arrives as character 3); RestoreConsole puts it, the
    // cursor's shape and visibility and the terminal's modes back.
    virtual void SaveBreakSetting() = 0;
    virtual void RestoreConsole() = 0;

    // Brings the terminal up to date with page 0 and the cursor now.
    virtual void Flush() {}

    // Writes one line (a line end added) to standard error; used only once
    // the console is restored.
    virtual void StderrLine(std::string_view text);

protected:
    virtual void RingBell() = 0;
    // Bytes of console output when standard output is not the console.
    virtual void WriteStdout(std::uint8_t ch) = 0;
    // The PC teletype: BEL rings, BS moves left, CR to column 1, LF down a
    // row; any other byte is drawn at the cursor keeping the cell's
    // attribute. Past column 80 it wraps, past row 25 the whole page
    // scrolls up, the new bottom row taking the attribute of the cell the
    // cursor stood on.
    void Teletype(std::uint8_t ch);

private:
    void TeletypeLineFeed();
};

}  // namespace vx
