#include "terminal/key_tables.h"

#include <array>
#include <string>

namespace vx {

namespace {

constexpr char kEsc = '\x1b';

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
        // The entry's F11 and F12 are what PuTTY (announcing xterm) sends
        // for Shift-F1 and Shift-F2; the program has no use for F11 and
        // F12, and Shift-F1 is its help key.
        AddSequence(table, capability("kf11"), NamedKey::F1, kShift);
        AddSequence(table, capability("kf12"), NamedKey::F2, kShift);
        for (int n = 13; n <= 60; ++n) {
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

}  // namespace

TerminalType TerminalTypeOf(std::string_view name) {
    auto starts = [&](std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; };
    if (starts("linux")) return TerminalType::Linux;
    if (starts("rxvt") || starts("urxvt") || starts("Eterm")) return TerminalType::Rxvt;
    if (starts("putty")) return TerminalType::Putty;
    return TerminalType::Xterm;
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

void AddEraseCharacter(KeyTable& table, unsigned char erase) {
    if (erase == 0x08) table.del_is_delete = true;
}

}  // namespace vx
