#include "platform/pc_keys.h"

#include <array>

namespace vx {

namespace {

struct ScanRow {
    std::uint8_t plain, shift, ctrl, alt;  // 0: no recognised key
};

// By NamedKey. Shift with the grey cursor keys gives what they give alone.
constexpr std::array<ScanRow, 23> kScans{{
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},  {62, 87, 97, 107},  {63, 88, 98, 108},
    {64, 89, 99, 109},  {65, 90, 100, 110}, {66, 91, 101, 111}, {67, 92, 102, 112}, {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140},
    {72, 72, 0, 0},    // Up
    {80, 80, 0, 0},    // Down
    {75, 75, 115, 0},  // Left
    {77, 77, 116, 0},  // Right
    {71, 71, 119, 0},  // Home
    {79, 79, 117, 0},  // End
    {73, 73, 132, 0},  // PageUp
    {81, 81, 118, 0},  // PageDown
    {82, 82, 0, 0},    // Insert
    {83, 83, 0, 0},    // Delete
    {15, 15, 0, 0},    // BackTab (Shift-Tab)
}};

// Alt with a letter: the scan code of the letter's key.
constexpr std::array<std::uint8_t, 26> kAltLetters{{
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A to M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N to Z
}};

}  // namespace

std::optional<KeyEvent> PcKeyOf(NamedKey key, unsigned modifiers) {
    const ScanRow& row = kScans[static_cast<std::size_t>(key)];
    const std::uint8_t scan = (modifiers & kAlt) ? row.alt : (modifiers & kCtrl) ? row.ctrl : (modifiers & kShift) ? row.shift : row.plain;
    if (scan == 0) return std::nullopt;
    return KeyEvent{0, scan};
}

std::optional<KeyEvent> PcAltKeyOf(char32_t ch) {
    std::uint8_t scan = 0;
    if (ch >= 'a' && ch <= 'z') scan = kAltLetters[ch - 'a'];
    if (ch >= 'A' && ch <= 'Z') scan = kAltLetters[ch - 'A'];
    if (ch >= '1' && ch <= '9') scan = static_cast<std::uint8_t>(120 + (ch - '1'));
    if (ch == '0') scan = 129;
    if (ch == '-') scan = 130;
    if (ch == '=') scan = 131;
    if (scan == 0) return std::nullopt;
    return KeyEvent{0, scan};
}

}  // namespace vx
