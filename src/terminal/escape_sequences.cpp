#include "terminal/escape_sequences.h"

#include <array>
#include <vector>

#include "terminal/typed_characters.h"

namespace vx::decoding {

namespace {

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

// PuTTY's SCO mode (its function-key setting), which announces TERM=xterm
// all the same: ESC [ and one letter, no parameters. F1 to F12 are M to X,
// Shift-F1 is Y; Insert, Page Up and Page Down are L, I and G (Home and
// End, H and F, are everyone's). Only keys the program uses are taken: ESC
// [ Z stays Shift-Tab and ESC [ a to d rxvt's Shift with an arrow, over
// SCO's Shift-F2 to Shift-F6. Nobody else sends ESC [ P to ESC [ S without
// a parameter (xterm's F1 to F4 with a modifier carry one): they are SCO's
// F4 to F7.
bool ScoKey(char final, Step& step) {
    if (final >= 'M' && final <= 'V') {
        step = Named(3, static_cast<NamedKey>(final - 'M'), 0);
        return true;
    }
    switch (final) {
    case 'Y': step = Named(3, NamedKey::F1, kShift); return true;
    case 'L': step = Named(3, NamedKey::Insert, 0); return true;
    case 'I': step = Named(3, NamedKey::PageUp, 0); return true;
    case 'G': step = Named(3, NamedKey::PageDown, 0); return true;
    default: return false;
    }
}

// A CSI sequence as it was read: ESC [, the parameter bytes, the
// intermediate bytes and the final byte.
struct Csi {
    std::string_view params;
    char final;
    std::size_t length;  // the whole sequence's
};

// Reads the CSI sequence at the start of `bytes`: false, with `step` what
// to do instead, when it is not complete yet or a stray byte breaks it off.
bool ReadCsi(std::string_view bytes, Csi& csi, Step& step) {
    std::size_t i = 2;
    const std::size_t params_begin = i;
    while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
    csi.params = bytes.substr(params_begin, i - params_begin);
    if (i < bytes.size() && bytes[i] == '$' && !csi.params.empty()) {
        // rxvt's shifted keys end in $, which CSI counts as an
        // intermediate byte.
    } else {
        while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
    }
    if (i >= bytes.size()) {
        step = NeedMore();
        return false;
    }
    csi.final = bytes[i];
    csi.length = i + 1;
    if (static_cast<unsigned char>(csi.final) < 0x20 || static_cast<unsigned char>(csi.final) > 0x7E) {
        // Not a sequence after all: drop what came before the stray byte.
        step = Dropped(i);
        return false;
    }
    return true;
}

// The keys of the sequences ending in ~ (and rxvt's ^ $ @, which add Ctrl,
// Shift or both): by their number, or a modified character (27 ; m ; c ~).
Step TildeKeyStep(const Csi& csi, const std::vector<long>& p) {
    const long first = p.empty() ? 0 : p[0];
    unsigned modifiers = p.size() >= 2 ? ModifiersOf(p[1]) : 0;
    if (csi.final == '~' && first == 27 && p.size() >= 3) return ModifiedCharacter(csi.length, p[2], ModifiersOf(p[1]));
    if (csi.final == '^') modifiers |= kCtrl;
    if (csi.final == '$') modifiers |= kShift;
    if (csi.final == '@') modifiers |= kCtrl | kShift;
    if (csi.final == '~' && p.size() == 1 && (first == 23 || first == 24)) {
        // F11 and F12 of xterm and the VT220, and Shift-F1 and Shift-F2
        // of PuTTY (in its default ESC [n~ mode and most others, where
        // Shift adds ten to a function key's number), the Linux console,
        // rxvt and Tera Term. The program has no use for F11 or F12, and
        // Shift-F1 is its help key: the shifted keys win.
        return Named(csi.length, first == 23 ? NamedKey::F1 : NamedKey::F2, kShift);
    }
    NamedKey key{};
    if (TildeKey(first, key, modifiers)) return Named(csi.length, key, modifiers);
    return Dropped(csi.length);
}

// The key a complete CSI sequence stands for; dropped whole when none.
Step CsiKey(const Csi& csi) {
    if (csi.params.find_first_of("<=>?") != std::string_view::npos) return Dropped(csi.length);
    if (csi.params.empty() && csi.length == 3) {
        Step sco;
        if (ScoKey(csi.final, sco)) return sco;
    }
    const std::vector<long> p = Parameters(csi.params);
    const unsigned modifiers = p.size() >= 2 ? ModifiersOf(p[1]) : 0;
    NamedKey key{};
    switch (csi.final) {
    case '~':
    case '^':
    case '$':
    case '@':
        return TildeKeyStep(csi, p);
    case 'u':
        return ModifiedCharacter(csi.length, p.empty() ? 0 : p[0], modifiers);
    case 'Z':
        return Named(csi.length, NamedKey::BackTab, modifiers & ~kShift);
    case 'a':
    case 'b':
    case 'c':
    case 'd':
        // rxvt's Shift with an arrow.
        LetterKey(static_cast<char>(csi.final - 'a' + 'A'), key);
        return Named(csi.length, key, kShift);
    default:
        if (LetterKey(csi.final, key)) return Named(csi.length, key, modifiers);
        return Dropped(csi.length);
    }
}

}  // namespace

Step ControlSequence(std::string_view bytes) {
    if (bytes.size() > 2 && bytes[2] == '[') {
        // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
        if (bytes.size() < 4) return NeedMore();
        const char final = bytes[3];
        if (final >= 'A' && final <= 'E') return Named(4, static_cast<NamedKey>(final - 'A'), 0);
        return Dropped(4);
    }
    Csi csi{};
    Step step;
    if (!ReadCsi(bytes, csi, step)) return step;
    return CsiKey(csi);
}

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
    if (final >= 'T' && final <= 'Y') {
        // PuTTY's VT100+ mode: F5 to F10 go on from F1 to F4's ESC O P to
        // ESC O S. Its F9 key's ESC O X is also the keypad's = in
        // application mode on keyboards that have one (Apple's): F9 wins,
        // as no PC keypad has that key.
        return Named(length, static_cast<NamedKey>(static_cast<int>(NamedKey::F5) + (final - 'T')), modifiers);
    }
    // ... and Shift-F1 and Shift-F2 there (Shift adds ten: F11 and F12).
    if (final == 'Z') return Named(length, NamedKey::F1, modifiers | kShift);
    if (final == '[') return Named(length, NamedKey::F2, modifiers | kShift);
    if (final >= 'a' && final <= 'd') {
        // rxvt's Ctrl with an arrow.
        LetterKey(static_cast<char>(final - 'a' + 'A'), key);
        return Named(length, key, kCtrl);
    }
    // The numeric keypad in application mode.
    if (final == 'M') return Key(length, {13, 0});
    if (final >= 'j' && final <= 'y') {
        static constexpr std::string_view kKeypad = "*+,-./0123456789";
        return Key(length, {static_cast<std::uint8_t>(kKeypad[static_cast<std::size_t>(final - 'j')]), 0});
    }
    if (static_cast<unsigned char>(final) < 0x20 || static_cast<unsigned char>(final) > 0x7E) return Dropped(i);
    return Dropped(length);
}

}  // namespace vx::decoding
