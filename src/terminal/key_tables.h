// The key tables of the terminal types: the sequences that set each type
// apart, completed from the terminal's terminfo entry, and how its typed
// characters are encoded.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc_keys.h"

namespace vx {

// The families of terminals whose keys differ where it matters: xterm and
// the terminals that follow it (GNOME Terminal and the other VTE ones,
// Konsole, tmux, screen, iTerm2, Alacritty, kitty), the Linux console,
// rxvt and its followers, and PuTTY under its own terminal type.
enum class TerminalType { Xterm, Linux, Rxvt, Putty };

// The family of a terminfo name such as "xterm-256color" or "linux".
TerminalType TerminalTypeOf(std::string_view terminal_name);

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
    // consoles, Interix), and wherever the terminal's erase character is
    // ^H (Tera Term's defaults: Backspace sends ^H, Delete DEL).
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

// Completes a key table from the terminal's erase character (termios
// VERASE, what `stty erase` shows): where it is ^H, Backspace sends ^H in
// this session and a DEL can only be the Delete key.
void AddEraseCharacter(KeyTable& table, unsigned char erase);

}  // namespace vx
