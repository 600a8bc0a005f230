// A machine for tests: keys are fed in as a script; video memory, the
// cursor, the bell count and what went to standard output are read out.
//
// The script is a list of batches. The first batch is waiting when the run
// starts; each further batch arrives only when the program next blocks for
// input with nothing waiting, as keys typed later would. When the program
// waits and the script is used up, ScriptEnded ends the session.
#pragma once

#include <csignal>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/platform.h"

namespace vx {

class ScriptedPlatform : public Platform {
public:
    // Adds keys to the last batch.
    ScriptedPlatform& Key(KeyEvent key);
    ScriptedPlatform& Char(std::uint8_t ch) { return Key({ch, 0}); }
    ScriptedPlatform& Text(std::string_view text);
    ScriptedPlatform& Extended(std::uint8_t scan) { return Key({0, scan}); }
    ScriptedPlatform& Break() { return Key({0, 0}); }
    // The run is told to end from outside by `signal_number` where the
    // program takes a key at this point of the script.
    ScriptedPlatform& OutsideEndSignal(int signal_number);
    // Starts a new batch: what follows arrives after the program next waits.
    ScriptedPlatform& Later();

    bool stdin_is_console = true;
    bool stdout_is_console = true;
    std::string stdout_bytes;  // console output while stdout is redirected
    int waits = 0;              // times the program blocked for input
    bool break_setting_saved = false;
    bool console_restored = false;
    int discarded = 0;          // keys dropped by DiscardTypeAhead
    // CheckOutsideEnd throws OutsideEnd{end_signal_at_check} at its call
    // number `end_at_check` (counted from 1; 0: never).
    int end_at_check = 0;
    int end_signal_at_check = SIGHUP;
    int checks = 0;             // CheckOutsideEnd calls so far
    int outside_end_given = 0;  // the signal of the end from outside given, 0: none
    std::vector<std::string> stderr_lines;  // lines written to standard error
    bool stderr_before_restore = false;     // one came while the console was held
    // Called each time the program takes an item of the script, just
    // before it is given out: a place to look at the machine between keys.
    std::function<void()> at_each_key;

    bool KeyPending() override;
    KeyEvent TakeKey() override;
    void WaitForInput() override;
    void DiscardTypeAhead() override;
    void CheckOutsideEnd() override;
    bool StdinIsConsole() const override { return stdin_is_console; }
    bool StdoutIsConsole() const override { return stdout_is_console; }
    void SaveBreakSetting() override { break_setting_saved = true; }
    void RestoreConsole() override { console_restored = true; }
    void StderrLine(std::string_view text) override {
        stderr_before_restore = stderr_before_restore || !console_restored;
        stderr_lines.emplace_back(text);
    }

    // Page 0 as text, one string per row, each cell's code page 437 code
    // as a byte.
    std::vector<std::string> Rows() const;
    std::string Row(int row) const;
    // The attributes of one row, one byte per cell.
    std::string AttrRow(int row) const;

protected:
    void RingBell() override {}
    void WriteStdout(std::uint8_t ch) override { stdout_bytes.push_back(static_cast<char>(ch)); }

private:
    // A key, or (end_signal != 0) the end of the run from outside.
    struct ScriptItem {
        KeyEvent key;
        int end_signal = 0;
    };
    std::deque<ScriptItem> waiting_;
    std::deque<std::deque<ScriptItem>> later_;
    ScriptedPlatform& Add(ScriptItem item);
    void ArriveOrEnd();
};

}  // namespace vx
