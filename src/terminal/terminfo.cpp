#include "terminal/terminfo.h"

#include <term.h>

#include <algorithm>
#include <cstring>

#include "pc/cp437.h"
#include "terminal/terminfo_padding.h"
#include "terminal/terminfo_trust.h"

namespace vx {

namespace {

// Where tputs puts the bytes it gives out. The program has one thread, and
// no tputs call is ever nested.
std::string* sink = nullptr;

int ToSink(int ch) {
    if (sink != nullptr) sink->push_back(static_cast<char>(ch));
    return ch;
}

bool Present(const char* value) { return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The digits at `text[i]`, at most two of them; false for more.
bool ShortNumber(std::string_view text, std::size_t& i) {
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    return digits <= 2;
}

// The % sequences of one character that read nothing but the stack:
// output, arithmetic, logic and the conditional.
constexpr std::string_view kOneCharacterSequences = "%cdoxXi+-*/m&|^=><AO!~?te;";

// printf's form: %[[:]flags][width[.precision]][doxX], `i` at its first
// character and left at the conversion; a text (s) has no place here.
bool PrintfField(std::string_view text, std::size_t& i) {
    if (text[i] == ':') ++i;
    while (i < text.size() && std::string_view("-+# 0").find(text[i]) != std::string_view::npos) ++i;
    if (!ShortNumber(text, i)) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!ShortNumber(text, i)) return false;
    }
    return i < text.size() && std::string_view("doxX").find(text[i]) != std::string_view::npos;
}

// One % sequence, `i` at the character after the % and left at the
// sequence's last one: false when terminfo does not define it or it reads
// a parameter beyond `parameters`; `highest` is raised to each one read.
bool Sequence(std::string_view text, std::size_t& i, int parameters, int& highest) {
    const char c = text[i];
    if (kOneCharacterSequences.find(c) != std::string_view::npos) return true;
    switch (c) {
    case 'p': {
        // A parameter: %p1 to %p9.
        if (++i >= text.size() || text[i] < '1' || text[i] > '9') return false;
        const int number = text[i] - '0';
        highest = std::max(highest, number);
        return number <= parameters;
    }
    case 'P':
    case 'g':
        // A variable set or read: %Pa, %ga.
        return ++i < text.size() && IsLetter(text[i]);
    case '\'':
        // A character constant: %'c'.
        if (i + 2 >= text.size() || text[i + 2] != '\'') return false;
        i += 2;
        return true;
    case '{': {
        // A number constant: %{nn}.
        const std::size_t start = ++i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        return i < text.size() && text[i] == '}' && i - start <= 9;
    }
    default:
        return PrintfField(text, i);
    }
}

}  // namespace

int ParametersUsed(std::string_view text, int parameters) {
    int highest = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (++i >= text.size() || !Sequence(text, i, parameters, highest)) return -1;
    }
    return highest;
}

// The capabilities the description holds, by their terminfo names.
struct Terminfo::Capabilities {
    struct Flag {
        const char* name;
        bool Terminfo::*field;
    };
    struct Number {
        const char* name;
        int Terminfo::*field;
    };
    // Without parameters; taken with their padding applied.
    struct Plain {
        const char* name;
        std::string Terminfo::*field;
    };
    // With parameters: the count of numbers each is given.
    struct WithParameters {
        const char* name;
        ParameterString Terminfo::*field;
        int parameters;
    };
    static constexpr Flag kFlags[] = {{"am", &Terminfo::am}, {"xenl", &Terminfo::xenl}, {"bce", &Terminfo::bce}};
    static constexpr Number kNumbers[] = {{"colors", &Terminfo::colors}, {"lines", &Terminfo::rows}, {"cols", &Terminfo::cols}};
    static constexpr Plain kPlain[] = {
        {"bel", &Terminfo::bel},     {"cr", &Terminfo::cr},       {"clear", &Terminfo::clear}, {"ed", &Terminfo::ed},
        {"el", &Terminfo::el},       {"home", &Terminfo::home},   {"cud1", &Terminfo::cud1},   {"cuu1", &Terminfo::cuu1},
        {"cub1", &Terminfo::cub1},   {"cuf1", &Terminfo::cuf1},   {"ind", &Terminfo::ind},     {"sgr0", &Terminfo::sgr0},
        {"bold", &Terminfo::bold},   {"blink", &Terminfo::blink}, {"rev", &Terminfo::rev},     {"op", &Terminfo::op},
        {"smacs", &Terminfo::smacs}, {"rmacs", &Terminfo::rmacs}, {"enacs", &Terminfo::enacs}, {"civis", &Terminfo::civis},
        {"cnorm", &Terminfo::cnorm}, {"cvvis", &Terminfo::cvvis}, {"smkx", &Terminfo::smkx},   {"rmkx", &Terminfo::rmkx},
        {"smam", &Terminfo::smam},   {"rmam", &Terminfo::rmam},   {"smir", &Terminfo::smir},   {"rmir", &Terminfo::rmir},
        {"ich1", &Terminfo::ich1},
    };
    static constexpr WithParameters kWithParameters[] = {
        {"cup", &Terminfo::cup, 2}, {"hpa", &Terminfo::hpa, 1}, {"vpa", &Terminfo::vpa, 1}, {"cuf", &Terminfo::cuf, 1},
        {"cub", &Terminfo::cub, 1}, {"cud", &Terminfo::cud, 1}, {"cuu", &Terminfo::cuu, 1}, {"ech", &Terminfo::ech, 1},
        {"ich", &Terminfo::ich, 1}, {"Ss", &Terminfo::Ss, 1},
    };
};

struct Terminfo::Entry {
    TERMINAL* terminal = nullptr;
    bool npc = false;  // no pad character: tputs would wait instead
};

Terminfo::Terminfo() : entry_(std::make_unique<Entry>()) {}

Terminfo::~Terminfo() {
    if (entry_->terminal != nullptr) {
        // del_curterm forgets the entry as the current one too.
        set_curterm(entry_->terminal);
        del_curterm(entry_->terminal);
    }
}

std::string Terminfo::String(const char* capability) const {
    if (entry_->terminal == nullptr) return {};
    set_curterm(entry_->terminal);
    const char* value = tigetstr(capability);
    return Present(value) ? std::string(value) : std::string();
}

void Terminfo::Pad(std::string& out, const char* text) const {
    if (!Present(text)) return;
    // Only a "$<" asks tputs for anything; other strings go as they are.
    if (std::strstr(text, "$<") == nullptr) {
        out += text;
        return;
    }
    if (entry_->terminal == nullptr) return;
    // A delay is kept to a few milliseconds of pad characters. Without a
    // pad character tputs would sleep while the bytes are being made, long
    // before the update that holds them is sent: there the delay is dropped.
    const std::string capped = CapPadding(text, entry_->npc ? 0 : kPaddingLimitTenths);
    set_curterm(entry_->terminal);
    sink = &out;
    tputs(capped.c_str(), 1, ToSink);
    sink = nullptr;
}

std::string Terminfo::Padded(const char* capability) const {
    std::string out;
    if (entry_->terminal == nullptr) return out;
    set_curterm(entry_->terminal);
    Pad(out, tigetstr(capability));
    return out;
}

ParameterString Terminfo::WithParameters(const char* capability, int parameters) const {
    const std::string text = String(capability);
    if (text.empty() || ParametersUsed(text, parameters) < 0) return {};
    return {text};
}

void Terminfo::Expand(std::string& out, const ParameterString& cap, int a, int b) const {
    if (cap.empty() || entry_->terminal == nullptr) return;
    set_curterm(entry_->terminal);
    // The string was checked to use only numbers, and no more than its
    // own; the rest are zero whatever it reads.
    const char* expanded = tiparm(cap.text.c_str(), a, b, 0, 0, 0, 0, 0, 0, 0);
    Pad(out, expanded);
}

bool Terminfo::Load(const char* terminal_name, int fd) {
    if (entry_->terminal != nullptr) {
        set_curterm(entry_->terminal);
        del_curterm(entry_->terminal);
        entry_->terminal = nullptr;
    }
    int error = 0;
    int status = 0;
    {
        // Only from places no other user can change, down to the entry.
        const TrustedTerminfoEnvironment trusted(terminal_name);
        status = setupterm(terminal_name, fd, &error);
    }
    if (status != 0) return false;
    entry_->terminal = cur_term;
    entry_->npc = tigetflag("npc") > 0;
    name = terminal_name;
    ReadCapabilities();
    ReadColours();
    return true;
}

void Terminfo::ReadCapabilities() {
    for (const auto& flag : Capabilities::kFlags) this->*flag.field = tigetflag(flag.name) > 0;
    for (const auto& number : Capabilities::kNumbers) this->*number.field = std::max(tigetnum(number.name), 0);
    for (const auto& plain : Capabilities::kPlain) this->*plain.field = Padded(plain.name);
    for (const auto& string : Capabilities::kWithParameters) {
        this->*string.field = WithParameters(string.name, string.parameters);
    }
    if (cr.empty()) cr = "\r";
    // The line-drawing table is read as it stands: it is data, not sent.
    acsc = String("acsc");
    // A reset that asks for a number (or a text) is no reset: it has none.
    Se = ParametersUsed(String("Se"), 0) == 0 ? Padded("Se") : std::string();
}

void Terminfo::ReadColours() {
    // The ANSI strings, else the older ones, which number the colours in
    // the PC's order.
    ParameterString foreground = WithParameters("setaf", 1);
    ParameterString background = WithParameters("setab", 1);
    bool pc_order = false;
    if (foreground.empty() || background.empty()) {
        foreground = WithParameters("setf", 1);
        background = WithParameters("setb", 1);
        pc_order = true;
    }
    setaf = {};
    setab = {};
    if (foreground.empty() || background.empty()) return;
    const int count = std::min(colors, 16);
    for (int c = 0; c < count; ++c) {
        const int number = pc_order ? PcColour(c) : c;
        setaf[static_cast<std::size_t>(c)] = Expanded(foreground, number);
        if (c < 8) setab[static_cast<std::size_t>(c)] = Expanded(background, number);
    }
}

}  // namespace vx
