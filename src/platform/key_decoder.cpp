#include "platform/key_decoder.h"

#include <array>

#include "platform/cp437.h"

namespace vx {

namespace {

constexpr char kEsc = '\x1b';

// ---------------------------------------------------------------------------
// PC scan codes.

struct ScanRow {
    std::uint8_t plain, shift, ctrl, alt;  // 0: no recognised key
};

// By NamedKey. Shift with the grey cursor keys gives what they give alone.
constexpr std::array<ScanRow, 23> kScans{{
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},  {62, 87, 97, 107},  {63, 88, 98, 108},
    {64, 89, 99, 109},  {65, 90, 100, 110}, {66, 91, 101, 111}, {67, 92, 102, 112}, {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140},
    {72, 72, 0, 0},    // Up
    {80, 80, 0, 0},    // Down
    {75, 75, 115, 0},  // Left
    {77, 77, 116, 0},  // Right
    {71, 71, 119, 0},  // Home
    {79, 79, 117, 0},  // End
    {73, 73, 132, 0},  // PageUp
    {81, 81, 118, 0},  // PageDown
    {82, 82, 0, 0},    // Insert
    {83, 83, 0, 0},    // Delete
    {15, 15, 0, 0},    // BackTab (Shift-Tab)
}};

// Alt with a letter: the scan code of the letter's key.
constexpr std::array<std::uint8_t, 26> kAltLetters{{
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A to M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N to Z
}};

// ---------------------------------------------------------------------------
// The sequences that set each terminal type apart.

struct Entry {
    const char* bytes;
    NamedKey key;
    unsigned modifiers;
};

// The Linux console sends for Shift-F1 and Shift-F2 what it sends for F11
// and F12 (its Shift-F3 is the VT220's F13): read as the shifted keys,
// the help key works there. Shift-Tab is ESC Tab.
constexpr std::array<Entry, 3> kLinuxEntries{{
    {"\x1b[23~", NamedKey::F1, kShift},
    {"\x1b[24~", NamedKey::F2, kShift},
    {"\x1b\t", NamedKey::BackTab, 0},
}};

// rxvt numbers its shifted function keys from F11 as well.
constexpr std::array<Entry, 2> kRxvtEntries{{
    {"\x1b[23~", NamedKey::F1, kShift},
    {"\x1b[24~", NamedKey::F2, kShift},
}};

// PuTTY's own function keys are rxvt's; with the cursor keys in
// application mode, Ctrl with an arrow sends the normal-mode form.
constexpr std::array<Entry, 4> kPuttyEntries{{
    {"\x1b[23~", NamedKey::F1, kShift},
    {"\x1b[24~", NamedKey::F2, kShift},
    {"\x1b[D", NamedKey::Left, kCtrl},
    {"\x1b[C", NamedKey::Right, kCtrl},
}};

// ---------------------------------------------------------------------------
// terminfo key capabilities.

struct Capability {
    const char* name;
    NamedKey key;
    unsigned modifiers;
};

constexpr std::array<Capability, 35> kCommonCapabilities{{
    {"kcuu1", NamedKey::Up, 0},       {"kcud1", NamedKey::Down, 0},     {"kcub1", NamedKey::Left, 0},
    {"kcuf1", NamedKey::Right, 0},    {"khome", NamedKey::Home, 0},     {"kend", NamedKey::End, 0},
    {"kpp", NamedKey::PageUp, 0},     {"knp", NamedKey::PageDown, 0},   {"kich1", NamedKey::Insert, 0},
    {"kdch1", NamedKey::Delete, 0},   {"kcbt", NamedKey::BackTab, 0},   {"kf1", NamedKey::F1, 0},
    {"kf2", NamedKey::F2, 0},         {"kf3", NamedKey::F3, 0},         {"kf4", NamedKey::F4, 0},
    {"kf5", NamedKey::F5, 0},         {"kf6", NamedKey::F6, 0},         {"kf7", NamedKey::F7, 0},
    {"kf8", NamedKey::F8, 0},         {"kf9", NamedKey::F9, 0},         {"kf10", NamedKey::F10, 0},
    {"kLFT", NamedKey::Left, kShift}, {"kRIT", NamedKey::Right, kShift}, {"kHOM", NamedKey::Home, kShift},
    {"kEND", NamedKey::End, kShift},  {"kNXT", NamedKey::PageDown, kShift}, {"kPRV", NamedKey::PageUp, kShift},
    {"kIC", NamedKey::Insert, kShift}, {"kDC", NamedKey::Delete, kShift},
    {"kLFT5", NamedKey::Left, kCtrl}, {"kRIT5", NamedKey::Right, kCtrl}, {"kEND5", NamedKey::End, kCtrl},
    {"kHOM5", NamedKey::Home, kCtrl}, {"kNXT5", NamedKey::PageDown, kCtrl}, {"kPRV5", NamedKey::PageUp, kCtrl},
}};

void AddSequence(KeyTable& table, const std::string& bytes, NamedKey key, unsigned modifiers) {
    // Only escape sequences: single bytes keep their character meanings.
    if (bytes.size() < 2 || bytes[0] != kEsc) return;
    for (const KeySequence& known : table.sequences) {
        if (known.bytes == bytes) return;
    }
    table.sequences.push_back({bytes, key, modifiers});
}

// Function keys past kf10. xterm counts twelve to a modifier: kf13 to kf24
// Shift, kf25 to kf36 Ctrl, kf37 to kf48 Ctrl-Shift, kf49 to kf60 Alt. The
// Linux console, rxvt and PuTTY count Shift-F1 as kf11: their kf11 to kf20
// are Shift-F1 to Shift-F10.
void AddFunctionKeyCapabilities(KeyTable& table, const std::function<std::string(const char*)>& capability) {
    auto name = [](int n) { return "kf" + std::to_string(n); };
    if (table.type == TerminalType::Xterm) {
        const std::array<unsigned, 5> modifiers{{0, kShift, kCtrl, kCtrl | kShift, kAlt}};
        for (int n = 11; n <= 60; ++n) {
            const int index = (n - 1) / 12;
            const auto key = static_cast<NamedKey>((n - 1) % 12);
            AddSequence(table, capability(name(n).c_str()), key, modifiers[static_cast<std::size_t>(index)]);
        }
    } else {
        for (int n = 11; n <= 20; ++n) {
            AddSequence(table, capability(name(n).c_str()), static_cast<NamedKey>(n - 11), kShift);
        }
    }
}

// ---------------------------------------------------------------------------
// Decoding.

// What a run of bytes gives.
struct Step {
    bool need_more = false;
    std::size_t length = 0;
    std::optional<KeyEvent> key;  // a key event ready to give out
    bool named = false;           // ... or a named key, still open to an Alt prefix
    NamedKey name = NamedKey::F1;
    unsigned modifiers = 0;
    bool refused = false;
};

Step NeedMore() {
    Step s;
    s.need_more = true;
    return s;
}

Step Dropped(std::size_t length) {
    Step s;
    s.length = length;
    return s;
}

Step Key(std::size_t length, KeyEvent key) {
    Step s;
    s.length = length;
    s.key = key;
    return s;
}

Step Named(std::size_t length, NamedKey name, unsigned modifiers) {
    Step s;
    s.length = length;
    s.named = true;
    s.name = name;
    s.modifiers = modifiers;
    return s;
}

Step Refused(std::size_t length) {
    Step s;
    s.length = length;
    s.refused = true;
    return s;
}

// A character of code page 437, or refused.
Step CharacterStep(std::size_t length, char32_t ch) {
    const std::uint8_t code = ch < 128 ? static_cast<std::uint8_t>(ch) : Cp437FromUnicode(ch);
    if (code == 0) return Refused(length);
    return Key(length, {code, 0});
}

// A character code with modifiers, as xterm's modifyOtherKeys and the
// CSI u form report it.
Step ModifiedCharacter(std::size_t length, long code, unsigned modifiers) {
    if (code <= 0 || code > 0x10FFFF) return Dropped(length);
    const auto ch = static_cast<char32_t>(code);
    if (modifiers & kAlt) {
        const auto key = PcAltKeyOf(ch);
        return key ? Key(length, *key) : Dropped(length);
    }
    if (ch == 9) return (modifiers & kCtrl) ? Dropped(length) : (modifiers & kShift) ? Named(length, NamedKey::BackTab, 0) : Key(length, {9, 0});
    if (ch == 8 || ch == 127) return Key(length, {static_cast<std::uint8_t>((modifiers & kCtrl) ? 127 : 8), 0});
    if (ch == 13) return Key(length, {static_cast<std::uint8_t>((modifiers & kCtrl) ? 10 : 13), 0});
    if (modifiers & kCtrl) {
        if (ch >= 'a' && ch <= 'z') return Key(length, {static_cast<std::uint8_t>(ch - 'a' + 1), 0});
        if (ch >= 'A' && ch <= 'Z') return Key(length, {static_cast<std::uint8_t>(ch - 'A' + 1), 0});
        if (ch == '2' || ch == '@' || ch == ' ') return Key(length, {0, 3});
        if (ch == '[') return Key(length, {27, 0});
        if (ch == '\\') return Key(length, {28, 0});
        if (ch == ']') return Key(length, {29, 0});
        if (ch == '6' || ch == '^') return Key(length, {30, 0});
        if (ch == '-' || ch == '_') return Key(length, {31, 0});
        return Dropped(length);
    }
    return CharacterStep(length, ch);
}

// The key of a CSI sequence ending in ~ (and rxvt's ^ $ @), by its number.
bool TildeKey(long number, NamedKey& key, unsigned& modifiers) {
    struct Row {
        long number;
        NamedKey key;
        unsigned modifiers;
    };
    static constexpr std::array<Row, 28> kRows{{
        {1, NamedKey::Home, 0},       {2, NamedKey::Insert, 0},    {3, NamedKey::Delete, 0},
        {4, NamedKey::End, 0},        {5, NamedKey::PageUp, 0},    {6, NamedKey::PageDown, 0},
        {7, NamedKey::Home, 0},       {8, NamedKey::End, 0},       {11, NamedKey::F1, 0},
        {12, NamedKey::F2, 0},        {13, NamedKey::F3, 0},       {14, NamedKey::F4, 0},
        {15, NamedKey::F5, 0},        {17, NamedKey::F6, 0},       {18, NamedKey::F7, 0},
        {19, NamedKey::F8, 0},        {20, NamedKey::F9, 0},       {21, NamedKey::F10, 0},
        {23, NamedKey::F11, 0},       {24, NamedKey::F12, 0},      {25, NamedKey::F3, kShift},
        {26, NamedKey::F4, kShift},   {28, NamedKey::F5, kShift},  {29, NamedKey::F6, kShift},
        {31, NamedKey::F7, kShift},   {32, NamedKey::F8, kShift},  {33, NamedKey::F9, kShift},
        {34, NamedKey::F10, kShift},
    }};
    for (const Row& row : kRows) {
        if (row.number == number) {
            key = row.key;
            modifiers |= row.modifiers;
            return true;
        }
    }
    return false;
}

// The key of a final letter shared by CSI and SS3 sequences.
bool LetterKey(char final, NamedKey& key) {
    switch (final) {
    case 'A': key = NamedKey::Up; return true;
    case 'B': key = NamedKey::Down; return true;
    case 'C': key = NamedKey::Right; return true;
    case 'D': key = NamedKey::Left; return true;
    case 'H': key = NamedKey::Home; return true;
    case 'F': key = NamedKey::End; return true;
    case 'P': key = NamedKey::F1; return true;
    case 'Q': key = NamedKey::F2; return true;
    case 'R': key = NamedKey::F3; return true;
    case 'S': key = NamedKey::F4; return true;
    default: return false;
    }
}

// The modifier bits of an xterm modifier parameter (1 + bits; Meta, 8,
// counts as Alt).
unsigned ModifiersOf(long parameter) {
    if (parameter < 2) return 0;
    const auto bits = static_cast<unsigned>(parameter - 1);
    return (bits & 7u) | ((bits & 8u) ? kAlt : 0u);
}

std::vector<long> Parameters(std::string_view text) {
    std::vector<long> values{0};
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // A sub-parameter (marked -1) stays dropped whatever its digits;
            // a value stops growing long before it could overflow.
            long& v = values.back();
            if (v >= 0 && v < 100000) v = v * 10 + (c - '0');
        } else if (c == ';') {
            values.push_back(0);
        } else if (c == ':') {
            // Sub-parameters (kitty's alternate keys) are not needed here:
            // keep the first value of the group.
            values.push_back(-1);
        }
    }
    std::vector<long> groups;
    for (long v : values) {
        if (v >= 0) groups.push_back(v);
    }
    return groups;
}

// ESC [ ...: a complete CSI sequence gives its key, or is dropped whole.
Step ControlSequence(std::string_view bytes) {
    std::size_t i = 2;
    if (i < bytes.size() && bytes[i] == '[') {
        // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
        if (i + 1 >= bytes.size()) return NeedMore();
        const char final = bytes[i + 1];
        if (final >= 'A' && final <= 'E') return Named(i + 2, static_cast<NamedKey>(final - 'A'), 0);
        return Dropped(i + 2);
    }
    const std::size_t params_begin = i;
    while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
    const std::string_view params = bytes.substr(params_begin, i - params_begin);
    if (i < bytes.size() && bytes[i] == '$' && !params.empty()) {
        // rxvt's shifted keys end in $, which CSI counts as an
        // intermediate byte.
    } else {
        while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
    }
    if (i >= bytes.size()) return NeedMore();
    const char final = bytes[i];
    const std::size_t length = i + 1;
    if (static_cast<unsigned char>(final) < 0x20 || static_cast<unsigned char>(final) > 0x7E) {
        // Not a sequence after all: drop what came before the stray byte.
        return Dropped(i);
    }
    if (params.find_first_of("<=>?") != std::string_view::npos) return Dropped(length);
    const std::vector<long> p = Parameters(params);
    const long first = p.empty() ? 0 : p[0];
    unsigned modifiers = p.size() >= 2 ? ModifiersOf(p[1]) : 0;
    NamedKey key{};
    switch (final) {
    case '~':
    case '^':
    case '$':
    case '@':
        if (final == '~' && first == 27 && p.size() >= 3) return ModifiedCharacter(length, p[2], ModifiersOf(p[1]));
        if (final == '^') modifiers |= kCtrl;
        if (final == '$') modifiers |= kShift;
        if (final == '@') modifiers |= kCtrl | kShift;
        if (TildeKey(first, key, modifiers)) return Named(length, key, modifiers);
        return Dropped(length);
    case 'u':
        return ModifiedCharacter(length, first, p.size() >= 2 ? ModifiersOf(p[1]) : 0);
    case 'Z':
        return Named(length, NamedKey::BackTab, modifiers & ~kShift);
    case 'a':
    case 'b':
    case 'c':
    case 'd':
        // rxvt's Shift with an arrow.
        LetterKey(static_cast<char>(final - 'a' + 'A'), key);
        return Named(length, key, kShift);
    default:
        if (LetterKey(final, key)) return Named(length, key, modifiers);
        return Dropped(length);
    }
}

// ESC O ...: the SS3 keys, with an optional modifier digit.
Step SingleShift(std::string_view bytes) {
    std::size_t i = 2;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
    if (i >= bytes.size()) return NeedMore();
    const char final = bytes[i];
    const std::size_t length = i + 1;
    const std::vector<long> p = Parameters(bytes.substr(2, i - 2));
    const unsigned modifiers = p.empty() ? 0 : ModifiersOf(p[0]);
    NamedKey key{};
    if (LetterKey(final, key)) return Named(length, key, modifiers);
    if (final >= 'a' && final <= 'd') {
        // rxvt's Ctrl with an arrow.
        LetterKey(static_cast<char>(final - 'a' + 'A'), key);
        return Named(length, key, kCtrl);
    }
    // The numeric keypad in application mode.
    if (final == 'M') return Key(length, {13, 0});
    if (final == 'X') return Key(length, {'=', 0});
    if (final >= 'j' && final <= 'y') {
        static constexpr std::string_view kKeypad = "*+,-./0123456789";
        return Key(length, {static_cast<std::uint8_t>(kKeypad[static_cast<std::size_t>(final - 'j')]), 0});
    }
    if (static_cast<unsigned char>(final) < 0x20 || static_cast<unsigned char>(final) > 0x7E) return Dropped(i);
    return Dropped(length);
}

// Length of a UTF-8 sequence from its first byte; 0 for a byte that cannot
// begin one.
std::size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// A typed character of 128 or above.
Step HighCharacter(const KeyTable& table, std::string_view bytes, bool timed_out) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (!table.utf8) return CharacterStep(1, table.high_bytes[lead - 128]);
    const std::size_t length = Utf8Length(lead);
    if (length == 0) return Refused(1);
    char32_t ch = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= bytes.size()) return timed_out ? Refused(bytes.size()) : NeedMore();
        const auto b = static_cast<unsigned char>(bytes[k]);
        if ((b & 0xC0) != 0x80) return Refused(k);
        ch = (ch << 6) | (b & 0x3F);
    }
    return CharacterStep(length, ch);
}

Step DecodeOne(const KeyTable& table, std::string_view bytes, bool timed_out);

// ESC and what follows it.
Step EscapeStep(const KeyTable& table, std::string_view bytes, bool timed_out) {
    const KeySequence* match = nullptr;
    bool longer_possible = false;
    for (const KeySequence& s : table.sequences) {
        if (bytes.substr(0, s.bytes.size()) == s.bytes) {
            if (!match || s.bytes.size() > match->bytes.size()) match = &s;
        } else if (s.bytes.size() > bytes.size() && std::string_view(s.bytes).substr(0, bytes.size()) == bytes) {
            longer_possible = true;
        }
    }
    if (longer_possible && !timed_out) return NeedMore();
    if (match) return Named(match->bytes.size(), match->key, match->modifiers);

    if (bytes.size() == 1) return timed_out ? Key(1, {27, 0}) : NeedMore();
    const auto next = static_cast<unsigned char>(bytes[1]);
    if (next == '[' || next == 'O') {
        Step s = next == '[' ? ControlSequence(bytes) : SingleShift(bytes);
        if (!s.need_more) return s;
        if (!timed_out) return s;
        // The sequence never finished: Alt with [ or O when nothing came
        // after it, else a fragment that is dropped.
        if (bytes.size() == 2) {
            const auto key = PcAltKeyOf(next);
            return key ? Key(2, *key) : Dropped(2);
        }
        return Dropped(bytes.size());
    }
    if (next == static_cast<unsigned char>(kEsc)) {
        // ESC before a whole key sequence: that key with Alt (rxvt, and
        // terminals that send Alt as a prefix).
        const Step inner = DecodeOne(table, bytes.substr(1), timed_out);
        if (inner.need_more) return inner;
        if (inner.named && inner.length > 1) return Named(1 + inner.length, inner.name, inner.modifiers | kAlt);
        return Key(1, {27, 0});
    }
    if (next == '\r' || next == '\n' || next == '\t') {
        // Alt with Enter or Tab is no PC key (and the desktop keeps
        // Alt-Tab): Esc pressed just before Enter or Tab, the two run
        // together on a slow link.
        return Key(1, {27, 0});
    }
    if (next < 0x20 || next == 0x7F) return Dropped(2);  // Alt-Backspace, Ctrl-Alt with a letter: no PC key
    if (next < 0x80) {
        const auto key = PcAltKeyOf(next);
        return key ? Key(2, *key) : Dropped(2);
    }
    // Alt with a character of 128 or above: no PC key.
    const Step ch = HighCharacter(table, bytes.substr(1), timed_out);
    if (ch.need_more) return ch;
    return Dropped(1 + ch.length);
}

Step DecodeOne(const KeyTable& table, std::string_view bytes, bool timed_out) {
    const auto b = static_cast<unsigned char>(bytes[0]);
    if (b == static_cast<unsigned char>(kEsc)) return EscapeStep(table, bytes, timed_out);
    if (b == 0) return Key(1, {0, 3});  // Ctrl-2, Ctrl-@, Ctrl-Space
    if (b == 0x7F) return table.del_is_delete ? Named(1, NamedKey::Delete, 0) : Key(1, {8, 0});  // Backspace, or Delete
    if (b < 0x80) return Key(1, {b, 0});
    return HighCharacter(table, bytes, timed_out);
}

}  // namespace

TerminalType TerminalTypeOf(std::string_view name) {
    auto starts = [&](std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; };
    if (starts("linux")) return TerminalType::Linux;
    if (starts("rxvt") || starts("urxvt") || starts("Eterm")) return TerminalType::Rxvt;
    if (starts("putty")) return TerminalType::Putty;
    return TerminalType::Xterm;
}

std::optional<KeyEvent> PcKeyOf(NamedKey key, unsigned modifiers) {
    const ScanRow& row = kScans[static_cast<std::size_t>(key)];
    const std::uint8_t scan = (modifiers & kAlt) ? row.alt : (modifiers & kCtrl) ? row.ctrl : (modifiers & kShift) ? row.shift : row.plain;
    if (scan == 0) return std::nullopt;
    return KeyEvent{0, scan};
}

std::optional<KeyEvent> PcAltKeyOf(char32_t ch) {
    std::uint8_t scan = 0;
    if (ch >= 'a' && ch <= 'z') scan = kAltLetters[ch - 'a'];
    if (ch >= 'A' && ch <= 'Z') scan = kAltLetters[ch - 'A'];
    if (ch >= '1' && ch <= '9') scan = static_cast<std::uint8_t>(120 + (ch - '1'));
    if (ch == '0') scan = 129;
    if (ch == '-') scan = 130;
    if (ch == '=') scan = 131;
    if (scan == 0) return std::nullopt;
    return KeyEvent{0, scan};
}

KeyTable KeyTableOf(TerminalType type) {
    KeyTable table;
    table.type = type;
    auto add = [&](const auto& entries) {
        for (const Entry& e : entries) table.sequences.push_back({e.bytes, e.key, e.modifiers});
    };
    switch (type) {
    case TerminalType::Linux:
        add(kLinuxEntries);
        break;
    case TerminalType::Rxvt:
        add(kRxvtEntries);
        break;
    case TerminalType::Putty:
        add(kPuttyEntries);
        break;
    case TerminalType::Xterm:
        break;
    }
    for (std::size_t i = 0; i < table.high_bytes.size(); ++i) table.high_bytes[i] = static_cast<char32_t>(128 + i);
    return table;
}

void AddTerminfoKeys(KeyTable& table, const std::function<std::string(const char*)>& capability) {
    const std::string backspace = capability("kbs");
    if (capability("kdch1") == "\x7f" && !backspace.empty() && backspace != "\x7f") table.del_is_delete = true;
    for (const Capability& c : kCommonCapabilities) AddSequence(table, capability(c.name), c.key, c.modifiers);
    AddFunctionKeyCapabilities(table, capability);
}

DecodeResult DecodeKeys(const KeyTable& table, std::string_view bytes, std::chrono::milliseconds since_last_byte,
                        std::chrono::milliseconds escape_delay) {
    const bool timed_out = since_last_byte >= escape_delay;
    DecodeResult result;
    while (result.used < bytes.size()) {
        const Step step = DecodeOne(table, bytes.substr(result.used), timed_out);
        if (step.need_more) break;
        result.used += step.length;
        if (step.refused) {
            result.keys.push_back({{}, true});
        } else if (step.key) {
            result.keys.push_back({*step.key, false});
        } else if (step.named) {
            if (const auto key = PcKeyOf(step.name, step.modifiers)) result.keys.push_back({*key, false});
        }
    }
    return result;
}

}  // namespace vx
