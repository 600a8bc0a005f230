#include "terminal/screen_writer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string_view>

namespace vx {

namespace {

constexpr PackedLook kRenditions = kLookBold | kLookBlink | kLookReverse;

// Cells a run of unchanged ones may have for writing them again to be
// weighed against a cursor motion; longer runs never win.
constexpr int kLongestRewrite = 8;
// Times a one-step motion (cuf1, cud1, ...) may be repeated.
constexpr int kLongestRepeat = 4;

constexpr std::size_t Index(int row, int column) { return static_cast<std::size_t>(row * kScreenColumns + column); }

// ESC [ digits and semicolons m: a rendition that the next one can join.
bool IsPlainSgr(std::string_view s) {
    if (s.size() < 3 || s[0] != '\x1b' || s[1] != '[' || s.back() != 'm') return false;
    for (std::size_t i = 2; i + 1 < s.size(); ++i) {
        if (!((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) return false;
    }
    return true;
}

// Adds a rendition string; one of ESC [ ... m right after another becomes
// one sequence with both parameter lists ("\e[1m" "\e[33m": "\e[1;33m").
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

const Terminfo& Term(const ScreenWriter& w) { return *w.terminal; }

// Whether erasing (ech, el, clear) with this look as the pen leaves
// cells that show exactly a blank of it: the terminal erases in colour
// (bce) or the look has none, and has no rendition erasing would drop.
bool Erasable(const ScreenWriter& w, PackedLook look) {
    return (look & kRenditions) == 0 && ((look & kLookColour) == 0 || Term(w).bce);
}

void AddPen(const ScreenWriter& w, TerminalState& s, PackedLook target, std::string& out) {
    if (s.pen_known && s.pen == target) return;
    const Terminfo& t = Term(w);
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

void AddLineDrawing(const ScreenWriter& w, TerminalState& s, bool on, std::string& out) {
    const Terminfo& t = Term(w);
    if (t.smacs.empty() || t.rmacs.empty()) {
        s.line_drawing = LineDrawingState::Off;
        return;
    }
    const LineDrawingState want = on ? LineDrawingState::On : LineDrawingState::Off;
    if (s.line_drawing == want) return;
    out += on ? t.smacs : t.rmacs;
    s.line_drawing = want;
}

// What a person sees of a blank: its background and whether it is
// reversed (then its foreground is the colour seen). The foreground of an
// unreversed blank, its boldness and blinking show nowhere but under the
// cursor.
constexpr PackedLook kBlankForeground = 0x0F | kLookBold | kLookBlink;

bool BlanksAlike(const ShownCell& a, const ShownCell& b) {
    if (a == b) return true;
    if (a.glyph != 32 || b.glyph != 32 || ((a.look | b.look) & kLookReverse) != 0) return false;
    return (a.look & ~kBlankForeground) == (b.look & ~kBlankForeground);
}

// A blank's look as it can be written with the pen the terminal has: the
// pen's foreground and renditions kept (nobody sees them on a blank), so
// that at most the background changes.
PackedLook BlankLookWithPen(const TerminalState& s, PackedLook look) {
    if (!s.pen_known || ((s.pen | look) & kLookReverse) != 0 || (s.pen & kLookColour) != (look & kLookColour)) return look;
    return static_cast<PackedLook>((s.pen & kBlankForeground) | (look & ~kBlankForeground));
}

// The cursor after a glyph: one column on; at the terminal's last column
// it stays there (no auto margins), waits to wrap (xenl) or wraps. Past
// column 80 nothing is taken for certain but the row: a terminal may be
// narrower than it claims (COLUMNS set by hand), so only a carriage
// return or an absolute move follows.
void Advance(const ScreenWriter& w, TerminalState& s) {
    const Terminfo& t = Term(w);
    if (s.column + 1 == w.columns && t.am && !t.xenl) {
        s.column = 0;
        ++s.row;
        return;
    }
    if (s.column + 1 >= std::min(w.columns, kScreenColumns)) {
        s.wrap_pending = true;
        return;
    }
    ++s.column;
}

// A cell's rendition, character set and glyph at the cursor.
void AddGlyph(const ScreenWriter& w, TerminalState& s, const ShownCell& cell, std::string& out) {
    const Glyph& g = w.glyphs.glyphs[cell.glyph];
    AddPen(w, s, cell.look, out);
    AddLineDrawing(w, s, g.line_drawing, out);
    out.append(g.bytes.data(), g.length);
    Advance(w, s);
}

const ParameterString& MotionString(const Terminfo& t, MotionCache::Motion which) {
    switch (which) {
    case MotionCache::kHpa: return t.hpa;
    case MotionCache::kVpa: return t.vpa;
    case MotionCache::kCuf: return t.cuf;
    case MotionCache::kCub: return t.cub;
    case MotionCache::kCud: return t.cud;
    case MotionCache::kCuu: return t.cuu;
    case MotionCache::kEch: break;
    case MotionCache::kMotions: break;
    }
    return t.ech;
}

// A motion with one number, added to `out`; nothing when the terminal has
// none.
void AddMotion(ScreenWriter& w, MotionCache::Motion which, int n, std::string& out) {
    const ParameterString& cap = MotionString(Term(w), which);
    if (cap.empty()) return;
    if (n < 0 || n >= MotionCache::kNumbers) {
        Term(w).Expand(out, cap, n);
        return;
    }
    std::string& cached = w.motions.one[which][static_cast<std::size_t>(n)];
    if (cached.empty()) Term(w).Expand(cached, cap, n);
    out += cached;
}

// The absolute move to a cell of the screen, added to `out`.
void AddAddress(ScreenWriter& w, int row, int column, std::string& out) {
    std::string& cached = w.motions.cup[Index(row, column)];
    if (cached.empty()) Term(w).Expand(cached, Term(w).cup, row, column);
    out += cached;
}

// `step` `n` times, where it exists and n is small.
bool Repeated(std::string& out, const std::string& step, int n) {
    if (step.empty() || n > kLongestRepeat) return false;
    for (int i = 0; i < n; ++i) out += step;
    return true;
}

// The cheapest motion found so far.
struct Motion {
    std::string bytes;
    TerminalState after;
    int cost = INT_MAX;
    int rewrite_from = -1;  // the row's cells written again on the way, from this column
    std::array<ShownCell, kLongestRewrite> rewritten{};  // ... as they were written
};

// Brings the cursor to (row, column) by the shortest bytes: an absolute
// move, relative moves (after a carriage return or not), or the cells
// before the target written again. `target`, when given, is the cell to be
// written there: a motion that leaves the pen closer to its look counts
// that in.
void AddMove(ScreenWriter& w, int row, int column, const ShownCell* target) {
    TerminalState& s = w.now;
    if (s.at_known && !s.wrap_pending && s.row == row && s.column == column) return;
    const Terminfo& t = Term(w);
    Motion best;
    std::string pen_bytes;
    std::array<ShownCell, kLongestRewrite> rewritten{};
    auto consider = [&](const std::string& bytes, const TerminalState& after, int rewrite_from) {
        int cost = static_cast<int>(bytes.size());
        if (target != nullptr) {
            TerminalState then = after;
            pen_bytes.clear();
            AddPen(w, then, target->look, pen_bytes);
            AddLineDrawing(w, then, w.glyphs.glyphs[target->glyph].line_drawing, pen_bytes);
            cost += static_cast<int>(pen_bytes.size());
        }
        if (cost < best.cost) {
            best.cost = cost;
            best.bytes = bytes;
            best.after = after;
            best.rewrite_from = rewrite_from;
            if (rewrite_from >= 0) best.rewritten = rewritten;
        }
    };
    TerminalState there = s;
    there.row = row;
    there.column = column;
    there.at_known = true;
    there.wrap_pending = false;

    std::string bytes;
    AddAddress(w, row, column, bytes);
    if (!bytes.empty()) consider(bytes, there, -1);
    if (row == 0 && column == 0 && !t.home.empty()) consider(t.home, there, -1);

    if (s.at_known) {
        struct Base {
            int column;
            const std::string* prefix;
        };
        static const std::string kNothing;
        Base bases[2];
        int base_count = 0;
        if (!s.wrap_pending) bases[base_count++] = {s.column, &kNothing};
        if (s.wrap_pending || s.column != 0) bases[base_count++] = {0, &t.cr};
        // The vertical part, each way the terminal has.
        std::string verticals[3];
        int vertical_count = 0;
        const int down = row - s.row;
        if (down == 0) {
            vertical_count = 1;
        } else {
            std::string v;
            if (down > 0 ? Repeated(v, t.cud1, down) : Repeated(v, t.cuu1, -down)) verticals[vertical_count++] = v;
            v.clear();
            AddMotion(w, down > 0 ? MotionCache::kCud : MotionCache::kCuu, down > 0 ? down : -down, v);
            if (!v.empty()) verticals[vertical_count++] = v;
            v.clear();
            AddMotion(w, MotionCache::kVpa, row, v);
            if (!v.empty()) verticals[vertical_count++] = v;
        }
        for (int b = 0; b < base_count; ++b) {
            const Base& base = bases[b];
            for (int v = 0; v < vertical_count; ++v) {
                const std::string head = *base.prefix + verticals[v];
                const int right = column - base.column;
                if (right == 0) {
                    consider(head, there, -1);
                    continue;
                }
                // Nothing that starts this way can be shorter.
                if (static_cast<int>(head.size()) + 1 >= best.cost) continue;
                bytes = head;
                if (right > 0 ? Repeated(bytes, t.cuf1, right) : Repeated(bytes, t.cub1, -right)) consider(bytes, there, -1);
                bytes = head;
                AddMotion(w, right > 0 ? MotionCache::kCuf : MotionCache::kCub, right > 0 ? right : -right, bytes);
                if (bytes.size() > head.size()) consider(bytes, there, -1);
                bytes = head;
                AddMotion(w, MotionCache::kHpa, column, bytes);
                if (bytes.size() > head.size()) consider(bytes, there, -1);
                if (right > 0 && right <= kLongestRewrite) {
                    // The cells on the way written again.
                    bytes = head;
                    TerminalState writing = s;
                    writing.row = row;
                    writing.column = base.column;
                    writing.wrap_pending = false;
                    bool cheaper = true;
                    for (int c = base.column; c < column && cheaper; ++c) {
                        // A blank away from the cursor goes in the pen
                        // the terminal has, where only its unseen
                        // foreground would differ.
                        ShownCell cell = w.wanted[Index(row, c)];
                        if (cell.glyph == 32 && static_cast<int>(Index(row, c)) != w.cursor_cell) {
                            cell.look = BlankLookWithPen(writing, cell.look);
                        }
                        rewritten[static_cast<std::size_t>(c - base.column)] = cell;
                        AddGlyph(w, writing, cell, bytes);
                        cheaper = static_cast<int>(bytes.size()) < best.cost;
                    }
                    if (cheaper) consider(bytes, writing, base.column);
                }
            }
        }
    }
    if (best.cost == INT_MAX) return;  // no way to move at all: never happens with cup
    w.out += best.bytes;
    s = best.after;
    if (best.rewrite_from >= 0) {
        for (int c = best.rewrite_from; c < column; ++c) {
            w.shown[Index(row, c)] = best.rewritten[static_cast<std::size_t>(c - best.rewrite_from)];
        }
    }
}

// The terminal's bottom-right cell where writing it would scroll (auto
// margins without xenl): written with the margins off, or written one
// cell to the left and pushed into place by inserting its neighbour, or
// else left as it is.
void WriteBottomRight(ScreenWriter& w, int row, int column) {
    const Terminfo& t = Term(w);
    const ShownCell want = w.wanted[Index(row, column)];
    TerminalState& s = w.now;
    if (!t.rmam.empty() && !t.smam.empty()) {
        AddMove(w, row, column, &want);
        w.out += t.rmam;
        const Glyph& g = w.glyphs.glyphs[want.glyph];
        AddPen(w, s, want.look, w.out);
        AddLineDrawing(w, s, g.line_drawing, w.out);
        w.out.append(g.bytes.data(), g.length);
        w.out += t.smam;
    } else if ((!t.smir.empty() && !t.rmir.empty()) || !t.ich1.empty() || !t.ich.empty()) {
        const ShownCell left = w.wanted[Index(row, column - 1)];
        AddMove(w, row, column - 1, &want);
        AddGlyph(w, s, want, w.out);
        AddMove(w, row, column - 1, &left);
        const Glyph& g = w.glyphs.glyphs[left.glyph];
        AddPen(w, s, left.look, w.out);
        AddLineDrawing(w, s, g.line_drawing, w.out);
        if (!t.smir.empty() && !t.rmir.empty()) {
            w.out += t.smir;
            w.out.append(g.bytes.data(), g.length);
            w.out += t.rmir;
        } else {
            if (!t.ich1.empty()) {
                w.out += t.ich1;
            } else {
                t.Expand(w.out, t.ich, 1);
            }
            w.out.append(g.bytes.data(), g.length);
        }
        s.column = column;
        w.shown[Index(row, column - 1)] = left;
    }
    w.shown[Index(row, column)] = want;
}

// Page 0 as the terminal is to show it: glyphs that do not show as
// spaces.
void TakeWanted(ScreenWriter& w, const VideoMemory& video) {
    for (std::size_t i = 0; i < w.wanted.size(); ++i) {
        const std::uint8_t code = video.bytes[2 * i];
        const std::uint8_t attribute = video.bytes[2 * i + 1];
        ShownCell cell;
        cell.glyph = w.blank_attribute[attribute] ? 32 : w.glyphs.same_as[code];
        cell.look = w.looks[attribute];
        w.wanted[i] = cell;
    }
}

// The look most blanks of page 0 have: the one to clear the screen in.
PackedLook CommonBlankLook(const ScreenWriter& w) {
    std::array<std::uint16_t, 1u << 12> counts{};
    PackedLook common = w.looks[7];
    std::uint16_t most = 0;
    for (const ShownCell& cell : w.wanted) {
        if (cell.glyph != 32) continue;
        const std::uint16_t n = ++counts[cell.look & 0x0FFF];
        if (n > most) {
            most = n;
            common = cell.look;
        }
    }
    return common;
}

// Clears the whole terminal in the look most blanks have, where the
// terminal can erase in it (else in its own colours); every cell is
// then known to be that blank, or, where it cannot clear, not known.
void ClearAll(ScreenWriter& w) {
    const Terminfo& t = Term(w);
    const PackedLook blank = CommonBlankLook(w);
    AddPen(w, w.now, Erasable(w, blank) ? blank : PackedLook{0}, w.out);
    bool cleared = false;
    if (!t.clear.empty()) {
        w.out += t.clear;
        w.now.row = w.now.column = 0;
        w.now.at_known = true;
        w.now.wrap_pending = false;
        cleared = true;
    } else if (!t.ed.empty()) {
        AddMove(w, 0, 0, nullptr);
        w.out += t.ed;
        cleared = true;
    }
    const ShownCell erased{32, static_cast<PackedLook>(w.now.pen & ~kRenditions)};
    w.shown.fill(cleared ? erased : ShownCell{});
    w.repaint = false;
}

// Writes every cell that differs from what the terminal shows, row by
// row; a run of blanks that can be erased is erased where that is shorter.
// A blank that differs only where nobody sees it (away from the cursor at
// the writer's cursor cell, -1 when it is hidden) is left as it is.
void WriteChangedCells(ScreenWriter& w) {
    const int cursor_cell = w.cursor_cell;
    const Terminfo& t = Term(w);
    const int rows = ShownRows(w);
    const bool bottom_right_scrolls = t.am && !t.xenl && w.rows == rows && w.columns == kScreenColumns;
    for (int i = 0; i < rows * kScreenColumns; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (i != cursor_cell && BlanksAlike(w.shown[at], w.wanted[at])) w.wanted[at] = w.shown[at];
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < kScreenColumns;) {
            ShownCell want = w.wanted[Index(row, column)];
            if (w.shown[Index(row, column)] == want) {
                ++column;
                continue;
            }
            if (want.glyph == 32 && Erasable(w, want.look)) {
                int end = column;
                int last_changed = column;
                auto alike = [&](int c) {
                    const ShownCell& cell = w.wanted[Index(row, c)];
                    return cell == want || (static_cast<int>(Index(row, c)) != cursor_cell && BlanksAlike(cell, want));
                };
                while (end < kScreenColumns && alike(end)) {
                    if (w.shown[Index(row, end)] != w.wanted[Index(row, end)]) last_changed = end;
                    ++end;
                }
                const int spaces = last_changed - column + 1;
                if (end == kScreenColumns && w.columns == kScreenColumns && !t.el.empty() &&
                    static_cast<int>(t.el.size()) < spaces) {
                    AddMove(w, row, column, &want);
                    AddPen(w, w.now, want.look, w.out);
                    w.out += t.el;
                    for (int c = column; c < kScreenColumns; ++c) w.shown[Index(row, c)] = want;
                    column = kScreenColumns;
                    continue;
                }
                if (!t.ech.empty() && spaces > 4) {
                    std::string erase;
                    AddMotion(w, MotionCache::kEch, spaces, erase);
                    // The cursor stays where the erase began: a motion
                    // past the run usually follows.
                    if (static_cast<int>(erase.size()) + 4 < spaces) {
                        AddMove(w, row, column, &want);
                        AddPen(w, w.now, want.look, w.out);
                        w.out += erase;
                        for (int c = column; c < column + spaces; ++c) w.shown[Index(row, c)] = want;
                        column += spaces;
                        continue;
                    }
                }
            }
            if (want.glyph == 32 && static_cast<int>(Index(row, column)) != cursor_cell) {
                want.look = BlankLookWithPen(w.now, want.look);
                w.wanted[Index(row, column)] = want;
            }
            if (bottom_right_scrolls && row == rows - 1 && column == kScreenColumns - 1) {
                WriteBottomRight(w, row, column);
                ++column;
                continue;
            }
            AddMove(w, row, column, &want);
            AddGlyph(w, w.now, want, w.out);
            w.shown[Index(row, column)] = want;
            ++column;
        }
    }
}

void DrawNotice(ScreenWriter& w) {
    const Terminfo& t = Term(w);
    const PackedLook look = w.looks[7];
    AddPen(w, w.now, Erasable(w, look) ? look : PackedLook{0}, w.out);
    if (!t.clear.empty()) {
        w.out += t.clear;
    } else {
        t.Expand(w.out, t.cup, 0, 0);
        w.out += t.ed;
    }
    AddPen(w, w.now, look, w.out);
    AddLineDrawing(w, w.now, false, w.out);
    w.out += SizeNotice(w.rows, w.columns);
    w.now.at_known = false;
    w.notice_shown = true;
    w.repaint = true;
}

}  // namespace

std::string SizeNotice(int rows, int columns) {
    char text[160];
    std::snprintf(text, sizeof text, "Valdrix needs a terminal of at least %d x %d; this one is %d x %d.", kScreenColumns,
                  kFewestRows, columns, rows);
    std::string notice = text;
    const auto width = static_cast<std::size_t>(std::max(columns, 0));
    if (notice.size() > width) notice = "Valdrix needs 80 x 24";
    if (notice.size() > width) notice.resize(width);
    return notice;
}

void StartWriter(ScreenWriter& w, const Terminfo& terminal, const Charset& charset, bool no_color) {
    if (w.terminal != nullptr && w.terminal != &terminal) w.motions = MotionCache{};
    w.terminal = &terminal;
    const Terminfo& t = terminal;
    w.glyphs = ChooseGlyphs(charset, t.acsc, !t.smacs.empty() && !t.rmacs.empty());
    auto have = [&](int foregrounds) {
        for (int c = 0; c < foregrounds; ++c) {
            if (t.setaf[static_cast<std::size_t>(c)].empty()) return false;
        }
        for (const std::string& b : t.setab) {
            if (b.empty()) return false;
        }
        return true;
    };
    w.depth = ColourDepth::Monochrome;
    if (!no_color && t.colors >= 16 && have(16)) {
        w.depth = ColourDepth::Sixteen;
    } else if (!no_color && t.colors >= 8 && have(8)) {
        w.depth = ColourDepth::Eight;
    }
    for (int attribute = 0; attribute < 256; ++attribute) {
        const CellLook look = LookOf(static_cast<std::uint8_t>(attribute), w.depth);
        PackedLook packed = 0;
        if (w.depth != ColourDepth::Monochrome) {
            packed = static_cast<PackedLook>(kLookColour | look.foreground | (look.background << 4));
        }
        if (look.bold && !t.bold.empty()) packed |= kLookBold;
        if (look.blink && !t.blink.empty()) packed |= kLookBlink;
        if (look.reverse && !t.rev.empty()) packed |= kLookReverse;
        // What cannot be turned off again is never turned on.
        if (t.sgr0.empty()) packed &= static_cast<PackedLook>(~kRenditions);
        w.looks[static_cast<std::size_t>(attribute)] = packed;
        w.blank_attribute[static_cast<std::size_t>(attribute)] = look.blank;
    }
    SetTerminalSize(w, kScreenRows, kScreenColumns);
    ForgetTerminal(w);
}

void SetTerminalSize(ScreenWriter& w, int rows, int columns) {
    w.rows = std::clamp(rows, 0, 99999);
    w.columns = std::clamp(columns, 0, 99999);
    w.too_small = w.rows < kFewestRows || w.columns < kScreenColumns;
    w.repaint = true;
    w.notice_shown = false;
    w.now.at_known = false;
}

void ForgetTerminal(ScreenWriter& w) {
    w.repaint = true;
    w.set_up = false;
    w.notice_shown = false;
    w.visibility = -1;
    w.style = -1;
    w.now = TerminalState{};
}

void WriteUpdate(ScreenWriter& w, const VideoMemory& video, const HardwareCursor& cursor) {
    const Terminfo& t = Term(w);
    for (; w.bells > 0; --w.bells) w.out += t.bel.empty() ? std::string("\a") : t.bel;
    if (!w.set_up) {
        if (w.glyphs.uses_line_drawing) w.out += t.enacs;
        w.out += t.smkx;
        w.set_up = true;
    }
    int visibility = 0;
    if (!w.too_small && cursor.visible) {
        visibility = cursor.shape == CursorShape::Block && t.Ss.empty() && !t.cvvis.empty() ? 2 : 1;
    }
    if (visibility == 0 && w.visibility != 0) {
        w.out += t.civis;
        w.visibility = 0;
    }
    if (w.too_small) {
        if (!w.notice_shown) DrawNotice(w);
        return;
    }
    TakeWanted(w, video);
    if (w.repaint) ClearAll(w);
    const int cursor_row = std::clamp(cursor.row, 1, ShownRows(w)) - 1;
    const int cursor_column = std::clamp(cursor.column, 1, kScreenColumns) - 1;
    w.cursor_cell = visibility != 0 ? static_cast<int>(Index(cursor_row, cursor_column)) : -1;
    WriteChangedCells(w);
    if (visibility != 0) {
        AddMove(w, cursor_row, cursor_column, nullptr);
        if (visibility != w.visibility) {
            // cvvis alone does not always undo civis (screen's only
            // changes the cursor's blinking): the cursor is made visible
            // first.
            if (visibility == 1 || w.visibility != 1) w.out += t.cnorm;
            if (visibility == 2) w.out += t.cvvis;
            w.visibility = visibility;
            w.style = -1;
        }
        if (!t.Ss.empty()) {
            // Blinking underline, or blinking block, as the PC cursor blinks.
            const int style = cursor.shape == CursorShape::Block ? 1 : 3;
            if (style != w.style) {
                t.Expand(w.out, t.Ss, style);
                w.style = style;
                w.style_used = true;
            }
        }
    }
}

std::string LeaveBytes(const ScreenWriter& w, ScreenPosition shell) {
    const Terminfo& t = Term(w);
    std::string out;
    if (w.now.line_drawing != LineDrawingState::Off && !t.smacs.empty()) out += t.rmacs;
    AddSgr(out, t.sgr0);
    if (w.depth != ColourDepth::Monochrome) AddSgr(out, t.op);
    out += t.rmkx;
    out += t.cnorm;
    // The cursor's style as the user had it, where the run changed it:
    // the entry's own reset, else DECSCUSR 0 (the configured style, on
    // most terminals; xterm takes it as a blinking block).
    if (w.style_used) out += t.Se.empty() ? std::string("\x1b[0 q") : t.Se;
    const int rows = ShownRows(w);
    if (shell.row <= rows) {
        t.Expand(out, t.cup, shell.row - 1, std::clamp(shell.column, 1, kScreenColumns) - 1);
    } else {
        // The shell's line lies below the last row shown (25, or 24 on a
        // terminal of 24 rows): the screen scrolls by that one line (or,
        // on a taller terminal, the cursor only goes down).
        t.Expand(out, t.cup, rows - 1, 0);
        out += t.ind.empty() ? std::string("\n") : t.ind;
    }
    return out;
}

int ShownRows(const ScreenWriter& w) { return std::clamp(w.rows, kFewestRows, kScreenRows); }

std::string LeaveBytes(const ScreenWriter& w, const VideoMemory& video, const HardwareCursor& cursor) {
    return LeaveBytes(w, w.too_small ? ScreenPosition{2, 1} : ShellPosition(video, cursor, ShownRows(w)));
}

void WriteLeave(ScreenWriter& w, const VideoMemory& video, const HardwareCursor& cursor) {
    w.out += LeaveBytes(w, video, cursor);
    ForgetTerminal(w);
}

}  // namespace vx
