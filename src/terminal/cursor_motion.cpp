#include "terminal/cursor_motion.h"

#include <array>
#include <climits>

#include "terminal/pen.h"

namespace vx {

namespace {

// Cells a run of unchanged ones may have for writing them again to be
// weighed against a cursor motion; longer runs never win.
constexpr int kLongestRewrite = 8;
// Times a one-step motion (cuf1, cud1, ...) may be repeated.
constexpr int kLongestRepeat = 4;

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

// The cursor after a glyph: one column on; at the terminal's last column
// it stays there (no auto margins), waits to wrap (xenl) or wraps. Past
// column 80 nothing is taken for certain but the row: a terminal may be
// narrower than it claims (COLUMNS set by hand), so only a carriage
// return or an absolute move follows.
void Advance(const WriterState& w, TerminalState& s) {
    const Terminfo& t = w.Term();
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

// The absolute move to a cell of the screen, added to `out`.
void AddAddress(WriterState& w, int row, int column, std::string& out) {
    std::string& cached = w.motions.cup[CellIndex(row, column)];
    if (cached.empty()) w.Term().Expand(cached, w.Term().cup, row, column);
    out += cached;
}

// `step` `n` times, where it exists and n is small.
bool Repeated(std::string& out, const std::string& step, int n) {
    if (step.empty() || n > kLongestRepeat) return false;
    for (int i = 0; i < n; ++i) out += step;
    return true;
}

using Rewritten = std::array<ShownCell, kLongestRewrite>;

// The cheapest motion found so far.
struct Motion {
    std::string bytes;
    TerminalState after;
    int cost = INT_MAX;
    int rewrite_from = -1;  // the row's cells written again on the way, from this column
    Rewritten rewritten{};  // ... as they were written
};

// The search for the cheapest way to (row, column): every candidate is
// weighed, the first of the cheapest is kept.
struct MoveSearch {
    WriterState& w;
    int row;
    int column;
    const ShownCell* target;
    TerminalState there;  // the cursor at the cell, the pen as it is
    Motion best;
    std::string pen_bytes;  // scratch: the target's pen change after a candidate

    MoveSearch(WriterState& writer, int to_row, int to_column, const ShownCell* target_cell)
        : w(writer), row(to_row), column(to_column), target(target_cell), there(writer.now) {
        there.row = row;
        there.column = column;
        there.at_known = true;
        there.wrap_pending = false;
    }

    void Consider(const std::string& bytes, const TerminalState& after, int rewrite_from = -1,
                  const Rewritten* rewritten = nullptr) {
        int cost = static_cast<int>(bytes.size());
        if (target != nullptr) {
            TerminalState then = after;
            pen_bytes.clear();
            AddPen(w.Term(), then, target->look, pen_bytes);
            AddLineDrawing(w.Term(), then, w.glyphs.glyphs[target->glyph].line_drawing, pen_bytes);
            cost += static_cast<int>(pen_bytes.size());
        }
        if (cost >= best.cost) return;
        best.cost = cost;
        best.bytes = bytes;
        best.after = after;
        best.rewrite_from = rewrite_from;
        if (rewritten != nullptr) best.rewritten = *rewritten;
    }
};

// The cursor address, and home for the top left.
void AbsoluteCandidates(MoveSearch& m) {
    std::string bytes;
    AddAddress(m.w, m.row, m.column, bytes);
    if (!bytes.empty()) m.Consider(bytes, m.there);
    const Terminfo& t = m.w.Term();
    if (m.row == 0 && m.column == 0 && !t.home.empty()) m.Consider(t.home, m.there);
}

// The ways up or down to the row, each the terminal has; one way (none
// at all) when the row is the cursor's.
int Verticals(MoveSearch& m, std::array<std::string, 3>& verticals) {
    const Terminfo& t = m.w.Term();
    const int down = m.row - m.w.now.row;
    if (down == 0) return 1;
    int count = 0;
    std::string v;
    if (down > 0 ? Repeated(v, t.cud1, down) : Repeated(v, t.cuu1, -down)) verticals[count++] = v;
    v.clear();
    AddMotion(m.w, down > 0 ? MotionCache::kCud : MotionCache::kCuu, down > 0 ? down : -down, v);
    if (!v.empty()) verticals[count++] = v;
    v.clear();
    AddMotion(m.w, MotionCache::kVpa, m.row, v);
    if (!v.empty()) verticals[count++] = v;
    return count;
}

// After `head` (on the row, at `from` column): the one-step motion
// repeated, the motion with a count, and hpa.
void HorizontalCandidates(MoveSearch& m, const std::string& head, int from) {
    const Terminfo& t = m.w.Term();
    const int right = m.column - from;
    std::string bytes = head;
    if (right > 0 ? Repeated(bytes, t.cuf1, right) : Repeated(bytes, t.cub1, -right)) m.Consider(bytes, m.there);
    bytes = head;
    AddMotion(m.w, right > 0 ? MotionCache::kCuf : MotionCache::kCub, right > 0 ? right : -right, bytes);
    if (bytes.size() > head.size()) m.Consider(bytes, m.there);
    bytes = head;
    AddMotion(m.w, MotionCache::kHpa, m.column, bytes);
    if (bytes.size() > head.size()) m.Consider(bytes, m.there);
}

// After `head` (on the row, at `from` column, left of the target): the
// cells on the way written again, as long as that stays the cheapest.
void RewriteCandidate(MoveSearch& m, const std::string& head, int from) {
    if (m.column - from > kLongestRewrite) return;
    std::string bytes = head;
    TerminalState writing = m.w.now;
    writing.row = m.row;
    writing.column = from;
    writing.wrap_pending = false;
    Rewritten rewritten{};
    for (int c = from; c < m.column; ++c) {
        // A blank away from the cursor goes in the pen the terminal has,
        // where only its unseen foreground would differ.
        ShownCell cell = m.w.wanted[CellIndex(m.row, c)];
        if (cell.glyph == kBlankGlyph && static_cast<int>(CellIndex(m.row, c)) != m.w.cursor_cell) {
            cell.look = BlankLookWithPen(writing, cell.look);
        }
        rewritten[static_cast<std::size_t>(c - from)] = cell;
        AddGlyph(m.w, writing, cell, bytes);
        if (static_cast<int>(bytes.size()) >= m.best.cost) return;
    }
    m.Consider(bytes, writing, from, &rewritten);
}

// From where the cursor stands, or from the row's start after a carriage
// return; then up or down, then along the row.
void RelativeCandidates(MoveSearch& m) {
    const TerminalState& s = m.w.now;
    const Terminfo& t = m.w.Term();
    struct Base {
        int column;
        const std::string* prefix;
    };
    static const std::string kNothing;
    std::array<Base, 2> bases{};
    int base_count = 0;
    if (!s.wrap_pending) bases[static_cast<std::size_t>(base_count++)] = {s.column, &kNothing};
    if (s.wrap_pending || s.column != 0) bases[static_cast<std::size_t>(base_count++)] = {0, &t.cr};
    std::array<std::string, 3> verticals;
    const int vertical_count = Verticals(m, verticals);
    for (int b = 0; b < base_count; ++b) {
        const Base& base = bases[static_cast<std::size_t>(b)];
        for (int v = 0; v < vertical_count; ++v) {
            const std::string head = *base.prefix + verticals[static_cast<std::size_t>(v)];
            if (m.column == base.column) {
                m.Consider(head, m.there);
                continue;
            }
            // Nothing that starts this way can be shorter.
            if (static_cast<int>(head.size()) + 1 >= m.best.cost) continue;
            HorizontalCandidates(m, head, base.column);
            if (m.column > base.column) RewriteCandidate(m, head, base.column);
        }
    }
}

}  // namespace

void AddMotion(WriterState& w, MotionCache::Motion which, int n, std::string& out) {
    const ParameterString& cap = MotionString(w.Term(), which);
    if (cap.empty()) return;
    if (n < 0 || n >= MotionCache::kNumbers) {
        w.Term().Expand(out, cap, n);
        return;
    }
    std::string& cached = w.motions.one[which][static_cast<std::size_t>(n)];
    if (cached.empty()) w.Term().Expand(cached, cap, n);
    out += cached;
}

void AddGlyph(const WriterState& w, TerminalState& s, const ShownCell& cell, std::string& out) {
    const Glyph& g = w.glyphs.glyphs[cell.glyph];
    AddPen(w.Term(), s, cell.look, out);
    AddLineDrawing(w.Term(), s, g.line_drawing, out);
    out.append(g.bytes.data(), g.length);
    Advance(w, s);
}

void AddMove(WriterState& w, int row, int column, const ShownCell* target) {
    TerminalState& s = w.now;
    if (s.at_known && !s.wrap_pending && s.row == row && s.column == column) return;
    MoveSearch m(w, row, column, target);
    AbsoluteCandidates(m);
    if (s.at_known) RelativeCandidates(m);
    if (m.best.cost == INT_MAX) return;  // no way to move at all: never happens with cup
    w.out += m.best.bytes;
    s = m.best.after;
    for (int c = m.best.rewrite_from; c >= 0 && c < column; ++c) {
        w.shown[CellIndex(row, c)] = m.best.rewritten[static_cast<std::size_t>(c - m.best.rewrite_from)];
    }
}

}  // namespace vx
