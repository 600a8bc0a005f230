// Padding kept short: the delays a terminfo string asks for ("$<5>",
// "$<2.5*/>") cut to a small total, so that no entry can make the program
// wait, or send pad characters, for longer than a terminal of today could
// ever need.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// The most delay one string may carry, in tenths of a millisecond: 50 ms.
constexpr int kPaddingLimitTenths = 500;

// `text` with its delays cut to `limit_tenths` in all (tenths of a
// millisecond), for tputs to honour: each delay, in order, keeps what is
// left of the limit, and one that gets nothing is removed. A delay keeps its
// "mandatory" mark (/); the "per line" mark (*) is dropped, since every
// string goes out for one line. A "$<" that is no delay (no number after it,
// or no ">" to end it) stays as it is: tputs sends it as text.
std::string CapPadding(std::string_view text, int limit_tenths);

}  // namespace vx
