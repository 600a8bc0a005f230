// Editor sessions for tests: a definition file in a scratch directory, a
// key script, the whole run, then the screen, the cursor and the file.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file/definition_file.h"
#include "run/program_flow.h"
#include "session/session.h"
#include "pc/scripted_platform.h"
#include "screen/key_text.h"
#include "support/printers.h"
#include "support/session.h"

namespace vx::test {

// A character key in a list of keys.
constexpr KeyText Typed(char ch) { return KeyText::Character(static_cast<std::uint8_t>(ch)); }

struct EditorSession {
    explicit EditorSession(const std::string& bytes = DefinitionFileOf("Title"), const std::string& name = "menu.def")
        : path(dir / name), original(bytes) {
        WriteBytes(path, bytes);
    }

    // The keys pressed, by their key texts.
    EditorSession& Keys(std::initializer_list<KeyText> keys) {
        for (const KeyText& key : keys) p.Key(key.Event());
        return *this;
    }
    EditorSession& Keys(const std::vector<KeyText>& keys) {
        for (const KeyText& key : keys) p.Key(key.Event());
        return *this;
    }
    // Key events as the keyboard gives them, for those that have no key
    // text of their own.
    EditorSession& Events(std::initializer_list<KeyEvent> events) {
        for (const KeyEvent& event : events) p.Key(event);
        return *this;
    }
    EditorSession& Text(const std::string& text) {
        p.Text(text);
        return *this;
    }
    // ESC and an empty menu title: the closing routine saves and ends.
    EditorSession& Save() { return Keys({kEscKey, kEnterKey}); }

    int Run() { return RunValdrix(session, path); }

    std::string Bytes() const { return ReadBytes(path); }
    // The 41 lines of the file: the title, then definition and command of
    // each slot (line 2k - 1 and 2k for slot k).
    std::array<std::string, 41> Lines() const { return ParseDefinitionBytes(Bytes()).lines; }

    ScratchDir dir;
    std::string path;
    std::string original;
    ScriptedPlatform p;
    // The run's session, fresh until Run and as the run left it afterwards.
    Session session{p};
};

// The bytes of a definition file with these 41 lines.
inline std::string FileOf(const std::array<std::string, 41>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// The 41 lines of the fixture written by DefinitionFileOf.
inline std::array<std::string, 41> FixtureLines(const std::string& title = "Title") {
    return ParseDefinitionBytes(DefinitionFileOf(title)).lines;
}

// The line of the file holding slot `slot`'s definition or command line.
inline std::size_t DefinitionLine(int slot) { return static_cast<std::size_t>(2 * slot - 1); }
inline std::size_t CommandLine(int slot) { return static_cast<std::size_t>(2 * slot); }

// An expected page 0 worked out from a case's inputs (a whole screen that
// stays the same is a picture: support/snapshot.h): characters and
// attributes of the 25 rows, blank to begin with.
struct ExpectedScreen {
    // `blank` is the console attribute the screen was cleared in.
    explicit ExpectedScreen(int blank = 7) {
        text.fill(std::string(80, ' '));
        attr.fill(std::string(80, static_cast<char>(blank)));
    }

    // Writes `s` from (row, column) on, running on into the next row past
    // column 80, as a text written straight into video memory does.
    ExpectedScreen& Put(int row, int column, const std::string& s, int attribute) {
        int cell = (row - 1) * 80 + (column - 1);
        for (char c : s) {
            if (cell >= 25 * 80) break;
            text[static_cast<std::size_t>(cell / 80)][static_cast<std::size_t>(cell % 80)] = c;
            attr[static_cast<std::size_t>(cell / 80)][static_cast<std::size_t>(cell % 80)] =
                static_cast<char>(attribute);
            ++cell;
        }
        return *this;
    }

    // A double-line frame from row 1 to `bottom`, columns 1 to 80.
    ExpectedScreen& Frame(int bottom, int attribute) {
        const std::string horizontal(78, '\xCD');
        Put(1, 1, "\xC9" + horizontal + "\xBB", attribute);
        for (int row = 2; row < bottom; ++row) {
            Put(row, 1, "\xBA", attribute);
            Put(row, 80, "\xBA", attribute);
        }
        Put(bottom, 1, "\xC8" + horizontal + "\xBC", attribute);
        return *this;
    }

    std::array<std::string, 25> text;
    std::array<std::string, 25> attr;
};

}  // namespace vx::test
