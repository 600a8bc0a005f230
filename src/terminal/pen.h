// The pen: the rendition (bold, blink, reverse, colours) and the character
// set the terminal writes with, the bytes that change them, and the look
// every attribute is given on the terminal.
//
// The pen is changed only where a cell needs another one, and reset
// (sgr0) only to turn something off; renditions of the form ESC [ ... m
// that follow each other go as one sequence.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "pc/cp437.h"
#include "terminal/terminfo.h"
#include "terminal/writer_state.h"

namespace vx {

// The colours the terminal is written in: none when `no_color`, else the
// most it has every colour string of.
ColourDepth DepthOf(const Terminfo& t, bool no_color);

// The look of every attribute at `depth`; renditions the terminal cannot
// give, or cannot turn off again, left out.
struct AttributeLooks {
    std::array<PackedLook, 256> looks{};
    std::array<bool, 256> blank{};  // the attribute's glyphs do not show
};
AttributeLooks LooksOf(const Terminfo& t, ColourDepth depth);

// Adds a rendition string; one of ESC [ ... m right after another becomes
// one sequence with both parameter lists ("\e[1m" "\e[33m": "\e[1;33m").
void AddSgr(std::string& out, std::string_view piece);

// Brings the pen from `s.pen` to `target`, into `out`.
void AddPen(const Terminfo& t, TerminalState& s, PackedLook target, std::string& out);

// Selects the line-drawing set (`on`) or the normal one, where the
// terminal switches between them.
void AddLineDrawing(const Terminfo& t, TerminalState& s, bool on, std::string& out);

// Whether erasing (ech, el, clear) with this look as the pen leaves
// cells that show exactly a blank of it: the terminal erases in colour
// (bce) or the look has none, and has no rendition erasing would drop.
inline bool Erasable(const Terminfo& t, PackedLook look) {
    return (look & kRenditions) == 0 && ((look & kLookColour) == 0 || t.bce);
}

// The foreground of an unreversed blank, its boldness and blinking show
// nowhere but under the cursor.
constexpr PackedLook kBlankForeground = 0x0F | kLookBold | kLookBlink;

// What a person sees of a blank: its background and whether it is
// reversed (then its foreground is the colour seen). Two blanks that
// differ only in what is not seen are alike.
// (Called for every cell of every update: kept inline.)
inline bool BlanksAlike(const ShownCell& a, const ShownCell& b) {
    if (a == b) return true;
    if (a.glyph != kBlankGlyph || b.glyph != kBlankGlyph || ((a.look | b.look) & kLookReverse) != 0) return false;
    return (a.look & ~kBlankForeground) == (b.look & ~kBlankForeground);
}

// A blank's look as it can be written with the pen the terminal has: the
// pen's foreground and renditions kept (nobody sees them on a blank), so
// that at most the background changes.
inline PackedLook BlankLookWithPen(const TerminalState& s, PackedLook look) {
    if (!s.pen_known || ((s.pen | look) & kLookReverse) != 0 || (s.pen & kLookColour) != (look & kLookColour)) return look;
    return static_cast<PackedLook>((s.pen & kBlankForeground) | (look & ~kBlankForeground));
}

}  // namespace vx
