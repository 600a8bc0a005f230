// Key texts: a key as the editor's loops compare it, the way the keyboard
// service gives it to them. A character key is its character, one byte; a
// recognised extended key is two bytes, 0 and its scan code; no key is the
// empty text. The keys the program and its tests name are named here,
// once; every other key's text passes through as it is.
//
// Three kinds stay apart: the bytes a terminal sends (decoded into key
// events by the terminal's key decoder), key events (KeyEvent: what the PC keyboard
// gives), and key texts (KeyText: what the key loops compare).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/platform.h"
#include "pc/scan_codes.h"

namespace vx {

// 0, 1 or 2 bytes, held in the value itself.
class KeyText {
public:
    constexpr KeyText() = default;

    static constexpr KeyText Character(std::uint8_t ch) {
        KeyText text;
        text.bytes_[0] = static_cast<char>(ch);
        text.size_ = 1;
        return text;
    }
    static constexpr KeyText Extended(std::uint8_t scan) {
        KeyText text;
        text.bytes_[1] = static_cast<char>(scan);
        text.size_ = 2;
        return text;
    }
    // The text of a character key or an extended key's event (a break,
    // which has no text, gives the empty one).
    static constexpr KeyText Of(KeyEvent key) {
        if (key.ch != 0) return Character(key.ch);
        if (key.scan != 0) return Extended(key.scan);
        return {};
    }

    constexpr bool empty() const { return size_ == 0; }
    constexpr std::size_t size() const { return size_; }
    constexpr std::string_view view() const { return {bytes_.data(), size_}; }
    // The key event that gives this text.
    constexpr KeyEvent Event() const {
        if (size_ == 1) return {static_cast<std::uint8_t>(bytes_[0]), 0};
        if (size_ == 2) return {0, static_cast<std::uint8_t>(bytes_[1])};
        return {};
    }

    constexpr bool operator==(const KeyText&) const = default;

private:
    std::array<char, 2> bytes_{};
    std::uint8_t size_ = 0;
};

inline constexpr KeyText kNoKey{};

inline constexpr KeyText kEscKey = KeyText::Character(27);
inline constexpr KeyText kTabKey = KeyText::Character(9);
inline constexpr KeyText kEnterKey = KeyText::Character(13);
inline constexpr KeyText kBackspaceKey = KeyText::Character(8);
inline constexpr KeyText kCtrlCKey = KeyText::Character(3);

inline constexpr KeyText kF1Key = KeyText::Extended(scan::kF1);
inline constexpr KeyText kF2Key = KeyText::Extended(scan::FunctionKeyScan(scan::kF1, 2));
inline constexpr KeyText kF3Key = KeyText::Extended(scan::FunctionKeyScan(scan::kF1, 3));
inline constexpr KeyText kF4Key = KeyText::Extended(scan::FunctionKeyScan(scan::kF1, 4));
inline constexpr KeyText kF5Key = KeyText::Extended(scan::FunctionKeyScan(scan::kF1, 5));
inline constexpr KeyText kF6Key = KeyText::Extended(scan::FunctionKeyScan(scan::kF1, 6));
inline constexpr KeyText kF7Key = KeyText::Extended(scan::FunctionKeyScan(scan::kF1, 7));
inline constexpr KeyText kF8Key = KeyText::Extended(scan::FunctionKeyScan(scan::kF1, 8));
inline constexpr KeyText kF9Key = KeyText::Extended(scan::FunctionKeyScan(scan::kF1, 9));
inline constexpr KeyText kF10Key = KeyText::Extended(scan::FunctionKeyScan(scan::kF1, 10));
inline constexpr std::array<KeyText, 10> kFunctionKeys{
    kF1Key, kF2Key, kF3Key, kF4Key, kF5Key, kF6Key, kF7Key, kF8Key, kF9Key, kF10Key,
};
// F1 to F10 by number (1 to 10).
constexpr KeyText FunctionKey(int number) { return kFunctionKeys[static_cast<std::size_t>(number - 1)]; }

inline constexpr KeyText kShiftF1Key = KeyText::Extended(scan::kShiftF1);
inline constexpr KeyText kAltF1Key = KeyText::Extended(scan::kAltF1);
inline constexpr KeyText kAltF10Key = KeyText::Extended(scan::kAltF10);

inline constexpr KeyText kPageUpKey = KeyText::Extended(scan::kPageUp);
inline constexpr KeyText kPageDownKey = KeyText::Extended(scan::kPageDown);
inline constexpr KeyText kUpKey = KeyText::Extended(scan::kUp);
inline constexpr KeyText kDownKey = KeyText::Extended(scan::kDown);
inline constexpr KeyText kLeftKey = KeyText::Extended(scan::kLeft);
inline constexpr KeyText kRightKey = KeyText::Extended(scan::kRight);
inline constexpr KeyText kHomeKey = KeyText::Extended(scan::kHome);
inline constexpr KeyText kEndKey = KeyText::Extended(scan::kEnd);
inline constexpr KeyText kInsKey = KeyText::Extended(scan::kInsert);
inline constexpr KeyText kDelKey = KeyText::Extended(scan::kDelete);
inline constexpr KeyText kCtrlLeftKey = KeyText::Extended(scan::kCtrlLeft);
inline constexpr KeyText kCtrlRightKey = KeyText::Extended(scan::kCtrlRight);
inline constexpr KeyText kCtrlEndKey = KeyText::Extended(scan::kCtrlEnd);

}  // namespace vx
