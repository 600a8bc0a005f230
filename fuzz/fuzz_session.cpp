// Whole sessions: any file, then any keys in any order, run from program
// start to the end of the run on the scripted platform.
//
// After every key: nothing was written outside the four pages of video
// memory, the hardware cursor is on the 80 x 25
// screen and the console cursor on it or waiting at column 81, the program
// is in one of its states that take keys, reached by a transition the
// editor has, and the stack is no deeper than the deepest place a key is
// taken from (so page changes do not make it grow).
//
// At the end: the run ended by EndProgram, a fatal report, a break, an end
// from outside or a key budget used up (never by an escaped exception, a
// crash or a hang), with a fatal report exactly when the file could not be
// loaded. When it saved, the file holds the bytes of the table the closing
// routine wrote, loading them gives that table back, and every field no
// field entry touched since the last load is what that load made of the
// file. When it did not save, the file is byte for byte as it was. No
// temporary file is left behind; a copy of the table (NAME.save) exactly
// when a hangup, a termination or a failed save ended a run with edits.
//
// Input:
//   byte 0      bits 0-1: the command line: 0 the file's name, 1 /NEW and
//               the name, 2 too short, 3 the name of a file that does not
//               exist; bit 2: standard output redirected; bit 3: standard
//               input redirected
//   bytes 1-2   little-endian: the look for an end from outside
//               (CheckOutsideEnd, counted from 1) at which the run is told
//               to end; 0: never
//   byte 3      the signal of that end: SIGHUP, SIGTERM, SIGQUIT, SIGINT by
//               its value mod 4
//   bytes 4-5   little-endian: the length of the file (cut to what follows)
//   the file's bytes, then key events:
//     1 to 255       that character key
//     0, s           the extended key with scan code s (0, 0: the break),
//                    except for these three:
//     0, 251, c, s   the key event {c, s} as it stands (224 or 240 with a
//                    scan code, say)
//     0, 252, n      the run is told to end from outside by signal n (as
//                    byte 3) where the program takes this key
//     0, 254         what follows arrives only once the program waits
#include <csignal>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "file/definition_file.h"
#include "file/kept_edits.h"
#include "run/program_flow.h"
#include "run/usage_and_version.h"
#include "editor/screens.h"
#include "faults/line_rule_reference.h"
#include "fuzz_support.h"
#include "pc/scripted_platform.h"
#include "screen/console.h"
#include "support/session.h"

namespace {

namespace fs = std::filesystem;
using vx::State;

constexpr std::uint8_t kRawKey = 251;
constexpr std::uint8_t kEndFromOutside = 252;
constexpr std::uint8_t kNextBatch = 254;
constexpr std::size_t kHeaderBytes = 6;
constexpr const char* kFileName = "menu.def";

int SignalOf(std::uint8_t n) {
    constexpr int kSignals[4] = {SIGHUP, SIGTERM, SIGQUIT, SIGINT};
    return kSignals[n % 4];
}

enum class CommandLine { Name, NewAndName, TooShort, Missing };

struct Input {
    CommandLine command_line = CommandLine::Name;
    bool stdout_redirected = false;
    bool stdin_redirected = false;
    int end_at_check = 0;
    int end_signal = SIGHUP;
    std::string file;
};

// Reads the header and the file, and feeds the key events to `p`.
Input Parse(const std::uint8_t* data, std::size_t size, vx::ScriptedPlatform& p) {
    Input s;
    if (size < kHeaderBytes) return s;
    s.command_line = static_cast<CommandLine>(data[0] & 3);
    s.stdout_redirected = (data[0] & 4) != 0;
    s.stdin_redirected = (data[0] & 8) != 0;
    s.end_at_check = data[1] | data[2] << 8;
    s.end_signal = SignalOf(data[3]);
    std::size_t at = kHeaderBytes;
    const std::size_t length = std::min<std::size_t>(data[4] | data[5] << 8, size - at);
    s.file.assign(reinterpret_cast<const char*>(data + at), length);
    at += length;
    while (at < size) {
        const std::uint8_t b = data[at++];
        if (b != 0) {
            p.Char(b);
            continue;
        }
        const std::uint8_t scan = at < size ? data[at++] : 0;
        if (scan == kRawKey) {
            const std::uint8_t ch = at < size ? data[at++] : 0;
            const std::uint8_t raw_scan = at < size ? data[at++] : 0;
            p.Key({ch, raw_scan});
        } else if (scan == kEndFromOutside) {
            p.OutsideEndSignal(SignalOf(at < size ? data[at++] : 0));
        } else if (scan == kNextBatch) {
            p.Later();
        } else {
            p.Extended(scan);
        }
    }
    return s;
}

// The states the editor can go to from each state.
bool Allowed(State from, State to, State before_help) {
    const bool function_key_page = from == State::FunctionKeyDefinitions || from == State::FunctionKeyCommands;
    const bool alt_page = from == State::AltDefinitions || from == State::AltCommands;
    switch (from) {
    case State::StartUp:
        return to == State::CommandLineError || to == State::FunctionKeyDefinitions;
    case State::AltPageEntry:
        return to == State::AltDefinitions;
    case State::Help:
        // Back through the entry of the page it was called from.
        return to == (before_help == State::AltDefinitions || before_help == State::AltCommands ? State::AltPageEntry
                                                                                                 : State::StartUp);
    case State::FunctionKeyDefinitions:
    case State::FunctionKeyCommands:
    case State::AltDefinitions:
    case State::AltCommands: {
        if (to == State::Help || to == State::Closing) return true;
        if (function_key_page) {
            return to == State::AltPageEntry ||
                   to == (from == State::FunctionKeyDefinitions ? State::FunctionKeyCommands
                                                                : State::FunctionKeyDefinitions);
        }
        return alt_page && (to == State::StartUp ||
                            to == (from == State::AltDefinitions ? State::AltCommands : State::AltDefinitions));
    }
    case State::CommandLineError:
    case State::Closing:
    case State::End:
        return false;  // these end the run
    }
    return false;
}

bool TakesKeys(State state) {
    switch (state) {
    case State::FunctionKeyDefinitions:
    case State::FunctionKeyCommands:
    case State::AltDefinitions:
    case State::AltCommands:
    case State::Help:
    case State::Closing:
        return true;
    default:
        return false;
    }
}

bool IsKeyLoop(State state) { return TakesKeys(state) && state != State::Help && state != State::Closing; }

std::uintptr_t FrameAddress(const void* frame) { return reinterpret_cast<std::uintptr_t>(frame); }

// The deepest the stack may be at a key, below the loop that runs the
// states; set by the calibration session at start.
std::uintptr_t stack_bound = std::numeric_limits<std::uintptr_t>::max();
std::uintptr_t deepest_seen = 0;
bool calibrating = false;

// Watches one run: the states and the ending through the observer, the
// machine at every key through the platform's hook.
class Watch : public vx::RunObserver {
public:
    Watch(vx::ScriptedPlatform& p, const vx::ConsoleState& console) : p_(p), console_(console) {
        p.at_each_key = [this] { AtKey(FrameAddress(__builtin_frame_address(0))); };
    }

    void Entered(State state) override {
        const std::uintptr_t frame = FrameAddress(__builtin_frame_address(0));
        // Every state is entered from the same loop, at the same depth.
        if (loop_frame_ == 0) loop_frame_ = frame;
        VX_CHECK(frame == loop_frame_);
        VX_CHECK(static_cast<int>(state) >= static_cast<int>(State::StartUp) &&
                 static_cast<int>(state) <= static_cast<int>(State::End));
        if (states_.empty()) {
            VX_CHECK(state == State::StartUp);
        } else {
            VX_CHECK(Allowed(states_.back(), state, before_help_));
        }
        if (state == State::Help) before_help_ = states_.back();
        // A page entry loads the file: nothing counts as edited any more.
        if (state == State::StartUp || state == State::AltPageEntry) {
            edited_definition_.fill(false);
            edited_command_.fill(false);
        }
        if (state == State::Closing) closing_entered_ = true;
        states_.push_back(state);
    }

    void Ended(vx::RunEnding ending) override {
        VX_CHECK(!ending_.has_value());
        ending_ = ending;
    }

    const std::vector<State>& states() const { return states_; }
    std::optional<vx::RunEnding> ending() const { return ending_; }
    bool closing_entered() const { return closing_entered_; }
    bool DefinitionEdited(std::size_t slot) const { return edited_definition_[slot]; }
    bool CommandEdited(std::size_t slot) const { return edited_command_[slot]; }

private:
    void AtKey(std::uintptr_t frame) {
        // Nothing lands outside the four pages: a slot text long enough
        // runs on into pages 1 to 3, but never past them into the cursors
        // that follow in memory, and the cursors of pages 1 to 3 are never
        // moved.
        for (int page = 1; page < vx::kPageCount; ++page) {
            const vx::HardwareCursor& c = p_.cursor[static_cast<std::size_t>(page)];
            VX_CHECK(c.row == 1 && c.column == 1 && !c.visible && c.shape == vx::CursorShape::Normal);
        }
        const vx::HardwareCursor& c = p_.cursor[0];
        VX_CHECK(c.row >= 1 && c.row <= vx::kScreenRows && c.column >= 1 && c.column <= vx::kScreenColumns);
        VX_CHECK(console_.row >= 1 && console_.row <= vx::kScreenRows);
        VX_CHECK(console_.column >= 1 && console_.column <= vx::kScreenColumns + 1);

        // A key is taken in a state that takes keys, or by the ending of a
        // failed run once it is told.
        VX_CHECK(!states_.empty());
        VX_CHECK(TakesKeys(states_.back()) || ending_ == vx::RunEnding::FatalReport ||
                 ending_ == vx::RunEnding::Break);

        VX_CHECK(loop_frame_ != 0 && frame < loop_frame_);
        const std::uintptr_t depth = loop_frame_ - frame;
        deepest_seen = std::max(deepest_seen, depth);
        VX_CHECK(depth <= stack_bound);

        if (IsKeyLoop(states_.back()) && c.visible) NoteFieldEntry(states_.back(), c);
    }

    // A field entry waits for its first key on the field's place, its 16
    // cells blanked black on black: from then on the field counts as edited.
    void NoteFieldEntry(State state, const vx::HardwareCursor& c) {
        const vx::Page page =
            state == State::AltDefinitions || state == State::AltCommands ? vx::Page::Alt : vx::Page::FunctionKey;
        const vx::Column column = state == State::FunctionKeyDefinitions || state == State::AltDefinitions
                                      ? vx::Column::Definition
                                      : vx::Column::Command;
        if (c.column != vx::FieldColumn(page, column) || c.row % 2 == 0 || c.row < 3 || c.row > 21) return;
        for (int i = 0; i < 16; ++i) {
            if (p_.video.Char(c.row, c.column + i) != ' ' || p_.video.Attr(c.row, c.column + i) != 0) return;
        }
        const std::size_t slot = static_cast<std::size_t>((c.row - 1) / 2 + (page == vx::Page::Alt ? 10 : 0));
        (column == vx::Column::Definition ? edited_definition_ : edited_command_)[slot] = true;
    }

    vx::ScriptedPlatform& p_;
    const vx::ConsoleState& console_;
    std::uintptr_t loop_frame_ = 0;
    std::vector<State> states_;
    State before_help_ = State::StartUp;
    std::optional<vx::RunEnding> ending_;
    bool closing_entered_ = false;
    std::array<bool, vx::kKeySlots + 1> edited_definition_{};
    std::array<bool, vx::kKeySlots + 1> edited_command_{};
};

const std::string& WorkDirectory() {
    static const std::string dir = vx::fuzz::ScratchDirectory() + "/work";
    return dir;
}

const std::string& HomeDirectory() {
    static const std::string dir = vx::fuzz::ScratchDirectory() + "/home";
    return dir;
}

// The definition file, named by its whole path: the fuzzer's own paths
// are relative to where it was started.
const std::string& FilePath() {
    static const std::string path = WorkDirectory() + "/" + kFileName;
    return path;
}

void Empty(const std::string& dir) {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
}

// The 41 lines of a table.
std::array<std::string, 41> Lines(const vx::SlotTable& t) {
    std::array<std::string, 41> lines;
    lines[0] = t.menu_title;
    for (std::size_t k = 1; k <= vx::kKeySlots; ++k) {
        lines[2 * k - 1] = t.definition[k];
        lines[2 * k] = t.command[k];
    }
    return lines;
}

// What a field entry or the title entry can give: 1 to 255 characters, none
// of them the zero byte, CR, LF or Ctrl-Z.
bool IsTypedAnswer(const std::string& text) {
    return !text.empty() && text.size() <= 255 && text.find_first_of(std::string("\0\r\n\x1a", 4)) == std::string::npos;
}

// The files a run may leave: the definition file, and a copy of the table
// kept when the run ends without the user's choice with edits not saved.
// Nothing else, no temporary file of a save among them; the directory is
// writable, so the copy goes beside the file, never to $HOME.
enum class Kept { Never, Always, Maybe };

// `notices`: the lines on standard error after the one that tells of a
// failure, if there was one. `replaced`: what the file held before /NEW
// wrote the template over it, when that was something else; it is kept
// first, in the copy's first name, and standard error says so.
void CheckLeftFiles(Kept expected, const vx::ScriptedPlatform& p, std::vector<std::string> notices,
                    const vx::SlotTable& table, const std::string* replaced, bool notices_told) {
    const std::string base = std::string(kFileName) + ".save";
    std::map<std::string, std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(WorkDirectory())) {
        const std::string name = entry.path().filename().string();
        if (name != kFileName) left[name] = vx::test::ReadBytes(entry.path().string());
    }
    const bool replaced_kept = replaced != nullptr && left.count(base) != 0 && left.at(base) == *replaced;
    if (replaced_kept) {
        const std::string told = vx::ReplacedKeptNotice(FilePath(), WorkDirectory() + "/" + base);
        const auto at = std::find(notices.begin(), notices.end(), told);
        // Told, unless the run ended where nothing is told (the keys ran out).
        VX_CHECK(at != notices.end() || !notices_told);
        if (at != notices.end()) notices.erase(at);
    }
    // The edits go to the next name once the first holds what /NEW
    // replaced (unless the two are the same bytes).
    const bool one_copy_for_both = replaced_kept && left.count(base + ".1") == 0 && *replaced == vx::DefinitionBytes(table);
    const std::string kept_name = replaced_kept && !one_copy_for_both ? base + ".1" : base;
    bool kept = one_copy_for_both && !notices.empty();
    for (const auto& [name, bytes] : left) {
        if (replaced_kept && name == base) continue;
        VX_CHECK(name == kept_name);
        kept = true;
        VX_CHECK(bytes == vx::DefinitionBytes(table));
    }
    if (expected != Kept::Maybe) VX_CHECK(kept == (expected == Kept::Always));
    VX_CHECK(fs::is_empty(HomeDirectory()));
    // Where the copy went is said on standard error, once, and only once
    // the terminal is back.
    VX_CHECK(!p.stderr_before_restore);
    VX_CHECK(notices.size() <= 1);
    if (!notices.empty()) {
        VX_CHECK(kept);
        VX_CHECK(notices[0] == vx::KeptEditsNotice(WorkDirectory() + "/" + (one_copy_for_both ? base : kept_name)));
    }
}

void CheckSaved(const vx::test::ReferenceFile& loaded, const Watch& watch, const vx::SlotTable& slots) {
    const std::string saved = vx::test::ReadBytes(FilePath());
    VX_CHECK(saved == vx::DefinitionBytes(slots));
    const std::array<std::string, 41> table = Lines(slots);

    // Loading the saved bytes gives the table back, but for the one case
    // the format cannot carry: a last line that ends in a line feed (only
    // the end of the file can end it there) comes back with the CR LF
    // written after it, since a CR after a line feed is text.
    std::array<std::string, 41> expected = table;
    if (!expected[40].empty() && expected[40].back() == '\n') expected[40] += "\r\n";
    const vx::test::ReferenceFile reloaded = vx::test::ReferenceLineRule(saved);
    VX_CHECK(reloaded.error == (expected[40].size() > vx::kStringLimit ? 14 : 0));
    if (reloaded.error == 0) VX_CHECK(reloaded.lines == expected);

    // The title is what was loaded or a typed answer; so is every field a
    // field entry touched; every other field is as loaded.
    VX_CHECK(table[0] == loaded.lines[0] || IsTypedAnswer(table[0]));
    for (std::size_t k = 1; k <= vx::kKeySlots; ++k) {
        const std::string& definition = table[2 * k - 1];
        const std::string& command = table[2 * k];
        const std::string& loaded_definition = loaded.lines[2 * k - 1];
        const std::string& loaded_command = loaded.lines[2 * k];
        VX_CHECK(definition == loaded_definition || (watch.DefinitionEdited(k) && IsTypedAnswer(definition)));
        VX_CHECK(command == loaded_command || (watch.CommandEdited(k) && IsTypedAnswer(command)));
    }
}

// With VALDRIX_FUZZ_TELL set, what a run did, for a look at one input:
// the states entered (by their number in State), the ending and the file.
void Tell(const Watch& watch, const vx::ScriptedPlatform& p) {
    std::fprintf(stderr, "states:");
    for (const State state : watch.states()) std::fprintf(stderr, " %d", static_cast<int>(state));
    std::fprintf(stderr, "\nending: %d after %d looks for an end from outside; deepest stack at a key: %zu bytes\n",
                 static_cast<int>(*watch.ending()), p.checks, static_cast<std::size_t>(deepest_seen));
    for (const std::string& row : p.Rows()) std::fprintf(stderr, "|%s|\n", row.c_str());
}

void RunSession(const std::uint8_t* data, std::size_t size) {
    Empty(WorkDirectory());
    Empty(HomeDirectory());
    vx::ScriptedPlatform p;
    const Input s = Parse(data, size, p);
    p.stdout_is_console = !s.stdout_redirected;
    p.stdin_is_console = !s.stdin_redirected;
    p.end_at_check = s.end_at_check;
    p.end_signal_at_check = s.end_signal;
    if (s.command_line != CommandLine::Missing) vx::test::WriteBytes(FilePath(), s.file);

    std::string tail = FilePath();
    if (s.command_line == CommandLine::NewAndName) tail = "/NEW " + tail;
    if (s.command_line == CommandLine::TooShort) tail = "ab";
    const std::string template_bytes = vx::DefinitionBytes(vx::NewFileTemplate());
    // What each load of the run reads.
    const std::string read_bytes = s.command_line == CommandLine::NewAndName ? template_bytes : s.file;
    const vx::test::ReferenceFile loaded = vx::test::ReferenceLineRule(read_bytes);

    vx::Session session(p);
    Watch watch(p, session.screen.console);
    const vx::SlotTable& slots = session.file.slots;
    int status = -1;
    try {
        status = vx::RunValdrix(session, tail, &watch);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "valdrix fuzz: %s escaped the run\n", e.what());
        vx::fuzz::Fail("an exception escaped the run");
    } catch (...) {
        vx::fuzz::Fail("an exception escaped the run");
    }
    VX_CHECK(watch.ending().has_value());
    const vx::RunEnding ending = *watch.ending();
    // The exit status: 1 after a fatal report (also when an end from
    // outside cut its key wait short), 2 after the command line error
    // screen, 0 for every other ending.
    if (ending == vx::RunEnding::FatalReport) {
        VX_CHECK(status == vx::kExitFailed);
    } else if (ending == vx::RunEnding::Orderly && watch.states().back() == State::CommandLineError) {
        VX_CHECK(status == vx::kExitCommandLine);
    } else {
        VX_CHECK(status == vx::kExitDone);
    }
    if (!calibrating && std::getenv("VALDRIX_FUZZ_TELL") != nullptr) Tell(watch, p);
    // An end from outside only where the platform gave one; one given to
    // the ending of a failed run ends that ending.
    if (ending == vx::RunEnding::FromOutside) VX_CHECK(p.outside_end_given != 0);
    if (p.outside_end_given != 0) VX_CHECK(ending != vx::RunEnding::Orderly && ending != vx::RunEnding::ScriptUsedUp);

    const State last = watch.states().back();
    if (ending == vx::RunEnding::Orderly) {
        VX_CHECK(last == State::Closing || last == State::CommandLineError);
    }
    if (ending == vx::RunEnding::Break) VX_CHECK(TakesKeys(last) && last != State::Help);
    // A fatal report exactly when the file cannot be loaded; nothing else
    // fails on a file that loads.
    if (s.command_line == CommandLine::TooShort) {
        VX_CHECK(ending != vx::RunEnding::FatalReport);
    } else if (s.command_line == CommandLine::Missing || loaded.error != 0) {
        VX_CHECK(ending == vx::RunEnding::FatalReport || ending == vx::RunEnding::FromOutside);
        VX_CHECK(watch.states().size() == 1);
    } else {
        VX_CHECK(ending != vx::RunEnding::FatalReport);
    }

    const bool saved = ending == vx::RunEnding::Orderly && last == State::Closing;
    if (saved) {
        CheckSaved(loaded, watch, slots);
    } else if (s.command_line == CommandLine::Missing) {
        VX_CHECK(!vx::test::Exists(FilePath()));
    } else {
        // Unchanged; /NEW writes the template first, and an end from
        // outside may come just after a save it could not stop.
        const std::string now = vx::test::ReadBytes(FilePath());
        VX_CHECK(now == s.file || (s.command_line == CommandLine::NewAndName && now == template_bytes) ||
                 (watch.closing_entered() && ending == vx::RunEnding::FromOutside &&
                  now == vx::DefinitionBytes(slots)));
    }
    // Edits not saved are kept when the run ends by a hangup or a
    // termination, or by a failed save, where the table differs from what
    // the last load read. An end during a page entry may come before its
    // load or amid it, with the table half read: a copy may be kept there.
    const bool kept_by_signal = ending == vx::RunEnding::FromOutside &&
                                (p.outside_end_given == SIGHUP || p.outside_end_given == SIGTERM);
    const bool edited = Lines(slots) != loaded.lines;
    Kept kept = Kept::Never;
    if (kept_by_signal && (last == State::StartUp || last == State::AltPageEntry)) {
        kept = Kept::Maybe;
    } else if ((kept_by_signal || (ending == vx::RunEnding::FatalReport && last == State::Closing)) && edited) {
        kept = Kept::Always;
    }
    // A fatal report is told on standard error first, naming the file and
    // the error, once its ending is through (not when the keys ran out in
    // its key wait); nothing else ends with such a line.
    std::vector<std::string> notices = p.stderr_lines;
    if (ending == vx::RunEnding::FatalReport && p.console_restored) {
        const std::string told = "valdrix: " + FilePath() + ": ";
        VX_CHECK(!notices.empty() && notices[0].rfind(told, 0) == 0 &&
                 notices[0].find(" (error ") != std::string::npos);
        notices.erase(notices.begin());
    }
    // The command line error screen is followed by the usage line, once
    // the terminal is back.
    if (ending == vx::RunEnding::Orderly && last == State::CommandLineError) {
        VX_CHECK(!notices.empty() && notices[0] == vx::UsageLine());
        notices.erase(notices.begin());
    }
    // /NEW over other bytes keeps them before the template goes over them.
    const bool replacing = s.command_line == CommandLine::NewAndName && s.file != template_bytes;
    if (replacing && vx::test::Exists(FilePath()) && vx::test::ReadBytes(FilePath()) != s.file) {
        const std::string copy = WorkDirectory() + "/" + kFileName + ".save";
        VX_CHECK(vx::test::Exists(copy) && vx::test::ReadBytes(copy) == s.file);
    }
    const bool notices_told = ending != vx::RunEnding::ScriptUsedUp && p.console_restored;
    CheckLeftFiles(kept, p, notices, slots, replacing ? &s.file : nullptr, notices_told);
    if (kept == Kept::Always && ending == vx::RunEnding::FromOutside) {
        const std::string told = vx::ReplacedKeptNotice(FilePath(), WorkDirectory() + "/" + kFileName + ".save");
        const bool told_replaced = std::find(p.stderr_lines.begin(), p.stderr_lines.end(), told) != p.stderr_lines.end();
        VX_CHECK(p.stderr_lines.size() == (told_replaced ? 2u : 1u));
    }
}

// A session that takes keys at every place the program takes them: the
// four key loops and their field entries with keys typed ahead and keys
// typed later, a refused answer, the help screen, the title entry and the
// ending of a break. The deepest of them bounds the stack for every run.
void Calibrate() {
    std::vector<std::uint8_t> in = {0, 0, 0, 0};
    const std::string file = vx::test::DefinitionFileOf("Calibration");
    in.push_back(static_cast<std::uint8_t>(file.size() & 0xFF));
    in.push_back(static_cast<std::uint8_t>(file.size() >> 8));
    in.insert(in.end(), file.begin(), file.end());
    auto key = [&](std::uint8_t ch, std::uint8_t scan = 0) {
        in.push_back(ch);
        if (ch == 0) in.push_back(scan);
    };
    auto later = [&] { key(0, kNextBatch); };
    auto field = [&](std::uint8_t f_scan) {
        key(0, f_scan);
        key('a');
        key('b');
        later();
        key('c');
        later();
        key(',');
        key(13);
        later();
        key('d');
        key(13);
    };
    for (int pass = 0; pass < 2; ++pass) {
        field(59);
        key(9);
        field(60);
        later();
        key(0, 84);  // help
        later();
        key(' ');
        key(0, 81);  // the Alt page
        field(61);
        key(9);
        field(62);
        key(0, 84);
        key(' ');
        key(0, 73);
    }
    key(27);
    key('t');
    later();
    key('u');
    key(3);  // break in the title entry, then its ending's key
    later();
    key(' ');
    calibrating = true;
    RunSession(in.data(), in.size());
    calibrating = false;
    // What a compiler may lay out differently between two takes of a key
    // at the same place; a recursion of states grows by far more within a
    // few page changes.
    stack_bound = deepest_seen + 256;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fs::create_directories(WorkDirectory());
    fs::create_directories(HomeDirectory());
    ::setenv("HOME", HomeDirectory().c_str(), 1);
    Calibrate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RunSession(data, size);
    return 0;
}
