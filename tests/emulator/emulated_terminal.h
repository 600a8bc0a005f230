// A real terminal emulator, libvterm, fed the bytes the screen writer makes:
// its cells, cursor and scroll-back read back to compare with page 0.
#pragma once

#include <vterm.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vx::test {

// Owns one libvterm instance. Feed pushes bytes in, and libvterm calls back during that call to
// report properties and scrolled lines, so the getters are up to date as soon as Feed returns.
class EmulatedTerminal {
public:
    struct Cell {
        char32_t ch = U' ';
        // Palette colours keep their index and direct RGB colours become numbers from 1000 up; see
        // ColourOf.
        int foreground = -1;  // colour number; -1 the terminal's own
        int background = -1;
        bool bold = false;
        bool blink = false;
        bool reverse = false;
        bool operator==(const Cell&) const = default;
    };

    EmulatedTerminal(int rows, int columns, bool utf8) : rows_(rows), columns_(columns) {
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, utf8 ? 1 : 0);
        // What the terminal would answer (device attributes and the
        // like) goes nowhere.
        vterm_output_set_callback(vt_, [](const char*, std::size_t, void*) {}, nullptr);
        screen_ = vterm_obtain_screen(vt_);
        // Callbacks left null are skipped by libvterm, so only the two set below are called.
        std::memset(&callbacks_, 0, sizeof callbacks_);
        callbacks_.settermprop = &EmulatedTerminal::OnProperty;
        callbacks_.sb_pushline = &EmulatedTerminal::OnScrolledOff;
        // libvterm keeps both pointers, so the callback table has to be a member and the object
        // must stay at its address.
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        // The hard reset comes after the callbacks are set, so the cursor properties it
        // initialises are reported to OnProperty.
        vterm_screen_reset(screen_, 1);
    }
    // This also frees the screen and state layers, which belong to the VTerm.
    ~EmulatedTerminal() { vterm_free(vt_); }
    // A copy would free the same VTerm twice, and the callbacks would still point at the first
    // object.
    EmulatedTerminal(const EmulatedTerminal&) = delete;
    EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

    // An escape sequence may be split over several calls, because the parser keeps its state
    // between them.
    void Feed(std::string_view bytes) {
        fed_ += bytes;
        vterm_input_write(vt_, bytes.data(), bytes.size());
    }

    // A cell, 0-based.
    Cell At(int row, int column) const {
        // Row and column must lie inside the grid, as libvterm fills in the cell only for those.
        VTermScreenCell c;
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
        Cell cell;
        // An erased cell has no character; reading it as a space makes it equal to a printed
        // blank.
        cell.ch = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
        cell.foreground = ColourOf(c.fg, true);
        cell.background = ColourOf(c.bg, false);
        cell.bold = c.attrs.bold != 0;
        cell.blink = c.attrs.blink != 0;
        cell.reverse = c.attrs.reverse != 0;
        return cell;
    }

    int CursorRow() const { return Cursor().row; }
    int CursorColumn() const { return Cursor().col; }
    bool cursor_visible() const { return cursor_visible_; }
    int cursor_shape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
    bool cursor_blinking() const { return cursor_blinking_; }
    bool ever_alternate() const { return ever_alternate_; }
    // The lines that scrolled off the top, as text.
    const std::vector<std::u32string>& scrolled() const { return scrolled_; }
    // Everything fed so far.
    const std::string& fed() const { return fed_; }

    // The pen as the bytes leave it: bold, blinking, reversed or coloured.
    bool PenIsPlain() const {
        // The pen belongs to the state layer and applies to the next character written, so it
        // can't be read from the cells.
        VTermState* state = vterm_obtain_state(vt_);
        VTermValue v;
        bool plain = true;
        for (VTermAttr a : {VTERM_ATTR_BOLD, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE}) {
            vterm_state_get_penattr(state, a, &v);
            plain = plain && v.boolean == 0;
        }
        vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
        // This tests the default flag, not the shade: a colour set explicitly counts as not plain
        // even if it looks the same.
        plain = plain && VTERM_COLOR_IS_DEFAULT_FG(&v.color);
        vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
        plain = plain && VTERM_COLOR_IS_DEFAULT_BG(&v.color);
        return plain;
    }

    int rows() const { return rows_; }
    int columns() const { return columns_; }

private:
    static int ColourOf(const VTermColor& c, bool foreground) {
        // The default flag sits beside the colour's type, so it has to be tested first, or a
        // default colour would be returned as an index or an RGB number.
        if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
        if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
        // The offset keeps RGB values apart from the indexes 0 to 255: pure blue gives 1000 + 255
        // = 1255.
        return 1000 + (c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue);
    }
    VTermPos Cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }
    static int OnProperty(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<EmulatedTerminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = value->number;
        if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blinking_ = value->boolean != 0;
        // Only switching on is recorded, so a program that enters the alternate screen and leaves
        // it again is still noticed.
        if (prop == VTERM_PROP_ALTSCREEN && value->boolean) self->ever_alternate_ = true;
        // Returning 1 accepts the change; libvterm does not store a cursor property that the
        // callback refuses.
        return 1;
    }
    static int OnScrolledOff(int columns, const VTermScreenCell* cells, void* user) {
        auto* self = static_cast<EmulatedTerminal*>(user);
        std::u32string line;
        // The cells are valid only during the call, so their text is copied. Trailing blanks stay,
        // which makes each line as long as the row is wide.
        for (int c = 0; c < columns; ++c) line += cells[c].chars[0] == 0 ? U' ' : static_cast<char32_t>(cells[c].chars[0]);
        self->scrolled_.push_back(line);
        return 1;
    }

    int rows_;
    int columns_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    bool cursor_visible_ = true;
    int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
    bool cursor_blinking_ = true;
    bool ever_alternate_ = false;
    std::vector<std::u32string> scrolled_;
    std::string fed_;
};

}  // namespace vx::test
