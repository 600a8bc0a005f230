// The script face's streams on Windows: the standard handles, the console
// written in its own wide characters, the command line's words turned into
// the code page 437 names the file layer opens.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <optional>
#include <string>

#include "pc/cp437.h"
#include "script/field_text.h"
#include "script/script_streams.h"

namespace vx {

namespace {

std::string SystemErrorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD n = ::FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    for (DWORD i = 0; i < n; ++i) {
        if (text[i] == L'\r' || text[i] == L'\n') break;
        AppendUtf8(out, static_cast<char32_t>(text[i]));
    }
    if (text != nullptr) ::LocalFree(text);
    if (out.empty()) out = "system error " + std::to_string(error);
    return out;
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode);
}

// UTF-8 as the console's wide characters; bytes that are not UTF-8 as
// U+FFFD.
std::wstring WideText(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char32_t ch = NextUtf8(text, at).value_or(U'\uFFFD');
        if (ch >= 0x10000) {
            wide += static_cast<wchar_t>(0xD800 + ((ch - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((ch - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(ch);
        }
    }
    return wide;
}

// The console's end of a run, as the signal the run's ending knows it by:
// Ctrl-C and Ctrl-Break an interrupt, a closed console, a logoff or a
// shutdown a termination (which keeps the changes).
std::atomic<int> end_signal{0};
// Set once the load and the save have ended, for a handler that waits.
HANDLE save_ended = nullptr;

BOOL WINAPI OnConsoleEnd(DWORD event) {
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    int none = 0;
    end_signal.compare_exchange_strong(none, interrupt ? SIGINT : SIGTERM);
    // The system ends the process once this handler returns from a closed
    // console, a logoff or a shutdown: the save is given the time it takes
    // to stop at its next step, within what the system grants.
    if (!interrupt && save_ended != nullptr) ::WaitForSingleObject(save_ended, 4000);
    return TRUE;
}

class WindowsScriptMachine : public ScriptMachine {
public:
    void CheckOutsideEnd() override {
        if (const int signal_number = end_signal.load(); signal_number != 0) throw OutsideEnd{signal_number};
    }
};

class WindowsScriptStreams : public ScriptStreams {
public:
    ~WindowsScriptStreams() override { ReleaseEndSignals(); }

    Platform& Machine() override { return machine_; }

    bool Write(std::string_view text, std::string& why) override {
        HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
        if (IsConsole(out)) {
            const std::wstring wide = WideText(text);
            for (std::size_t at = 0; at < wide.size();) {
                DWORD written = 0;
                const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 1 << 14));
                if (!::WriteConsoleW(out, wide.data() + at, chunk, &written, nullptr) || written == 0) {
                    why = SystemErrorText(::GetLastError());
                    return false;
                }
                at += written;
            }
            return true;
        }
        while (!text.empty()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20));
            if (!::WriteFile(out, text.data(), chunk, &written, nullptr) || written == 0) {
                why = SystemErrorText(::GetLastError());
                return false;
            }
            text.remove_prefix(written);
        }
        return true;
    }

    bool ReadInput(std::string& text, std::string& why) override {
        HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
        char buffer[1 << 16];
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(in, buffer, sizeof buffer, &got, nullptr)) {
                const DWORD error = ::GetLastError();
                // The writing end of a pipe closed: the end of the input.
                if (error == ERROR_BROKEN_PIPE) return true;
                why = SystemErrorText(error);
                return false;
            }
            if (got == 0) return true;
            text.append(buffer, got);
        }
    }

    // A console shows the glyphs whatever its code page (WriteConsoleW);
    // a file or a pipe takes UTF-8.
    bool ShowsUtf8() const override { return true; }

    // The names the file layer opens are code page 437 bytes, as the
    // editor's command tail gives them; a character the code page lacks
    // becomes '?', which no name may hold.
    std::string PathOf(std::string_view word) const override {
        std::string path;
        for (std::size_t at = 0; at < word.size();) {
            const std::optional<char32_t> ch = NextUtf8(word, at);
            if (ch && *ch < 0x80) {
                path += static_cast<char>(*ch);
                continue;
            }
            const std::uint8_t code = ch ? Cp437FromUnicode(*ch) : 0;
            path += code != 0 ? static_cast<char>(code) : '?';
        }
        return path;
    }

    void HoldEndSignals() override {
        if (held_) return;
        if (save_ended == nullptr) save_ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ::ResetEvent(save_ended);
        held_ = ::SetConsoleCtrlHandler(OnConsoleEnd, TRUE) != 0;
    }

    void ReleaseEndSignals() override {
        if (!held_) return;
        ::SetConsoleCtrlHandler(OnConsoleEnd, FALSE);
        ::SetEvent(save_ended);
        held_ = false;
    }

private:
    WindowsScriptMachine machine_;
    bool held_ = false;
};

}  // namespace

std::unique_ptr<ScriptStreams> OpenScriptStreams() { return std::make_unique<WindowsScriptStreams>(); }

}  // namespace vx
