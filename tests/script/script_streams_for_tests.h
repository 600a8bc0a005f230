// Test support: the script face's streams in memory, on the scripted
// machine (its standard error lines and its end from outside).
#pragma once

#include <string>
#include <string_view>

#include "pc/scripted_platform.h"
#include "script/script_streams.h"

namespace vx::test {

struct MemoryStreams : ScriptStreams {
    MemoryStreams() { machine.console_restored = true; }

    Platform& Machine() override { return machine; }
    bool Write(std::string_view text, std::string& why) override {
        if (write_fails) {
            why = "No space left on device";
            return false;
        }
        out += text;
        return true;
    }
    bool ReadInput(std::string& text, std::string&) override {
        text = in;
        return true;
    }
    bool ShowsUtf8() const override { return utf8; }
    void HoldEndSignals() override { ++holds; }
    void ReleaseEndSignals() override { ++releases; }

    ScriptedPlatform machine;
    std::string out, in;
    bool utf8 = true;
    bool write_fails = false;
    int holds = 0, releases = 0;
};

}  // namespace vx::test
