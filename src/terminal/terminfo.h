// A terminal's description from the terminfo database, loaded once: the
// flags, numbers and strings the screen writer and the keyboard need, by
// their terminfo names.
//
// Every string is taken through tputs, so that padding such as "$<2>" is
// honoured as the terminal needs it and never sent as text; no string
// carries more than a few milliseconds of it (terminfo_padding.h). A string with
// parameters is kept only when it asks for no more numbers than terminfo
// gives it and never for a text (a %s or %l in a hostile entry would read
// a number as an address), and it is expanded with exactly those numbers.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace vx {

// A string with parameters, checked when it is loaded: empty when the
// entry has none or it cannot be expanded safely.
struct ParameterString {
    std::string text;
    bool empty() const { return text.empty(); }
};

// The parameters a capability string uses: the highest %p number it
// names (0 when none), or -1 when it cannot be expanded with `parameters`
// numbers alone: a %s or %l (a text parameter), a %p beyond `parameters`,
// a field wider than 99, or a % sequence terminfo does not define.
int ParametersUsed(std::string_view text, int parameters);

class Terminfo {
public:
    Terminfo();
    ~Terminfo();
    Terminfo(const Terminfo&) = delete;
    Terminfo& operator=(const Terminfo&) = delete;

    // Loads the entry of `name` (from TERMINFO, TERMINFO_DIRS, ~/.terminfo
    // where they can be trusted (terminfo_trust.h), or the system's
    // database); `fd` is the terminal's descriptor, for its speed. False
    // when there is no such entry.
    bool Load(const char* name, int fd);

    std::string name;

    // Flags and numbers.
    bool am = false;    // auto margins: writing the last column wraps
    bool xenl = false;  // ... only when the next character comes
    bool bce = false;   // erasing paints the current background colour
    int colors = 0;     // 0 when none
    int rows = 0;       // lines and cols: the size the entry claims
    int cols = 0;

    // Strings, padding applied; empty when the entry has none.
    std::string bel, cr, clear, ed, el, home, cud1, cuu1, cub1, cuf1, ind;
    std::string sgr0, bold, blink, rev, op;
    std::string smacs, rmacs, enacs, acsc;  // acsc as it stands: pairs of VT100 selector and the byte to send
    std::string civis, cnorm, cvvis;
    std::string smkx, rmkx;
    std::string smam, rmam, smir, rmir, ich1;
    std::string Se;  // the cursor's style back to the terminal's own (xterm's: a steady block)
    // The colour strings of the colours 0 to 15 (ANSI order; only those
    // the terminal has), from setaf/setab, else setf/setb.
    std::array<std::string, 16> setaf{};
    std::array<std::string, 8> setab{};

    // Strings with parameters.
    ParameterString cup;  // row, column (0-based)
    ParameterString hpa, vpa, cuf, cub, cud, cuu, ech, ich;
    ParameterString Ss;  // the cursor's style (DECSCUSR)

    // A string capability by its terminfo name as it stands in the entry
    // (keys: "kf13", "kLFT5"); empty when the entry has none.
    std::string String(const char* capability) const;

    // A string with parameters expanded with `a` and `b`, padding
    // applied, added to `out`; nothing when the string is empty.
    void Expand(std::string& out, const ParameterString& cap, int a, int b = 0) const;
    std::string Expanded(const ParameterString& cap, int a, int b = 0) const {
        std::string out;
        Expand(out, cap, a, b);
        return out;
    }
    // A string's padding applied, added to `out`.
    void Pad(std::string& out, const char* text) const;

private:
    struct Entry;
    struct Capabilities;
    std::unique_ptr<Entry> entry_;
    void ReadCapabilities();
    void ReadColours();
    std::string Padded(const char* capability) const;
    ParameterString WithParameters(const char* capability, int parameters) const;
};

}  // namespace vx
