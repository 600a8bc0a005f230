#include "pc/pc_keys.h"

#include <array>

#include "pc/scan_codes.h"

namespace vx {

namespace {

struct ScanRow {
    std::uint8_t plain, shift, ctrl, alt;  // 0: no recognised key
};

// By NamedKey. Shift with the grey cursor keys gives what they give alone.
constexpr ScanRow FunctionKeyRow(int number) {
    return {scan::FunctionKeyScan(scan::kF1, number), scan::FunctionKeyScan(scan::kShiftF1, number),
            scan::FunctionKeyScan(scan::kCtrlF1, number), scan::FunctionKeyScan(scan::kAltF1, number)};
}
constexpr std::array<ScanRow, 23> kScans{{
    FunctionKeyRow(1), FunctionKeyRow(2), FunctionKeyRow(3), FunctionKeyRow(4), FunctionKeyRow(5),
    FunctionKeyRow(6), FunctionKeyRow(7), FunctionKeyRow(8), FunctionKeyRow(9), FunctionKeyRow(10),
    {scan::kF11, scan::kShiftF11, scan::kCtrlF11, scan::kAltF11},
    {scan::kF12, scan::kShiftF12, scan::kCtrlF12, scan::kAltF12},
    {scan::kUp, scan::kUp, 0, 0},
    {scan::kDown, scan::kDown, 0, 0},
    {scan::kLeft, scan::kLeft, scan::kCtrlLeft, 0},
    {scan::kRight, scan::kRight, scan::kCtrlRight, 0},
    {scan::kHome, scan::kHome, scan::kCtrlHome, 0},
    {scan::kEnd, scan::kEnd, scan::kCtrlEnd, 0},
    {scan::kPageUp, scan::kPageUp, scan::kCtrlPageUp, 0},
    {scan::kPageDown, scan::kPageDown, scan::kCtrlPageDown, 0},
    {scan::kInsert, scan::kInsert, 0, 0},
    {scan::kDelete, scan::kDelete, 0, 0},
    {scan::kShiftTab, scan::kShiftTab, 0, 0},  // BackTab (Shift-Tab)
}};

// Alt with a letter: the scan code of the letter's key (the keys' rows
// Q to P, A to L and Z to M, in alphabetical order here).
constexpr std::array<std::uint8_t, 26> kAltLetters{{
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A to M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N to Z
}};

}  // namespace

std::optional<KeyEvent> PcKeyOf(NamedKey key, unsigned modifiers) {
    const ScanRow& row = kScans[static_cast<std::size_t>(key)];
    const std::uint8_t code = (modifiers & kAlt) ? row.alt : (modifiers & kCtrl) ? row.ctrl : (modifiers & kShift) ? row.shift : row.plain;
    if (code == 0) return std::nullopt;
    return KeyEvent{0, code};
}

std::optional<KeyEvent> PcAltKeyOf(char32_t ch) {
    std::uint8_t code = 0;
    if (ch >= 'a' && ch <= 'z') code = kAltLetters[ch - 'a'];
    if (ch >= 'A' && ch <= 'Z') code = kAltLetters[ch - 'A'];
    if (ch >= '1' && ch <= '9') code = static_cast<std::uint8_t>(scan::kAlt1 + (ch - '1'));
    if (ch == '0') code = scan::kAlt0;
    if (ch == '-') code = scan::kAltMinus;
    if (ch == '=') code = scan::kAltEquals;
    if (code == 0) return std::nullopt;
    return KeyEvent{0, code};
}

}  // namespace vx
