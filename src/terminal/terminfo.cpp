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

// The digits at `text[i]`, at most two of them; false for more.
bool ShortNumber(std::string_view text, std::size_t& i) {
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    return digits <= 2;
}

}  // namespace

int ParametersUsed(std::string_view text, int parameters) {
    int highest = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (++i >= text.size()) return -1;
        const char c = text[i];
        switch (c) {
        case '%':
        case 'c':
        case 'd':
        case 'o':
        case 'x':
        case 'X':
        case 'i':
        case '+':
        case '-':
        case '*':
        case '/':
        case 'm':
        case '&':
        case '|':
        case '^':
        case '=':
        case '>':
        case '<':
        case 'A':
        case 'O':
        case '!':
        case '~':
        case '?':
        case 't':
        case 'e':
        case ';':
            break;
        case 'p': {
            if (++i >= text.size() || text[i] < '1' || text[i] > '9') return -1;
            const int number = text[i] - '0';
            if (number > parameters) return -1;
            highest = std::max(highest, number);
            break;
        }
        case 'P':
        case 'g':
            if (++i >= text.size() || !((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z'))) return -1;
            break;
        case '\'':
            // A character constant: %'c'.
            if (i + 2 >= text.size() || text[i + 2] != '\'') return -1;
            i += 2;
            break;
        case '{': {
            // A number constant: %{nn}.
            ++i;
            const std::size_t start = i;
            while (i < text.size() && IsDigit(text[i])) ++i;
            if (i >= text.size() || text[i] != '}' || i - start > 9) return -1;
            break;
        }
        default: {
            // printf's form: %[[:]flags][width[.precision]][doxX]; a text
            // (s) has no place here.
            if (c == ':') ++i;
            while (i < text.size() && (text[i] == '-' || text[i] == '+' || text[i] == '#' || text[i] == ' ' || text[i] == '0')) ++i;
            if (!ShortNumber(text, i)) return -1;
            if (i < text.size() && text[i] == '.') {
                ++i;
                if (!ShortNumber(text, i)) return -1;
            }
            if (i >= text.size()) return -1;
            const char conversion = text[i];
            if (conversion != 'd' && conversion != 'o' && conversion != 'x' && conversion != 'X') return -1;
            break;
        }
        }
    }
    return highest;
}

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
        // Only from places no other user can change.
        const TrustedTerminfoEnvironment trusted;
        status = setupterm(terminal_name, fd, &error);
    }
    if (status != 0) return false;
    entry_->terminal = cur_term;
    entry_->npc = tigetflag("npc") > 0;
    name = terminal_name;

    am = tigetflag("am") > 0;
    xenl = tigetflag("xenl") > 0;
    bce = tigetflag("bce") > 0;
    colors = std::max(tigetnum("colors"), 0);
    rows = std::max(tigetnum("lines"), 0);
    cols = std::max(tigetnum("cols"), 0);

    bel = Padded("bel");
    cr = Padded("cr");
    if (cr.empty()) cr = "\r";
    clear = Padded("clear");
    ed = Padded("ed");
    el = Padded("el");
    home = Padded("home");
    cud1 = Padded("cud1");
    cuu1 = Padded("cuu1");
    cub1 = Padded("cub1");
    cuf1 = Padded("cuf1");
    ind = Padded("ind");
    sgr0 = Padded("sgr0");
    bold = Padded("bold");
    blink = Padded("blink");
    rev = Padded("rev");
    op = Padded("op");
    smacs = Padded("smacs");
    rmacs = Padded("rmacs");
    enacs = Padded("enacs");
    acsc = String("acsc");
    civis = Padded("civis");
    cnorm = Padded("cnorm");
    cvvis = Padded("cvvis");
    smkx = Padded("smkx");
    rmkx = Padded("rmkx");
    smam = Padded("smam");
    rmam = Padded("rmam");
    smir = Padded("smir");
    rmir = Padded("rmir");
    ich1 = Padded("ich1");
    // A reset that asks for a number (or a text) is no reset: it has none.
    Se = ParametersUsed(String("Se"), 0) == 0 ? Padded("Se") : std::string();

    cup = WithParameters("cup", 2);
    hpa = WithParameters("hpa", 1);
    vpa = WithParameters("vpa", 1);
    cuf = WithParameters("cuf", 1);
    cub = WithParameters("cub", 1);
    cud = WithParameters("cud", 1);
    cuu = WithParameters("cuu", 1);
    ech = WithParameters("ech", 1);
    ich = WithParameters("ich", 1);
    Ss = WithParameters("Ss", 1);

    // Colours: the ANSI strings, else the older ones in the PC's order.
    ParameterString foreground = WithParameters("setaf", 1);
    ParameterString background = WithParameters("setab", 1);
    bool pc_order = false;
    if (foreground.empty() || background.empty()) {
        foreground = WithParameters("setf", 1);
        background = WithParameters("setb", 1);
        pc_order = true;
    }
    if (!foreground.empty() && !background.empty()) {
        const int count = std::min(colors, 16);
        for (int c = 0; c < count; ++c) {
            setaf[static_cast<std::size_t>(c)] = Expanded(foreground, pc_order ? PcColour(c) : c);
            if (c < 8) setab[static_cast<std::size_t>(c)] = Expanded(background, pc_order ? PcColour(c) : c);
        }
    }
    return true;
}

}  // namespace vx
