#include "terminal/key_decoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "terminal/terminfo.h"
#include "support/printers.h"

namespace vx {
namespace {

using std::chrono::milliseconds;

// The key table of a terminal as the platform builds it: its type's own
// sequences completed from its terminfo entry on this machine.
KeyTable TableFor(const char* terminal_name) {
    KeyTable table = KeyTableOf(TerminalTypeOf(terminal_name));
    const int fd = ::open("/dev/null", O_WRONLY);
    Terminfo entry;
    if (entry.Load(terminal_name, fd)) {
        AddTerminfoKeys(table, [&](const char* name) { return entry.String(name); });
    } else {
        ADD_FAILURE() << "no terminfo entry for " << terminal_name;
    }
    ::close(fd);
    return table;
}

std::vector<DecodedKey> Keys(const KeyTable& table, std::string_view bytes, milliseconds since = milliseconds(1000)) {
    return DecodeKeys(table, bytes, since).keys;
}

KeyEvent Extended(int scan) { return {0, static_cast<std::uint8_t>(scan)}; }
KeyEvent Char(int ch) { return {static_cast<std::uint8_t>(ch), 0}; }

struct Case {
    const char* bytes;
    KeyEvent key;
};

void ExpectKeys(const KeyTable& table, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        const auto keys = Keys(table, c.bytes);
        ASSERT_EQ(keys.size(), 1u) << "bytes " << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(keys[0], (DecodedKey{c.key, false})) << "bytes " << testing::PrintToString(std::string(c.bytes))
                                                       << " gave " << int(keys[0].key.ch) << "," << int(keys[0].key.scan);
    }
}

void ExpectNoKey(const KeyTable& table, std::initializer_list<const char*> sequences) {
    for (const char* bytes : sequences) {
        const DecodeResult r = DecodeKeys(table, bytes, milliseconds(1000));
        EXPECT_TRUE(r.keys.empty()) << testing::PrintToString(std::string(bytes));
        EXPECT_EQ(r.used, std::string_view(bytes).size()) << testing::PrintToString(std::string(bytes));
    }
}

TEST(KeyDecoder, XtermFunctionKeysWithEveryModifier) {
    for (const char* name : {"xterm-256color", "tmux-256color", "screen-256color", "xterm"}) {
        SCOPED_TRACE(name);
        const KeyTable t = TableFor(name);
        ExpectKeys(t, {
            {"\x1bOP", Extended(59)},       {"\x1bOS", Extended(62)},      {"\x1b[15~", Extended(63)},
            {"\x1b[21~", Extended(68)},     {"\x1b[1;2P", Extended(84)},   {"\x1b[1;2S", Extended(87)},
            {"\x1b[21;2~", Extended(93)},   {"\x1b[1;5P", Extended(94)},   {"\x1b[21;5~", Extended(103)},
            {"\x1b[1;3P", Extended(104)},   {"\x1b[21;3~", Extended(113)}, {"\x1b[1;9P", Extended(104)},
            {"\x1b[23~", Extended(84)},     {"\x1b[24~", Extended(85)},    {"\x1b[23;2~", Extended(135)},
            {"\x1b[24;2~", Extended(136)},  {"\x1b[23;5~", Extended(137)}, {"\x1b[24;5~", Extended(138)},
            {"\x1b[23;3~", Extended(139)},  {"\x1b[24;3~", Extended(140)}, {"\x1b[1;6P", Extended(94)},
            {"\x1bO2P", Extended(84)},      {"\x1b[11~", Extended(59)},
        });
    }
}

TEST(KeyDecoder, XtermCursorAndEditingKeys) {
    const KeyTable t = TableFor("xterm-256color");
    ExpectKeys(t, {
        {"\x1bOA", Extended(72)},     {"\x1b[A", Extended(72)},      {"\x1bOB", Extended(80)},
        {"\x1bOD", Extended(75)},     {"\x1b[C", Extended(77)},      {"\x1bOH", Extended(71)},
        {"\x1b[H", Extended(71)},     {"\x1b[1~", Extended(71)},     {"\x1bOF", Extended(79)},
        {"\x1b[4~", Extended(79)},    {"\x1b[5~", Extended(73)},     {"\x1b[6~", Extended(81)},
        {"\x1b[2~", Extended(82)},    {"\x1b[3~", Extended(83)},     {"\x1b[1;5D", Extended(115)},
        {"\x1b[1;5C", Extended(116)}, {"\x1b[1;5F", Extended(117)},  {"\x1b[6;5~", Extended(118)},
        {"\x1b[1;5H", Extended(119)}, {"\x1b[5;5~", Extended(132)},  {"\x1b[1;2D", Extended(75)},
        {"\x1b[3;2~", Extended(83)},  {"\x1b[Z", Extended(15)},      {"\x1bOM", Char(13)},
        {"\x1bOq", Char('1')},        {"\x1bOk", Char('+')},
    });
    // Keys the PC keyboard does not report: gone without a trace.
    ExpectNoKey(t, {"\x1b[1;5A", "\x1b[1;3D", "\x1b[3;5~", "\x1b[E", "\x1b[200~", "\x1b[?1;2c", "\x1b[[Z"});
}

TEST(KeyDecoder, CharactersControlsAndAlt) {
    const KeyTable t = TableFor("xterm-256color");
    ExpectKeys(t, {
        {"a", Char('a')},            {"\r", Char(13)},             {"\t", Char(9)},
        {"\x03", Char(3)},           {"\x1a", Char(26)},           {"\x1c", Char(28)},
        {"\x7f", Char(8)},           {"\b", Char(8)},
        {"\xc3\xa9", Char(130)},     {"\xe2\x95\x90", Char(205)},  {"\xc2\xa0", Char(255)},
        {"\x1b" "a", Extended(30)},  {"\x1bQ", Extended(16)},      {"\x1bm", Extended(50)},
        {"\x1b" "1", Extended(120)}, {"\x1b" "9", Extended(128)},  {"\x1b" "0", Extended(129)},
        {"\x1b-", Extended(130)},    {"\x1b=", Extended(131)},     {"\x1b[27;5;127~", Char(127)},
        {"\x1b[27;3;97~", Extended(30)}, {"\x1b[97;5u", Char(1)},  {"\x1b[9;2u", Extended(15)},
    });
    // NUL is the one byte a C string cannot hold.
    const std::string nul(1, '\0');
    EXPECT_EQ(Keys(t, nul), (std::vector<DecodedKey>{{Extended(3), false}}));
    // No code page 437 form: refused, for the bell; Alt with one: no key.
    EXPECT_EQ(Keys(t, "\xe2\x82\xac"), (std::vector<DecodedKey>{{{}, true}}));
    EXPECT_EQ(Keys(t, "\xff"), (std::vector<DecodedKey>{{{}, true}}));
    ExpectNoKey(t, {"\x1b;", "\x1b\xc3\xa9", "\x1b\x7f", "\x1b\x08", "\x1b\x01"});
}

// Parameters of any length, sub-parameters included, neither overflow nor
// turn into a key the terminal did not send.
TEST(KeyDecoder, OverlongParametersAreDroppedWhole) {
    const KeyTable t = TableFor("xterm-256color");
    ExpectNoKey(t, {"\x1b[:5555555555555555555555556;6~", "\x1b[99999999999999999999999~"});
    ExpectKeys(t, {{"\x1b[1:2;5D", Extended(115)}});
}

TEST(KeyDecoder, LinuxConsole) {
    const KeyTable t = TableFor("linux");
    ExpectKeys(t, {
        {"\x1b[[A", Extended(59)},  {"\x1b[[E", Extended(63)},  {"\x1b[17~", Extended(64)},
        {"\x1b[21~", Extended(68)}, {"\x1b[23~", Extended(84)}, {"\x1b[24~", Extended(85)},
        {"\x1b[25~", Extended(86)}, {"\x1b[34~", Extended(93)}, {"\x1b\t", Extended(15)},
        {"\x1b[1~", Extended(71)},  {"\x1b[4~", Extended(79)},  {"\x1b[D", Extended(75)},
        {"\x1b[2~", Extended(82)},  {"\x1b[6~", Extended(81)},  {"\x1b" "a", Extended(30)},
    });
}

TEST(KeyDecoder, Rxvt) {
    for (const char* name : {"rxvt", "rxvt-unicode-256color"}) {
        SCOPED_TRACE(name);
        const KeyTable t = TableFor(name);
        ExpectKeys(t, {
            {"\x1b[11~", Extended(59)},     {"\x1b[21~", Extended(68)},      {"\x1b[23~", Extended(84)},
            {"\x1b[24~", Extended(85)},     {"\x1b[25~", Extended(86)},      {"\x1b[34~", Extended(93)},
            {"\x1b[23$", Extended(135)},    {"\x1b[11^", Extended(94)},      {"\x1b[21^", Extended(103)},
            {"\x1b\x1b[11~", Extended(104)}, {"\x1b\x1b[21~", Extended(113)}, {"\x1b[7~", Extended(71)},
            {"\x1b[8~", Extended(79)},      {"\x1b[7^", Extended(119)},      {"\x1b[8^", Extended(117)},
            {"\x1b[5^", Extended(132)},     {"\x1b[6^", Extended(118)},      {"\x1bOd", Extended(115)},
            {"\x1bOc", Extended(116)},      {"\x1b[d", Extended(75)},        {"\x1b[2$", Extended(82)},
        });
    }
}

// Where the Delete key sends DEL and Backspace another byte, DEL is
// Delete; everywhere else DEL is Backspace.
TEST(KeyDecoder, DelIsDeleteWhereBackspaceSendsAnotherByte) {
    struct Case {
        const char* name;
        KeyEvent del;
    };
    for (const Case& c : {Case{"cons25", Extended(83)}, Case{"sun", Extended(83)}, Case{"xterm-256color", Char(8)},
                          Case{"linux", Char(8)}, Case{"vt220", Char(8)}}) {
        SCOPED_TRACE(c.name);
        const KeyTable t = TableFor(c.name);
        ExpectKeys(t, {{"\x7f", c.del}, {"\x08", Char(8)}});
    }
    // Interix's entry is not part of every installation: its two keys as
    // it has them.
    KeyTable interix = KeyTableOf(TerminalType::Xterm);
    AddTerminfoKeys(interix, [](const char* name) { return std::string(name) == "kdch1" ? "\x7f" : std::string(name) == "kbs" ? "\b" : ""; });
    ExpectKeys(interix, {{"\x7f", Extended(83)}});
}

TEST(KeyDecoder, Putty) {
    // PuTTY's own terminfo entry is not part of every installation: its
    // table stands alone here.
    const KeyTable t = KeyTableOf(TerminalTypeOf("putty-256color"));
    ExpectKeys(t, {
        {"\x1b[11~", Extended(59)}, {"\x1b[14~", Extended(62)}, {"\x1b[23~", Extended(84)},
        {"\x1b[24~", Extended(85)}, {"\x1b[25~", Extended(86)}, {"\x1b[D", Extended(115)},
        {"\x1b[C", Extended(116)},  {"\x1bOD", Extended(75)},   {"\x1bOC", Extended(77)},
        {"\x1b[1~", Extended(71)},  {"\x1b[4~", Extended(79)},  {"\x1b\x1b[11~", Extended(104)},
    });
}

// Every function key the terminfo entry names gives the PC key its
// position stands for on that terminal.
TEST(KeyDecoder, EveryTerminfoFunctionKeyIsRead) {
    struct Terminal {
        const char* name;
        bool xterm_numbering;
    };
    for (const Terminal& terminal : {Terminal{"xterm-256color", true}, Terminal{"tmux-256color", true},
                                     Terminal{"linux", false}, Terminal{"rxvt", false}}) {
        SCOPED_TRACE(terminal.name);
        const KeyTable t = TableFor(terminal.name);
        const int fd = ::open("/dev/null", O_WRONLY);
        Terminfo entry;
        ASSERT_TRUE(entry.Load(terminal.name, fd));
        int checked = 0;
        for (int n = 1; n <= 60; ++n) {
            const std::string name = "kf" + std::to_string(n);
            const std::string value = entry.String(name.c_str());
            if (value.empty()) continue;
            std::optional<KeyEvent> expected;
            if (terminal.xterm_numbering && (n == 11 || n == 12)) {
                // F11 and F12 are PuTTY's Shift-F1 and Shift-F2.
                expected = PcKeyOf(static_cast<NamedKey>(n - 11), kShift);
            } else if (terminal.xterm_numbering) {
                const unsigned modifiers[] = {0, kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};
                expected = PcKeyOf(static_cast<NamedKey>((n - 1) % 12), modifiers[(n - 1) / 12]);
            } else if (n <= 10) {
                expected = PcKeyOf(static_cast<NamedKey>(n - 1), 0);
            } else if (n <= 20) {
                expected = PcKeyOf(static_cast<NamedKey>(n - 11), kShift);
            } else {
                continue;  // rxvt's kf21 on: the Ctrl and Shift forms checked above
            }
            const auto keys = Keys(t, value);
            ASSERT_EQ(keys.size(), 1u) << name;
            EXPECT_EQ(keys[0].key, *expected) << name;
            ++checked;
        }
        EXPECT_GE(checked, 10);
        ::close(fd);
    }
}

// The keys the program uses as real clients send them with their default
// settings (and each of PuTTY's function-key modes), under the TERM each
// announces by default; Backspace by the erase character the session has.
// Sources: PuTTY's manual, "The Keyboard panel" (Backspace, Home and End,
// the function keys and keypad), and for what its modes do with Shift its
// function-key code (Shift adds ten to F1 to F10, but not in SCO mode);
// KiTTY is PuTTY's fork and keeps its keyboard; Tera Term's keyboard
// routines and its IBMKEYB.CNF, installed as KEYBOARD.CNF (Home is its VT
// Find key, End Select, Shift-F3 to Shift-F10 are F13 to F20, Shift-F1 and
// Shift-F2 send nothing; Backspace sends ^H and Delete DEL); the Linux
// console's default keymap; xterm's "PC-style function keys", which
// Windows Terminal (with Windows' OpenSSH), macOS Terminal, iTerm2 and
// GNOME Terminal (VTE) follow. The keypad and cursor keys are in
// application mode, as the program sets them.
TEST(KeyDecoder, WhatRealClientsSendByDefault) {
    struct Client {
        const char* name;
        const char* term;
        unsigned char erase;  // VERASE of the session
        std::array<const char*, 10> f;
        const char* shift_f1;  // nullptr: the client sends nothing for it
        const char* page_up;
        const char* page_down;
        const char* home;
        const char* end;
        const char* insert;
        const char* del;
        const char* backspace;
        const char* left;
    };
    const std::array<const char*, 10> kTilde{"\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~", "\x1b[15~",
                                             "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"};
    const std::array<const char*, 10> kXterm{"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~",
                                             "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"};
    const std::array<const char*, 10> kLinux{"\x1b[[A",  "\x1b[[B",  "\x1b[[C",  "\x1b[[D",  "\x1b[[E",
                                             "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"};
    const std::array<const char*, 10> kVt100Plus{"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1bOT",
                                                 "\x1bOU", "\x1bOV", "\x1bOW", "\x1bOX", "\x1bOY"};
    const std::array<const char*, 10> kSco{"\x1b[M", "\x1b[N", "\x1b[O", "\x1b[P", "\x1b[Q",
                                           "\x1b[R", "\x1b[S", "\x1b[T", "\x1b[U", "\x1b[V"};
    const Client clients[] = {
        {"PuTTY, ESC[n~ (its default)", "xterm", 0x7F, kTilde, "\x1b[23~", "\x1b[5~", "\x1b[6~", "\x1b[1~", "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x7f", "\x1bOD"},
        {"PuTTY, Linux", "xterm", 0x7F, kLinux, "\x1b[23~", "\x1b[5~", "\x1b[6~", "\x1b[1~", "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x7f", "\x1bOD"},
        {"PuTTY, Xterm R6", "xterm", 0x7F, kXterm, "\x1b[23~", "\x1b[5~", "\x1b[6~", "\x1b[1~", "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x7f", "\x1bOD"},
        {"PuTTY, VT400", "xterm", 0x7F, kTilde, "\x1b[23~", "\x1b[5~", "\x1b[6~", "\x1b[1~", "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x7f", "\x1bOD"},
        {"PuTTY, VT100+", "xterm", 0x7F, kVt100Plus, "\x1bOZ", "\x1b[5~", "\x1b[6~", "\x1b[1~", "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x7f", "\x1bOD"},
        {"PuTTY, SCO", "xterm", 0x7F, kSco, "\x1b[Y", "\x1b[I", "\x1b[G", "\x1b[H", "\x1b[F", "\x1b[L", nullptr, "\x7f", "\x1bOD"},
        {"PuTTY, Backspace as ^H, rxvt's Home", "xterm", 0x08, kTilde, "\x1b[23~", "\x1b[5~", "\x1b[6~", "\x1b[H", nullptr, "\x1b[2~", "\x1b[3~", "\x08", "\x1bOD"},
        {"PuTTY under its own TERM", "putty", 0x7F, kTilde, "\x1b[23~", "\x1b[5~", "\x1b[6~", "\x1b[1~", "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x7f", "\x1bOD"},
        // PuTTY's keys do not change with the TERM it is set to announce;
        // these entries have no F11 at all.
        {"PuTTY announcing vt100", "vt100", 0x7F, kTilde, "\x1b[23~", "\x1b[5~", "\x1b[6~", "\x1b[1~", "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x7f", "\x1bOD"},
        {"PuTTY announcing vt102", "vt102", 0x7F, kTilde, "\x1b[23~", "\x1b[5~", "\x1b[6~", "\x1b[1~", "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x7f", "\x1bOD"},
        {"PuTTY announcing ansi", "ansi", 0x7F, kTilde, "\x1b[23~", "\x1b[5~", "\x1b[6~", "\x1b[1~", "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x7f", "\x1bOD"},
        {"KiTTY", "xterm", 0x7F, kTilde, "\x1b[23~", "\x1b[5~", "\x1b[6~", "\x1b[1~", "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x7f", "\x1bOD"},
        {"Tera Term", "xterm", 0x08, kTilde, nullptr, "\x1b[5~", "\x1b[6~", "\x1b[1~", "\x1b[4~", "\x1b[2~", "\x7f", "\x08", "\x1bOD"},
        {"Windows Terminal, Windows' OpenSSH", "xterm-256color", 0x7F, kXterm, "\x1b[1;2P", "\x1b[5~", "\x1b[6~", "\x1bOH", "\x1bOF", "\x1b[2~", "\x1b[3~", "\x7f", "\x1bOD"},
        {"macOS Terminal (paging keys with Shift)", "xterm-256color", 0x7F, kXterm, "\x1b[1;2P", "\x1b[5~", "\x1b[6~", "\x1bOH", "\x1bOF", nullptr, "\x1b[3~", "\x7f", "\x1bOD"},
        {"iTerm2", "xterm-256color", 0x7F, kXterm, "\x1b[1;2P", "\x1b[5~", "\x1b[6~", "\x1bOH", "\x1bOF", nullptr, "\x1b[3~", "\x7f", "\x1bOD"},
        {"GNOME Terminal (VTE)", "xterm-256color", 0x7F, kXterm, "\x1b[1;2P", "\x1b[5~", "\x1b[6~", "\x1bOH", "\x1bOF", "\x1b[2~", "\x1b[3~", "\x7f", "\x1bOD"},
        {"Linux console", "linux", 0x7F, kLinux, "\x1b[23~", "\x1b[5~", "\x1b[6~", "\x1b[1~", "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x7f", "\x1bOD"},
    };
    for (const Client& c : clients) {
        SCOPED_TRACE(c.name);
        KeyTable t = std::string(c.term) == "putty" ? KeyTableOf(TerminalTypeOf(c.term)) : TableFor(c.term);
        AddEraseCharacter(t, c.erase);
        std::vector<Case> cases;
        for (int n = 0; n < 10; ++n) cases.push_back({c.f[static_cast<std::size_t>(n)], Extended(59 + n)});
        cases.push_back({c.shift_f1, Extended(84)});
        cases.push_back({c.page_up, Extended(73)});
        cases.push_back({c.page_down, Extended(81)});
        cases.push_back({c.home, Extended(71)});
        cases.push_back({c.end, Extended(79)});
        cases.push_back({c.insert, Extended(82)});
        cases.push_back({c.del, Extended(83)});
        cases.push_back({c.backspace, Char(8)});
        cases.push_back({c.left, Extended(75)});
        cases.push_back({"\t", Char(9)});
        cases.push_back({"\r", Char(13)});
        cases.push_back({"\x1b", Char(27)});
        for (const Case& k : cases) {
            if (k.bytes == nullptr) continue;
            const auto keys = Keys(t, k.bytes);
            ASSERT_EQ(keys.size(), 1u) << testing::PrintToString(std::string(k.bytes));
            EXPECT_EQ(keys[0], (DecodedKey{k.key, false}))
                << testing::PrintToString(std::string(k.bytes)) << " gave " << int(keys[0].key.ch) << "," << int(keys[0].key.scan);
        }
    }
}

// A byte that cannot go on a UTF-8 character is refused on its own: it
// never takes the byte after it (an arrow's ESC, a letter) along.
TEST(KeyDecoder, ABadContinuationByteKeepsTheNextKey) {
    const KeyTable t = TableFor("xterm-256color");
    struct Sequence {
        const char* bytes;
        std::vector<DecodedKey> keys;
    };
    const Sequence sequences[] = {
        {"\xc3\x1b[A", {{{}, true}, {Extended(72), false}}},
        {"\xe9" "a", {{{}, true}, {Char('a'), false}}},
        {"\xe2\x95" "b", {{{}, true}, {Char('b'), false}}},
        {"\xf0\x9f" "\x1bOP", {{{}, true}, {Extended(59), false}}},
        {"\xc3\xc3\xa9", {{{}, true}, {Char(130), false}}},
    };
    for (const Sequence& s : sequences) {
        const DecodeResult r = DecodeKeys(t, s.bytes, milliseconds(1000));
        EXPECT_EQ(r.keys, s.keys) << testing::PrintToString(std::string(s.bytes));
        EXPECT_EQ(r.used, std::string_view(s.bytes).size()) << testing::PrintToString(std::string(s.bytes));
    }
}

// The Linux console's F1 to F5 are read whatever TERM says (a console
// user who set TERM=xterm, a client in PuTTY's Linux mode).
TEST(KeyDecoder, TheLinuxConsolesFunctionKeysUnderEveryTerminalType) {
    for (const char* name : {"xterm-256color", "xterm", "tmux-256color", "screen", "rxvt", "vt220"}) {
        SCOPED_TRACE(name);
        const KeyTable t = TableFor(name);
        ExpectKeys(t, {{"\x1b[[A", Extended(59)}, {"\x1b[[B", Extended(60)}, {"\x1b[[C", Extended(61)},
                       {"\x1b[[D", Extended(62)}, {"\x1b[[E", Extended(63)}});
    }
}

// ESC [ 23 ~ and ESC [ 24 ~ are Shift-F1 and Shift-F2 under every type,
// whether its entry names them as F11 and F12 (xterm, vt220), as its own
// shifted keys (the Linux console, rxvt) or not at all (vt100, vt102,
// ansi): a client sending them under any TERM keeps the help key.
TEST(KeyDecoder, ShiftF1AndShiftF2UnderEveryTerminalType) {
    for (const char* name : {"xterm-256color", "xterm", "tmux-256color", "screen", "linux", "rxvt", "vt220", "vt100",
                             "vt102", "ansi"}) {
        SCOPED_TRACE(name);
        const KeyTable t = TableFor(name);
        ExpectKeys(t, {{"\x1b[23~", Extended(84)}, {"\x1b[24~", Extended(85)}});
    }
}

// A session whose erase character is ^H takes DEL as the Delete key; one
// whose erase character is DEL takes it as Backspace.
TEST(KeyDecoder, TheEraseCharacterTellsWhatDelIs) {
    for (const unsigned char erase : {0x08, 0x7F, 0x00}) {
        SCOPED_TRACE(int(erase));
        KeyTable t = TableFor("xterm-256color");
        AddEraseCharacter(t, erase);
        ExpectKeys(t, {{"\x7f", erase == 0x08 ? Extended(83) : Char(8)}, {"\x08", Char(8)}, {"\x1b[3~", Extended(83)}});
    }
}

TEST(KeyDecoder, EscWaitsForTheEscapeDelayThenStandsAlone) {
    const KeyTable t = KeyTableOf(TerminalType::Xterm);
    struct Timed {
        const char* bytes;
        int since_ms;
        int delay_ms;
        std::size_t used;
        std::vector<DecodedKey> keys;
    };
    const Timed cases[] = {
        {"\x1b", 0, 25, 0, {}},
        {"\x1b", 24, 25, 0, {}},
        {"\x1b", 25, 25, 1, {{Char(27), false}}},
        {"\x1b", 50, 100, 0, {}},
        {"\x1b[1;2", 0, 25, 0, {}},                         // the rest of Shift-F1 is on its way
        {"\x1b[1;2", 30, 25, 5, {}},                        // it never came: the fragment is dropped
        {"\x1bO", 30, 25, 2, {{Extended(24), false}}},      // Alt-O
        {"\x1b[", 30, 25, 2, {}},                           // Alt-[: no PC key
        {"\x1b\x1b", 0, 25, 0, {}},
        {"\x1b\x1b", 30, 25, 2, {{Char(27), false}, {Char(27), false}}},
        {"\x1b\r", 0, 25, 2, {{Char(27), false}, {Char(13), false}}},  // Esc, then Enter, on a slow link
        {"\x1b\t", 0, 25, 2, {{Char(27), false}, {Char(9), false}}},
        {"ab\x1bOP\x1b[Zc\x1b", 0, 25, 9, {{Char('a'), false}, {Char('b'), false}, {Extended(59), false},
                                          {Extended(15), false}, {Char('c'), false}}},
        {"\xc3", 0, 25, 0, {}},
        {"\xc3", 30, 25, 1, {{{}, true}}},
    };
    for (const Timed& c : cases) {
        const DecodeResult r = DecodeKeys(t, c.bytes, milliseconds(c.since_ms), milliseconds(c.delay_ms));
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)) + " after " + std::to_string(c.since_ms) + " ms");
        EXPECT_EQ(r.used, c.used);
        EXPECT_EQ(r.keys, c.keys);
    }
}

TEST(KeyDecoder, AnEightBitCharacterSetTakesOneByteACharacter) {
    KeyTable t = KeyTableOf(TerminalType::Xterm);
    t.utf8 = false;  // ISO 8859-1: each byte is the code point of its value
    ExpectKeys(t, {{"\xe9", Char(130)}, {"\xc7", Char(128)}, {"\xa0", Char(255)}, {"z", Char('z')}});
    EXPECT_EQ(Keys(t, "\xa4"), (std::vector<DecodedKey>{{{}, true}}));
    t.high_bytes.fill(0);
    EXPECT_EQ(Keys(t, "\xe9"), (std::vector<DecodedKey>{{{}, true}}));
}

TEST(KeyDecoder, TerminalTypesByName) {
    EXPECT_EQ(TerminalTypeOf("linux"), TerminalType::Linux);
    EXPECT_EQ(TerminalTypeOf("linux-16color"), TerminalType::Linux);
    EXPECT_EQ(TerminalTypeOf("rxvt-unicode-256color"), TerminalType::Rxvt);
    EXPECT_EQ(TerminalTypeOf("putty-256color"), TerminalType::Putty);
    for (const char* name : {"xterm", "xterm-256color", "tmux-256color", "screen", "vt220", "gnome", "alacritty"}) {
        EXPECT_EQ(TerminalTypeOf(name), TerminalType::Xterm) << name;
    }
}

}  // namespace
}  // namespace vx
