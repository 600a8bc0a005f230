#include "terminal/pen.h"

namespace vx {

namespace {

// ESC [ digits and semicolons m: a rendition that the next one can join.
bool IsPlainSgr(std::string_view s) {
    if (s.size() < 3 || s[0] != '\x1b' || s[1] != '[' || s.back() != 'm') return false;
    for (std::size_t i = 2; i + 1 < s.size(); ++i) {
        if (!((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) return false;
    }
    return true;
}

// Whether the terminal has the colour strings of the first `foregrounds`
// foregrounds and of all eight backgrounds.
bool HasColours(const Terminfo& t, int foregrounds) {
    for (int c = 0; c < foregrounds; ++c) {
        if (t.setaf[static_cast<std::size_t>(c)].empty()) return false;
    }
    for (const std::string& b : t.setab) {
        if (b.empty()) return false;
    }
    return true;
}

}  // namespace

ColourDepth DepthOf(const Terminfo& t, bool no_color) {
    if (no_color) return ColourDepth::Monochrome;
    if (t.colors >= 16 && HasColours(t, 16)) return ColourDepth::Sixteen;
    if (t.colors >= 8 && HasColours(t, 8)) return ColourDepth::Eight;
    return ColourDepth::Monochrome;
}

AttributeLooks LooksOf(const Terminfo& t, ColourDepth depth) {
    AttributeLooks all;
    for (int attribute = 0; attribute < 256; ++attribute) {
        const CellLook look = LookOf(static_cast<std::uint8_t>(attribute), depth);
        PackedLook packed = 0;
        if (depth != ColourDepth::Monochrome) {
            packed = static_cast<PackedLook>(kLookColour | look.foreground | (look.background << 4));
        }
        if (look.bold && !t.bold.empty()) packed |= kLookBold;
        if (look.blink && !t.blink.empty()) packed |= kLookBlink;
        if (look.reverse && !t.rev.empty()) packed |= kLookReverse;
        // What cannot be turned off again is never turned on.
        if (t.sgr0.empty()) packed &= static_cast<PackedLook>(~kRenditions);
        all.looks[static_cast<std::size_t>(attribute)] = packed;
        all.blank[static_cast<std::size_t>(attribute)] = look.blank;
    }
    return all;
}

void AddSgr(std::string& out, std::string_view piece) {
    if (piece.empty()) return;
    if (IsPlainSgr(piece)) {
        const std::size_t esc = out.rfind('\x1b');
        if (esc != std::string::npos && IsPlainSgr(std::string_view(out).substr(esc))) {
            const std::string_view parameters = piece.substr(2, piece.size() - 3);
            out.pop_back();
            if (out.size() == esc + 2) out += '0';
            out += ';';
            if (parameters.empty()) {
                out += '0';
            } else {
                out += parameters;
            }
            out += 'm';
            return;
        }
    }
    out += piece;
}

void AddPen(const Terminfo& t, TerminalState& s, PackedLook target, std::string& out) {
    if (s.pen_known && s.pen == target) return;
    const bool reset = !s.pen_known || (s.pen & ~target & kRenditions) != 0 ||
                       ((s.pen & kLookColour) != 0 && (target & kLookColour) == 0);
    if (reset) {
        AddSgr(out, t.sgr0);
        s.pen = 0;
        // sgr0 turns the line-drawing set off where it holds rmacs;
        // elsewhere nobody can tell.
        if (!t.rmacs.empty() && t.sgr0.find(t.rmacs) != std::string::npos) {
            s.line_drawing = LineDrawingState::Off;
        } else if (s.line_drawing == LineDrawingState::On) {
            s.line_drawing = LineDrawingState::Unknown;
        }
    }
    const PackedLook add = target & ~s.pen & kRenditions;
    if (add & kLookBold) AddSgr(out, t.bold);
    if (add & kLookBlink) AddSgr(out, t.blink);
    if (add & kLookReverse) AddSgr(out, t.rev);
    if (target & kLookColour) {
        const bool colours_known = (s.pen & kLookColour) != 0;
        const int fg = target & 15;
        const int bg = (target >> 4) & 15;
        if (!colours_known || (s.pen & 15) != fg) AddSgr(out, t.setaf[static_cast<std::size_t>(fg)]);
        if (!colours_known || ((s.pen >> 4) & 15) != bg) AddSgr(out, t.setab[static_cast<std::size_t>(bg & 7)]);
    }
    s.pen = target;
    s.pen_known = true;
}

void AddLineDrawing(const Terminfo& t, TerminalState& s, bool on, std::string& out) {
    if (t.smacs.empty() || t.rmacs.empty()) {
        s.line_drawing = LineDrawingState::Off;
        return;
    }
    const LineDrawingState want = on ? LineDrawingState::On : LineDrawingState::Off;
    if (s.line_drawing == want) return;
    out += on ? t.smacs : t.rmacs;
    s.line_drawing = want;
}

}  // namespace vx
