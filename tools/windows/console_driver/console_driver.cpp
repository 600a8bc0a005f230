// The console driver: runs a console program in a console of its own and
// works that console as a person at it would, for the end-to-end tests of
// the Windows build. It is told what to do one line at a time on standard
// input (UTF-8) and answers each line on standard output: "ok" with what
// was asked for, or "error" and why. The end-to-end tests on Linux run it
// under Wine through a pipe; on Windows it runs the same way.
//
// The console is one without a window: a helper process (this program
// again, with --hold) is started with CREATE_NO_WINDOW, which gives it
// such a console, and the driver attaches to it (AttachConsole), then lets
// the helper go. (A console with a window, from AllocConsole or
// CREATE_NEW_CONSOLE, has no screen buffer under Wine without a display;
// the windowless one is Wine's headless console.) The program is then
// started in that console as cmd starts
// one: CreateProcessW with the command line exactly as given (its tail is
// what the program reads), the console's own handles or the files named
// as its standard input, output and error.
//
// Keys are written into the console's input as the console delivers them
// from the keyboard (WriteConsoleInputW): a record for each key pressed
// and each key let go, with its virtual key, scan code, character and the
// shift keys' state, the shift keys themselves pressed first and let go
// last, on a United States layout. Ctrl-C is what the console makes of it
// under the input mode the program set: a key record while processed input
// is off, the console's Ctrl-C event while it is on. Ctrl-Break is always
// the console's event.
//
// Commands:
//   program <path>           the program to start (its file, Windows path)
//   directory <path>         the directory it starts in
//   input|output|error <path>  a file as that standard handle ("console":
//                            the console itself, as at the start)
//   environment NAME=value   a variable of the program's environment
//   no-console               the program is started without a console
//                            (DETACHED_PROCESS), its standard handles the
//                            files named or NUL
//   size <columns> <rows> [<buffer rows> [<top>]]
//                            the console's window and screen buffer (the
//                            window's first row at row `top` of the buffer)
//   start <command line>     starts the program; the rest of the line is
//                            its command line, exactly
//   keys <name>...           keys pressed and let go, one after the other,
//                            by tmux's names: a character, Escape, Enter,
//                            Tab, BTab, BSpace, Space, Home, End, PPage,
//                            NPage, Up, Down, Left, Right, IC, DC, F1 to
//                            F12 (and KPHome ... KPDelete, KPEnter: the
//                            keypad's), with S-, C- and M- for Shift, Ctrl
//                            and Alt; C-Break is Ctrl-Break
//   type <text>              the characters of the text, each as its key
//   record <down> <vk> <scan> <character> <state> [<repeat>]
//                            one key record as given (numbers in hex)
//   control c|break          the console's Ctrl-C or Ctrl-Break event
//   screen                   the window's cells: a line "row N" and for
//                            each cell 8 hex digits, the character's UTF-16
//                            unit and the attribute, then "ok C R"
//   cursor                   "ok ROW COLUMN SHOWN SIZE", the cursor within
//                            the window, 1-based
//   modes                    the console's settings as a program finds them
//   wait-exit <ms>           "ok exited N" once the program has ended (N its
//                            exit code), "ok running" after that long
//   exitcode                 "ok N" or "ok running"
//   echo <text>              the text and a line end written to the console
//                            at its cursor, as a shell goes on after a run
//   bells                    "ok N": how many times the program has rung
//                            the bell (Beep)
//   suspend, resume          the program's main thread held and let go: keys
//                            and size changes meanwhile wait for it, as for
//                            a program busy elsewhere
//   terminate                ends the program (exit code 1)
//   quit                     ends the program if it runs, and the driver
// The end of standard input counts as quit.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

HANDLE g_commands = INVALID_HANDLE_VALUE;
HANDLE g_answers = INVALID_HANDLE_VALUE;

void Answer(const std::string& line) {
    const std::string out = line + "\n";
    DWORD written = 0;
    ::WriteFile(g_answers, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
}

// One line of standard input without its line end; nothing at its end.
std::optional<std::string> ReadCommand() {
    static std::string pending;
    for (;;) {
        const auto end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        char buffer[4096];
        DWORD got = 0;
        if (!::ReadFile(g_commands, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            if (pending.empty()) return std::nullopt;
            std::string line;
            line.swap(pending);
            return line;
        }
        pending.append(buffer, got);
    }
}

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

std::string Error(const std::string& what) { return "error " + what + " (error " + std::to_string(::GetLastError()) + ")"; }

// ---------------------------------------------------------------- keys

constexpr WORD kShiftScan = 0x2A;
constexpr WORD kCtrlScan = 0x1D;
constexpr WORD kAltScan = 0x38;

struct Key {
    WORD vk = 0;
    WORD scan = 0;
    wchar_t plain = 0;    // the character without Shift
    wchar_t shifted = 0;  // with Shift
    bool enhanced = false;  // a grey key: the console marks it ENHANCED_KEY
};

// The United States layout: the character keys by what they type.
std::optional<std::pair<Key, bool>> KeyTyping(wchar_t c) {
    static const struct {
        WORD vk, scan;
        const char* plain;
        const char* shifted;
    } rows[] = {
        {'1', 0x02, "1", "!"}, {'2', 0x03, "2", "@"}, {'3', 0x04, "3", "#"}, {'4', 0x05, "4", "$"},
        {'5', 0x06, "5", "%"}, {'6', 0x07, "6", "^"}, {'7', 0x08, "7", "&"}, {'8', 0x09, "8", "*"},
        {'9', 0x0A, "9", "("}, {'0', 0x0B, "0", ")"}, {VK_OEM_MINUS, 0x0C, "-", "_"}, {VK_OEM_PLUS, 0x0D, "=", "+"},
        {'Q', 0x10, "q", "Q"}, {'W', 0x11, "w", "W"}, {'E', 0x12, "e", "E"}, {'R', 0x13, "r", "R"},
        {'T', 0x14, "t", "T"}, {'Y', 0x15, "y", "Y"}, {'U', 0x16, "u", "U"}, {'I', 0x17, "i", "I"},
        {'O', 0x18, "o", "O"}, {'P', 0x19, "p", "P"}, {VK_OEM_4, 0x1A, "[", "{"}, {VK_OEM_6, 0x1B, "]", "}"},
        {'A', 0x1E, "a", "A"}, {'S', 0x1F, "s", "S"}, {'D', 0x20, "d", "D"}, {'F', 0x21, "f", "F"},
        {'G', 0x22, "g", "G"}, {'H', 0x23, "h", "H"}, {'J', 0x24, "j", "J"}, {'K', 0x25, "k", "K"},
        {'L', 0x26, "l", "L"}, {VK_OEM_1, 0x27, ";", ":"}, {VK_OEM_7, 0x28, "'", "\""}, {VK_OEM_3, 0x29, "`", "~"},
        {VK_OEM_5, 0x2B, "\\", "|"}, {'Z', 0x2C, "z", "Z"}, {'X', 0x2D, "x", "X"}, {'C', 0x2E, "c", "C"},
        {'V', 0x2F, "v", "V"}, {'B', 0x30, "b", "B"}, {'N', 0x31, "n", "N"}, {'M', 0x32, "m", "M"},
        {VK_OEM_COMMA, 0x33, ",", "<"}, {VK_OEM_PERIOD, 0x34, ".", ">"}, {VK_OEM_2, 0x35, "/", "?"},
        {VK_SPACE, 0x39, " ", " "},
    };
    for (const auto& r : rows) {
        const Key key{r.vk, r.scan, static_cast<wchar_t>(r.plain[0]), static_cast<wchar_t>(r.shifted[0]), false};
        if (c == key.plain) return std::pair{key, false};
        if (c == key.shifted) return std::pair{key, true};
    }
    return std::nullopt;
}

// The keys with names (tmux's names, and a few of the PC's own).
std::optional<Key> NamedKey(std::string_view name) {
    static const struct {
        const char* name;
        Key key;
    } keys[] = {
        {"Escape", {VK_ESCAPE, 0x01, 27, 27, false}},   {"Enter", {VK_RETURN, 0x1C, 13, 13, false}},
        {"Tab", {VK_TAB, 0x0F, 9, 9, false}},           {"BSpace", {VK_BACK, 0x0E, 8, 8, false}},
        {"Space", {VK_SPACE, 0x39, ' ', ' ', false}},   {"KPEnter", {VK_RETURN, 0x1C, 13, 13, true}},
        {"Home", {VK_HOME, 0x47, 0, 0, true}},          {"End", {VK_END, 0x4F, 0, 0, true}},
        {"PPage", {VK_PRIOR, 0x49, 0, 0, true}},        {"PageUp", {VK_PRIOR, 0x49, 0, 0, true}},
        {"NPage", {VK_NEXT, 0x51, 0, 0, true}},         {"PageDown", {VK_NEXT, 0x51, 0, 0, true}},
        {"Up", {VK_UP, 0x48, 0, 0, true}},              {"Down", {VK_DOWN, 0x50, 0, 0, true}},
        {"Left", {VK_LEFT, 0x4B, 0, 0, true}},          {"Right", {VK_RIGHT, 0x4D, 0, 0, true}},
        {"IC", {VK_INSERT, 0x52, 0, 0, true}},          {"Insert", {VK_INSERT, 0x52, 0, 0, true}},
        {"DC", {VK_DELETE, 0x53, 0, 0, true}},          {"Delete", {VK_DELETE, 0x53, 0, 0, true}},
        {"F1", {VK_F1, 0x3B, 0, 0, false}},             {"F2", {VK_F2, 0x3C, 0, 0, false}},
        {"F3", {VK_F3, 0x3D, 0, 0, false}},             {"F4", {VK_F4, 0x3E, 0, 0, false}},
        {"F5", {VK_F5, 0x3F, 0, 0, false}},             {"F6", {VK_F6, 0x40, 0, 0, false}},
        {"F7", {VK_F7, 0x41, 0, 0, false}},             {"F8", {VK_F8, 0x42, 0, 0, false}},
        {"F9", {VK_F9, 0x43, 0, 0, false}},             {"F10", {VK_F10, 0x44, 0, 0, false}},
        {"F11", {VK_F11, 0x57, 0, 0, false}},           {"F12", {VK_F12, 0x58, 0, 0, false}},
        // The keypad's own cursor keys, Num Lock off: not grey.
        {"KPHome", {VK_HOME, 0x47, 0, 0, false}},       {"KPEnd", {VK_END, 0x4F, 0, 0, false}},
        {"KPLeft", {VK_LEFT, 0x4B, 0, 0, false}},       {"KPRight", {VK_RIGHT, 0x4D, 0, 0, false}},
        {"KPInsert", {VK_INSERT, 0x52, 0, 0, false}},   {"KPDelete", {VK_DELETE, 0x53, 0, 0, false}},
    };
    for (const auto& k : keys) {
        if (name == k.name) return k.key;
    }
    return std::nullopt;
}

struct KeyWriter {
    HANDLE in = INVALID_HANDLE_VALUE;
    std::vector<INPUT_RECORD> records;

    void Record(bool down, WORD vk, WORD scan, wchar_t character, DWORD state, WORD repeat = 1) {
        INPUT_RECORD r{};
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
        r.Event.KeyEvent.wRepeatCount = repeat;
        r.Event.KeyEvent.wVirtualKeyCode = vk;
        r.Event.KeyEvent.wVirtualScanCode = scan;
        r.Event.KeyEvent.uChar.UnicodeChar = character;
        r.Event.KeyEvent.dwControlKeyState = state;
        records.push_back(r);
    }
    // A key pressed and let go with the shift keys given held around it.
    void Press(const Key& key, wchar_t character, bool shift, bool ctrl, bool alt) {
        DWORD state = 0;
        if (shift) {
            state |= SHIFT_PRESSED;
            Record(true, VK_SHIFT, kShiftScan, 0, state);
        }
        if (ctrl) {
            state |= LEFT_CTRL_PRESSED;
            Record(true, VK_CONTROL, kCtrlScan, 0, state);
        }
        if (alt) {
            state |= LEFT_ALT_PRESSED;
            Record(true, VK_MENU, kAltScan, 0, state);
        }
        const DWORD key_state = state | (key.enhanced ? ENHANCED_KEY : 0);
        Record(true, key.vk, key.scan, character, key_state);
        Record(false, key.vk, key.scan, character, key_state);
        if (alt) {
            state &= ~static_cast<DWORD>(LEFT_ALT_PRESSED);
            Record(false, VK_MENU, kAltScan, 0, state);
        }
        if (ctrl) {
            state &= ~static_cast<DWORD>(LEFT_CTRL_PRESSED);
            Record(false, VK_CONTROL, kCtrlScan, 0, state);
        }
        if (shift) Record(false, VK_SHIFT, kShiftScan, 0, 0);
    }
    bool Flush() {
        if (records.empty()) return true;
        DWORD written = 0;
        const BOOL ok = ::WriteConsoleInputW(in, records.data(), static_cast<DWORD>(records.size()), &written);
        const bool all = ok && written == records.size();
        records.clear();
        return all;
    }
};

// A character typed: its key on the layout, or, for one the layout has no
// key for, a key record of the character alone (VK_PACKET, as the system
// delivers a character typed by other means than a key).
void TypeCharacter(KeyWriter& w, wchar_t c) {
    if (const auto typing = KeyTyping(c)) {
        const auto& [key, shift] = *typing;
        w.Press(key, c, shift, false, false);
        return;
    }
    constexpr WORD kVkPacket = 0xE7;
    w.Record(true, kVkPacket, 0, c, 0);
    w.Record(false, kVkPacket, 0, c, 0);
}

// ---------------------------------------------------------------- the console

struct Driver {
    HANDLE in = INVALID_HANDLE_VALUE;   // the console's input and screen buffer
    HANDLE out = INVALID_HANDLE_VALUE;
    std::wstring program;
    std::wstring directory;
    std::wstring redirect[3];  // standard input, output, error: empty for the console
    PROCESS_INFORMATION child{};
    bool started = false;
    bool detached = false;

    bool HaveConsole() const { return out != INVALID_HANDLE_VALUE; }
};

BOOL WINAPI IgnoreControl(DWORD) { return TRUE; }

// A console without a window, held by a helper long enough to attach to it.
std::string OpenConsole(Driver& d) {
    if (d.HaveConsole()) return {};
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" --hold";
    bool attached = false;
    DWORD why = 0;
    // The holder's console exists once its start-up has made it; a busy
    // machine may keep Wine from making it for a while, and a holder that
    // never gives one is tried again with a new one.
    for (int attempt = 0; attempt < 3 && !attached; ++attempt) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION holder{};
        if (!::CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                              &holder)) {
            return Error("cannot start the console's holder");
        }
        ::FreeConsole();
        for (int i = 0; i < 500 && !attached; ++i) {
            attached = ::AttachConsole(holder.dwProcessId) != FALSE;
            if (attached) break;
            why = ::GetLastError();
            if (::WaitForSingleObject(holder.hProcess, 10) != WAIT_TIMEOUT) break;  // the holder is gone
        }
        ::TerminateProcess(holder.hProcess, 0);
        ::WaitForSingleObject(holder.hProcess, 5000);
        ::CloseHandle(holder.hProcess);
        ::CloseHandle(holder.hThread);
    }
    if (!attached) {
        ::SetLastError(why);
        return Error("cannot attach to the console");
    }
    // The driver outlives every event the console raises.
    ::SetConsoleCtrlHandler(IgnoreControl, TRUE);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    d.in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         OPEN_EXISTING, 0, nullptr);
    d.out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
    if (d.in == INVALID_HANDLE_VALUE || d.out == INVALID_HANDLE_VALUE) return Error("cannot open the console");
    return {};
}

// The window and the buffer made the size given, as a user's resizing of
// the window leaves them, and the console's size event then: the programs
// in the console learn the new size from it. The window never passes
// through a size smaller than the old and the new one (the buffer may not
// be smaller than the window, nor the window larger than the buffer), and
// the event is written once both are as they stay: a console raises its
// own when the buffer changes, whatever the window is at that moment.
std::string Resize(Driver& d, int columns, int rows, int buffer_rows, int top) {
    if (columns < 1 || rows < 1 || buffer_rows < rows || top < 0 || top + rows > buffer_rows) return "error no such size";
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(d.out, &info)) return Error("cannot measure the console");
    const SHORT old_columns = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
    const SHORT old_rows = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
    SMALL_RECT fits{0, 0, static_cast<SHORT>(std::min<int>(old_columns, columns) - 1),
                    static_cast<SHORT>(std::min<int>(old_rows, rows) - 1)};
    ::SetConsoleWindowInfo(d.out, TRUE, &fits);
    const COORD buffer{static_cast<SHORT>(columns), static_cast<SHORT>(buffer_rows)};
    if (!::SetConsoleScreenBufferSize(d.out, buffer)) return Error("cannot size the screen buffer");
    SMALL_RECT window{0, static_cast<SHORT>(top), static_cast<SHORT>(columns - 1), static_cast<SHORT>(top + rows - 1)};
    if (!::SetConsoleWindowInfo(d.out, TRUE, &window)) return Error("cannot size the window");
    INPUT_RECORD event{};
    event.EventType = WINDOW_BUFFER_SIZE_EVENT;
    event.Event.WindowBufferSizeEvent.dwSize = buffer;
    DWORD written = 0;
    if (!::WriteConsoleInputW(d.in, &event, 1, &written)) return Error("cannot write the size event");
    return "ok";
}

HANDLE OpenRedirect(const std::wstring& path, int which) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (which == 0) {
        return ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// ---------------------------------------------------------------- bells

// The program's bell is Beep, which leaves nothing in the console. The
// driver starts the program as its debugger and counts the calls: a
// breakpoint on Beep's first instruction, put back after each call has
// stepped over it. Kernel32 and kernelbase lie at the same address in
// every process of the session, so Beep's address is the driver's own.
struct BellWatch {
    std::uintptr_t address = 0;
    std::uint8_t original = 0;
    std::atomic<bool> armed{false};
    DWORD stepping_thread = 0;
    std::atomic<long> bells{0};

    void Arm(HANDLE process) {
        if (armed || address == 0) return;
        std::uint8_t found = 0;
        SIZE_T n = 0;
        // The byte in the program is the driver's: the same code.
        if (!::ReadProcessMemory(process, reinterpret_cast<void*>(address), &found, 1, &n) || n != 1) return;
        if (found != *reinterpret_cast<const std::uint8_t*>(address)) return;
        original = found;
        armed = Write(process, 0xCC);
    }
    bool Write(HANDLE process, std::uint8_t byte) const {
        SIZE_T n = 0;
        const bool ok = ::WriteProcessMemory(process, reinterpret_cast<void*>(address), &byte, 1, &n) && n == 1;
        ::FlushInstructionCache(process, reinterpret_cast<void*>(address), 1);
        return ok;
    }
};

struct DebugRun {
    // Asked by the command thread, done by the debugger's thread, which
    // alone may start the program and wait for its debug events.
    std::wstring program, line, directory;
    DWORD flags = 0;
    STARTUPINFOW startup{};
    HANDLE asked = nullptr, answered = nullptr;
    BOOL made = FALSE;
    DWORD why = 0;
    PROCESS_INFORMATION child{};
    BellWatch watch;
};

DebugRun g_run;

DWORD WINAPI DebugThread(void*) {
    ::WaitForSingleObject(g_run.asked, INFINITE);
    g_run.made = ::CreateProcessW(g_run.program.c_str(), g_run.line.data(), nullptr, nullptr, TRUE,
                                  DEBUG_ONLY_THIS_PROCESS | g_run.flags, nullptr,
                                  g_run.directory.empty() ? nullptr : g_run.directory.c_str(), &g_run.startup,
                                  &g_run.child);
    g_run.why = ::GetLastError();
    ::SetEvent(g_run.answered);
    if (!g_run.made) return 0;
    BellWatch& watch = g_run.watch;
    for (;;) {
        DEBUG_EVENT e{};
        if (!::WaitForDebugEvent(&e, INFINITE)) return 0;
        DWORD status = DBG_CONTINUE;
        switch (e.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (e.u.CreateProcessInfo.hFile) ::CloseHandle(e.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (e.u.LoadDll.hFile) ::CloseHandle(e.u.LoadDll.hFile);
            watch.Arm(g_run.child.hProcess);
            break;
        case EXCEPTION_DEBUG_EVENT: {
            const EXCEPTION_RECORD& x = e.u.Exception.ExceptionRecord;
            const auto at = reinterpret_cast<std::uintptr_t>(x.ExceptionAddress);
            if (x.ExceptionCode == EXCEPTION_BREAKPOINT && watch.armed && at == watch.address) {
                ++watch.bells;
                // Beep's own first byte back, one instruction stepped, the
                // breakpoint set again.
                watch.Write(g_run.child.hProcess, watch.original);
                HANDLE thread = ::OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, e.dwThreadId);
                CONTEXT context{};
                context.ContextFlags = CONTEXT_CONTROL;
                if (thread && ::GetThreadContext(thread, &context)) {
                    context.Rip = watch.address;
                    context.EFlags |= 0x100;  // the trap flag: one step
                    ::SetThreadContext(thread, &context);
                    watch.stepping_thread = e.dwThreadId;
                }
                if (thread) ::CloseHandle(thread);
            } else if (x.ExceptionCode == EXCEPTION_SINGLE_STEP && e.dwThreadId == watch.stepping_thread) {
                watch.stepping_thread = 0;
                watch.Write(g_run.child.hProcess, 0xCC);
            } else if (x.ExceptionCode == EXCEPTION_BREAKPOINT && !watch.armed) {
                // The loader's breakpoint once the program is loaded.
                watch.Arm(g_run.child.hProcess);
            } else {
                // Everything else is the program's own to handle.
                status = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        }
        default:
            break;
        }
        const bool ended = e.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
        ::ContinueDebugEvent(e.dwProcessId, e.dwThreadId, status);
        if (ended) return 0;
    }
}

std::string Start(Driver& d, const std::string& command_line) {
    if (d.started) return "error the program was started already";
    if (d.program.empty()) return "error no program named";
    if (!d.detached) {
        if (std::string why = OpenConsole(d); !why.empty()) return why;
    }
    HANDLE handles[3] = {d.in, d.out, d.out};
    HANDLE opened[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i) {
        if (d.redirect[i].empty() && !d.detached) continue;
        opened[i] = OpenRedirect(d.redirect[i].empty() ? std::wstring(L"NUL") : d.redirect[i], i);
        if (opened[i] == INVALID_HANDLE_VALUE) {
            for (HANDLE h : opened) {
                if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
            }
            return Error("cannot open a redirected file");
        }
        handles[i] = opened[i];
    }
    g_run.startup.cb = sizeof g_run.startup;
    g_run.startup.dwFlags = STARTF_USESTDHANDLES;
    g_run.startup.hStdInput = handles[0];
    g_run.startup.hStdOutput = handles[1];
    g_run.startup.hStdError = handles[2];
    g_run.program = d.program;
    g_run.line = Wide(command_line);
    g_run.directory = d.directory;
    g_run.flags = d.detached ? DETACHED_PROCESS : 0;
    g_run.watch.address = reinterpret_cast<std::uintptr_t>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "Beep")));
    g_run.asked = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_run.answered = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = ::CreateThread(nullptr, 0, DebugThread, nullptr, 0, nullptr);
    if (thread == nullptr) return Error("cannot start the debugger's thread");
    ::CloseHandle(thread);
    ::SetEvent(g_run.asked);
    ::WaitForSingleObject(g_run.answered, INFINITE);
    for (HANDLE h : opened) {
        if (h != nullptr) ::CloseHandle(h);
    }
    if (!g_run.made) {
        ::SetLastError(g_run.why);
        return Error("cannot start the program");
    }
    d.child = g_run.child;
    d.started = true;
    return "ok " + std::to_string(d.child.dwProcessId);
}

bool ProcessedInput(const Driver& d) {
    DWORD mode = 0;
    return ::GetConsoleMode(d.in, &mode) && (mode & ENABLE_PROCESSED_INPUT) != 0;
}

// The console's own event, sent to every process of the console.
bool RaiseControl(DWORD event) { return ::GenerateConsoleCtrlEvent(event, 0) != FALSE; }

std::string Keys(Driver& d, std::istringstream& names) {
    KeyWriter w{d.in, {}};
    std::string name;
    while (names >> name) {
        bool shift = false, ctrl = false, alt = false;
        std::string_view rest(name);
        while (rest.size() > 2 && rest[1] == '-' && (rest[0] == 'S' || rest[0] == 'C' || rest[0] == 'M')) {
            (rest[0] == 'S' ? shift : rest[0] == 'C' ? ctrl : alt) = true;
            rest.remove_prefix(2);
        }
        if (ctrl && !shift && !alt && (rest == "c" || rest == "C")) {
            // Ctrl-C: the console takes it as its event while it processes
            // input, and passes the key on otherwise.
            if (ProcessedInput(d)) {
                if (!w.Flush() || !RaiseControl(CTRL_C_EVENT)) return Error("cannot raise Ctrl-C");
                continue;
            }
        }
        if (ctrl && rest == "Break") {
            if (!w.Flush() || !RaiseControl(CTRL_BREAK_EVENT)) return Error("cannot raise Ctrl-Break");
            continue;
        }
        if (const auto key = NamedKey(rest)) {
            // The console's characters for Shift-Tab, Ctrl-Enter,
            // Ctrl-Backspace and Ctrl-Tab.
            wchar_t character = key->plain;
            if (key->vk == VK_TAB && (shift || ctrl)) character = 0;
            if (ctrl && key->vk == VK_RETURN) character = 10;
            if (ctrl && key->vk == VK_BACK) character = 127;
            w.Press(*key, character, shift, ctrl, alt);
            continue;
        }
        if (rest == "BTab") {
            w.Press(*NamedKey("Tab"), 0, true, ctrl, alt);
            continue;
        }
        const std::wstring text = Wide(rest);
        if (text.size() == 1) {
            if (const auto typing = KeyTyping(text[0])) {
                const auto& [key, needs_shift] = *typing;
                const bool shifted = shift || needs_shift;
                wchar_t character = shifted ? key.shifted : key.plain;
                if (ctrl) {
                    // Ctrl with a letter gives its control code; with
                    // [ \ ] the codes 27 to 29; with Shift and 6 or the
                    // minus key 30 and 31; other keys (Ctrl-2 among them)
                    // none.
                    if (key.plain >= L'a' && key.plain <= L'z') character = static_cast<wchar_t>(key.plain - L'a' + 1);
                    else if (key.plain == L'[') character = 27;
                    else if (key.plain == L'\\') character = 28;
                    else if (key.plain == L']') character = 29;
                    else if (key.plain == L'6' && shifted) character = 30;
                    else if (key.plain == L'-' && shifted) character = 31;
                    else character = 0;
                }
                w.Press(key, character, shifted, ctrl, alt);
                continue;
            }
        }
        return "error no key named " + name;
    }
    if (!w.Flush()) return Error("cannot write the key records");
    return "ok";
}

std::string Type(Driver& d, const std::string& text) {
    KeyWriter w{d.in, {}};
    for (wchar_t c : Wide(text)) TypeCharacter(w, c);
    if (!w.Flush()) return Error("cannot write the key records");
    return "ok";
}

std::string RawRecord(Driver& d, std::istringstream& fields) {
    unsigned down = 0, vk = 0, scan = 0, character = 0, state = 0, repeat = 1;
    fields >> std::hex >> down >> vk >> scan >> character >> state;
    if (!fields) return "error a record is: down vk scan character state [repeat]";
    fields >> repeat;
    KeyWriter w{d.in, {}};
    w.Record(down != 0, static_cast<WORD>(vk), static_cast<WORD>(scan), static_cast<wchar_t>(character), state,
             static_cast<WORD>(repeat == 0 ? 1 : repeat));
    if (!w.Flush()) return Error("cannot write the key record");
    return "ok";
}

std::string Screen(Driver& d) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(d.out, &info)) return Error("cannot measure the console");
    const SMALL_RECT w = info.srWindow;
    const int columns = w.Right - w.Left + 1;
    const int rows = w.Bottom - w.Top + 1;
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(columns));
    for (int row = 0; row < rows; ++row) {
        SMALL_RECT region{w.Left, static_cast<SHORT>(w.Top + row), w.Right, static_cast<SHORT>(w.Top + row)};
        if (!::ReadConsoleOutputW(d.out, cells.data(), COORD{static_cast<SHORT>(columns), 1}, COORD{0, 0}, &region)) {
            return Error("cannot read the console's cells");
        }
        std::string line = "row " + std::to_string(row + 1) + " ";
        line.reserve(line.size() + 8 * static_cast<std::size_t>(columns));
        for (const CHAR_INFO& c : cells) line += Hex(c.Char.UnicodeChar, 4) + Hex(c.Attributes, 4);
        Answer(line);
    }
    return "ok " + std::to_string(columns) + " " + std::to_string(rows);
}

std::string Cursor(Driver& d) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    CONSOLE_CURSOR_INFO shape{};
    if (!::GetConsoleScreenBufferInfo(d.out, &info) || !::GetConsoleCursorInfo(d.out, &shape)) {
        return Error("cannot read the cursor");
    }
    return "ok " + std::to_string(info.dwCursorPosition.Y - info.srWindow.Top + 1) + " " +
           std::to_string(info.dwCursorPosition.X - info.srWindow.Left + 1) + " " + (shape.bVisible ? "1" : "0") + " " +
           std::to_string(shape.dwSize);
}

std::string Modes(Driver& d) {
    DWORD in_mode = 0, out_mode = 0;
    CONSOLE_CURSOR_INFO shape{};
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleMode(d.in, &in_mode) || !::GetConsoleMode(d.out, &out_mode) ||
        !::GetConsoleCursorInfo(d.out, &shape) || !::GetConsoleScreenBufferInfo(d.out, &info)) {
        return Error("cannot read the console's modes");
    }
    return "ok input-mode " + Hex(in_mode, 4) + " output-mode " + Hex(out_mode, 4) + " cursor " +
           (shape.bVisible ? "shown " : "hidden ") + std::to_string(shape.dwSize) + " attribute " +
           Hex(info.wAttributes, 4) + " code-pages " + std::to_string(::GetConsoleCP()) + " " +
           std::to_string(::GetConsoleOutputCP());
}

std::string WaitExit(Driver& d, DWORD milliseconds) {
    if (!d.started) return "error the program was not started";
    if (::WaitForSingleObject(d.child.hProcess, milliseconds) != WAIT_OBJECT_0) return "ok running";
    DWORD code = 0;
    ::GetExitCodeProcess(d.child.hProcess, &code);
    return "ok exited " + std::to_string(code);
}

std::string Echo(Driver& d, const std::string& text) {
    const std::wstring line = Wide(text) + L"\r\n";
    DWORD written = 0;
    if (!::WriteConsoleW(d.out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
        return Error("cannot write to the console");
    }
    return "ok";
}

void EndProgram(Driver& d) {
    if (!d.started) return;
    if (::WaitForSingleObject(d.child.hProcess, 0) != WAIT_OBJECT_0) {
        ::TerminateProcess(d.child.hProcess, 1);
        ::WaitForSingleObject(d.child.hProcess, 5000);
    }
}

std::string Perform(Driver& d, const std::string& line, bool& quit) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string rest;
    if (const auto space = line.find(' '); space != std::string::npos) rest = line.substr(space + 1);
    if (command == "quit") {
        quit = true;
        return "ok";
    }
    if (command == "program") {
        d.program = Wide(rest);
        return "ok";
    }
    if (command == "directory") {
        d.directory = Wide(rest);
        return "ok";
    }
    if (command == "input" || command == "output" || command == "error") {
        const int which = command == "input" ? 0 : command == "output" ? 1 : 2;
        d.redirect[which] = rest == "console" ? std::wstring() : Wide(rest);
        return "ok";
    }
    if (command == "no-console") {
        d.detached = true;
        return "ok";
    }
    if (command == "environment") {
        const auto equals = rest.find('=');
        if (equals == std::string::npos) return "error environment NAME=value";
        const std::wstring name = Wide(rest.substr(0, equals));
        const std::wstring value = Wide(rest.substr(equals + 1));
        ::SetEnvironmentVariableW(name.c_str(), value.c_str());
        return "ok";
    }
    if (command == "start") return Start(d, rest);
    if (command == "size") {
        int columns = 0, rows = 0, buffer_rows = 0, top = 0;
        words >> columns >> rows;
        if (!(words >> buffer_rows)) buffer_rows = rows;
        if (!(words >> top)) top = 0;
        if (std::string why = OpenConsole(d); !why.empty()) return why;
        return Resize(d, columns, rows, buffer_rows, top);
    }
    if (command == "wait-exit") {
        long milliseconds = 0;
        words >> milliseconds;
        return WaitExit(d, static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds));
    }
    if (command == "exitcode") {
        const std::string state = WaitExit(d, 0);
        return state.rfind("ok exited ", 0) == 0 ? "ok " + state.substr(10) : state;
    }
    if (command == "suspend" || command == "resume") {
        if (!d.started) return "error the program was not started";
        const DWORD count = command == "suspend" ? ::SuspendThread(d.child.hThread) : ::ResumeThread(d.child.hThread);
        if (count == static_cast<DWORD>(-1)) return Error("cannot " + command + " the program");
        return "ok";
    }
    if (command == "terminate") {
        EndProgram(d);
        return "ok";
    }
    if (command == "bells") {
        if (!d.started) return "ok 0";
        return g_run.watch.armed ? "ok " + std::to_string(g_run.watch.bells.load()) : "error the bell is not watched";
    }
    if (!d.HaveConsole()) return "error no console yet";
    if (command == "keys") return Keys(d, words);
    if (command == "type") return Type(d, rest);
    if (command == "record") return RawRecord(d, words);
    if (command == "control") {
        if (rest != "c" && rest != "break") return "error control c or control break";
        if (!RaiseControl(rest == "c" ? CTRL_C_EVENT : CTRL_BREAK_EVENT)) return Error("cannot raise the event");
        return "ok";
    }
    if (command == "screen") return Screen(d);
    if (command == "cursor") return Cursor(d);
    if (command == "modes") return Modes(d);
    if (command == "echo") return Echo(d, rest);
    return "error no command " + command;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && std::wstring_view(argv[1]) == L"--hold") {
        // The helper that holds the console until the driver is attached.
        ::Sleep(INFINITE);
        return 0;
    }
    g_commands = ::GetStdHandle(STD_INPUT_HANDLE);
    g_answers = ::GetStdHandle(STD_OUTPUT_HANDLE);
    // The program started later inherits the console's handles and its
    // redirected files, never the driver's own pipe.
    ::SetHandleInformation(g_commands, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(g_answers, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(::GetStdHandle(STD_ERROR_HANDLE), HANDLE_FLAG_INHERIT, 0);
    Driver d;
    bool quit = false;
    while (!quit) {
        const std::optional<std::string> line = ReadCommand();
        if (!line) break;
        if (line->empty()) continue;
        Answer(Perform(d, *line, quit));
    }
    EndProgram(d);
    return 0;
}
