// UTF-8, the character set of names on standard error and of the script
// face's text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

// A character appended in UTF-8.
void AppendUtf8(std::string& out, char32_t ch);

// The next character at `at`, `at` moved past it; nothing where the bytes
// there are not UTF-8 (a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate, past U+10FFFF), `at` then moved past the
// first of them.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& at);

}  // namespace vx
