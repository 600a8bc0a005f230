// What a run of the script face meets besides the menu file: standard
// output (what --print prints), standard input (the changes --apply
// takes), standard error, and the machine the file's load and save look on
// for an end from outside. The process's own are the system's
// (posix_script_streams, windows_script_streams); a test gives its own.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pc/platform.h"

namespace vx {

// The machine of a script run: no screen, no keys, no console to set or
// put back. Standard error is the machine's (Platform::StderrLine); a
// system's streams look for an end from outside in CheckOutsideEnd.
class ScriptMachine : public Platform {
public:
    bool KeyPending() override { return false; }
    // Nothing of the script face waits for a key.
    KeyEvent TakeKey() override { throw ScriptEnded{}; }
    void WaitForInput() override {}
    void DiscardTypeAhead() override {}
    bool StdinIsConsole() const override { return false; }
    bool StdoutIsConsole() const override { return false; }
    void SaveBreakSetting() override {}
    void RestoreConsole() override {}

protected:
    void RingBell() override {}
    // Console output is not used: what the script face prints goes through
    // its streams.
    void WriteStdout(std::uint8_t) override {}
};

class ScriptStreams {
public:
    virtual ~ScriptStreams() = default;

    // The machine for the file's load and save, and for standard error.
    virtual Platform& Machine() = 0;
    // Writes all of `text` to standard output; false, with the reason in
    // `why`, when it cannot.
    virtual bool Write(std::string_view text, std::string& why) = 0;
    // Reads standard input to its end; false, with the reason in `why`,
    // when it cannot.
    virtual bool ReadInput(std::string& text, std::string& why) = 0;
    // Whether the reader of standard output takes UTF-8: the locale's
    // character set (a console shows the glyphs whatever it is).
    virtual bool ShowsUtf8() const = 0;
    // The path a word of the command line names, as the file layer opens
    // it: the word itself; on Windows, its code page 437 bytes.
    virtual std::string PathOf(std::string_view word) const { return std::string(word); }
    // From the load until the save has ended, a hangup, a termination or an
    // interrupt does not end the process at once: the load or the save
    // stops at its next look (CheckOutsideEnd) with the file whole.
    virtual void HoldEndSignals() {}
    virtual void ReleaseEndSignals() {}
};

// The process's own streams.
std::unique_ptr<ScriptStreams> OpenScriptStreams();

}  // namespace vx
