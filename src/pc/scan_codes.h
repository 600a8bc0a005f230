// The PC keyboard's scan codes, as its keyboard service gives them with an
// extended key (character 0) or beside a character. Every key table, the
// keyboard service and the line entry name them from here.
#pragma once

#include <cstdint>

namespace vx::scan {

using Code = std::uint8_t;

// Keys of the main block that the program names.
inline constexpr Code kShiftTab = 15;
inline constexpr Code kAltQ = 16;  // Alt with Q to P: 16 to 25
inline constexpr Code kAltP = 25;
inline constexpr Code kAltA = 30;  // Alt with A to L: 30 to 38
inline constexpr Code kAltL = 38;
inline constexpr Code kAltZ = 44;  // Alt with Z to M: 44 to 50
inline constexpr Code kAltM = 50;

// Function keys: plain, Shift, Ctrl, Alt, each F1 to F10 in order.
inline constexpr Code kF1 = 59;
inline constexpr Code kF10 = 68;
inline constexpr Code kShiftF1 = 84;
inline constexpr Code kCtrlF1 = 94;
inline constexpr Code kAltF1 = 104;
inline constexpr Code kAltF10 = 113;
// F11 and F12 come after the extended keys: plain, Shift, Ctrl, Alt in pairs.
inline constexpr Code kF11 = 133;
inline constexpr Code kF12 = 134;
inline constexpr Code kShiftF11 = 135;
inline constexpr Code kShiftF12 = 136;
inline constexpr Code kCtrlF11 = 137;
inline constexpr Code kCtrlF12 = 138;
inline constexpr Code kAltF11 = 139;
inline constexpr Code kAltF12 = 140;

// The keypad's cursor and editing keys (the grey keys fold onto them).
inline constexpr Code kHome = 71;
inline constexpr Code kUp = 72;
inline constexpr Code kPageUp = 73;
inline constexpr Code kLeft = 75;
inline constexpr Code kRight = 77;
inline constexpr Code kEnd = 79;
inline constexpr Code kDown = 80;
inline constexpr Code kPageDown = 81;
inline constexpr Code kInsert = 82;
inline constexpr Code kDelete = 83;

// With Ctrl.
inline constexpr Code kCtrlLeft = 115;
inline constexpr Code kCtrlRight = 116;
inline constexpr Code kCtrlEnd = 117;
inline constexpr Code kCtrlPageDown = 118;
inline constexpr Code kCtrlHome = 119;
inline constexpr Code kCtrlPageUp = 132;

// Alt with the digits 1 to 9 and 0, then - and =.
inline constexpr Code kAlt1 = 120;
inline constexpr Code kAlt0 = 129;
inline constexpr Code kAltMinus = 130;
inline constexpr Code kAltEquals = 131;

// The scan code that the Ctrl-2 key gives with character 0 (NUL typed).
inline constexpr Code kCtrl2 = 3;

// The n-th function key (1 to 10) of a row that starts at `first`.
constexpr Code FunctionKeyScan(Code first, int number) { return static_cast<Code>(first + number - 1); }

}  // namespace vx::scan
