// What a terminal sends for a key, turned into PC key events.
//
// Decoding is a pure function of the bytes received and of the time since
// the last of them came: a terminal's key table (the sequences that set it
// apart, completed from its terminfo entry), the forms every terminal of
// today shares (CSI and SS3 sequences with xterm's modifier parameters,
// Alt as an ESC prefix, UTF-8 characters), and the escape delay that tells
// the Esc key from the start of a sequence.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vx {

// The families of terminals whose keys differ where it matters: xterm and
// the terminals that follow it (GNOME Terminal and the other VTE ones,
// Konsole, tmux, screen, iTerm2, Alacritty, kitty), the Linux console,
// rxvt and its followers, and PuTTY under its own terminal type.
enum class TerminalType { Xterm, Linux, Rxvt, Putty };

// The family of a terminfo name such as "xterm-256color" or "linux".
TerminalType TerminalTypeOf(std::string_view terminal_name);

// Keys with no character of their own, as terminals name them.
enum class NamedKey : std::uint8_t {
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
    BackTab,
};

// Modifier bits as xterm counts them (its parameter is 1 + these).
constexpr unsigned kShift = 1;
constexpr unsigned kAlt = 2;
constexpr unsigned kCtrl = 4;

// The PC key event of a named key with modifiers, as the BIOS gives it:
// Alt before Ctrl before Shift. Nothing when the PC keyboard reports no
// recognised key for it (Ctrl-Up, Alt-Home, ...).
std::optional<KeyEvent> PcKeyOf(NamedKey key, unsigned modifiers);

// The PC key event of Alt with a typed character: Alt with a letter, a
// digit, the minus or the equals key; nothing for any other character.
std::optional<KeyEvent> PcAltKeyOf(char32_t ch);

struct KeySequence {
    std::string bytes;
    NamedKey key;
    unsigned modifiers = 0;
};

struct KeyTable {
    TerminalType type = TerminalType::Xterm;
    // Looked up before the common forms; the longest match wins.
    std::vector<KeySequence> sequences;
    // Typed characters: UTF-8, or one byte each in an 8-bit character set
    // whose bytes 128 to 255 are the Unicode characters of `high_bytes`
    // (0 where the byte stands for nothing).
    bool utf8 = true;
    std::array<char32_t, 128> high_bytes{};
    // DEL (127) is the Delete key, not Backspace: on the consoles whose
    // Delete key sends it and Backspace another byte (FreeBSD's and Sun's
    // consoles, Interix).
    bool del_is_delete = false;
};

// The sequences that set a terminal type apart.
KeyTable KeyTableOf(TerminalType type);

// Completes a key table from the terminal's terminfo entry: `capability`
// gives the string of a key capability by its terminfo name ("kf13",
// "kLFT5", ...), empty when the entry has none. Sequences already in the
// table keep their meaning. An entry whose kdch1 is DEL and whose kbs is
// another byte makes DEL the Delete key.
void AddTerminfoKeys(KeyTable& table, const std::function<std::string(const char*)>& capability);

// One key decoded. `refused`: a typed character that code page 437 cannot
// show; it is dropped with a bell.
struct DecodedKey {
    KeyEvent key;
    bool refused = false;
    bool operator==(const DecodedKey&) const = default;
};

struct DecodeResult {
    std::vector<DecodedKey> keys;
    // Bytes decoded (or dropped as keys the PC does not know). The rest
    // could still begin a longer sequence and waits for more bytes, until
    // the escape delay has passed since the last byte came.
    std::size_t used = 0;
};

// Milliseconds the Esc key waits to be told from the start of a sequence.
constexpr std::chrono::milliseconds kDefaultEscapeDelay{25};

DecodeResult DecodeKeys(const KeyTable& table, std::string_view bytes, std::chrono::milliseconds since_last_byte,
                        std::chrono::milliseconds escape_delay = kDefaultEscapeDelay);

}  // namespace vx
