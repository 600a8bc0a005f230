// The CSI and SS3 sequences every terminal of today shares, with xterm's
// modifier parameters, rxvt's own endings, the Linux console's F1 to F5
// and the keypad in application mode.
#pragma once

#include <string_view>

#include "terminal/decode_step.h"

namespace vx::decoding {

// ESC [ ... at the start of `bytes`: a complete CSI sequence gives its key,
// or is dropped whole.
Step ControlSequence(std::string_view bytes);

// ESC O ... at the start of `bytes`: the SS3 keys, with an optional
// modifier digit.
Step SingleShift(std::string_view bytes);

}  // namespace vx::decoding
