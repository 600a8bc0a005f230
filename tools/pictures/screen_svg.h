// Page 0 of video memory as an SVG picture: the 80 x 25 cells in the PC's
// sixteen colours, every character as its code page 437 glyph in a
// monospace font, and the hardware cursor where it is shown.
#pragma once

#include <string>
#include <string_view>

#include "pc/platform.h"

namespace vx::pictures {

// `title` names the picture for readers who cannot see it.
std::string ScreenSvg(const VideoMemory& video, const HardwareCursor& cursor, std::string_view title);

}  // namespace vx::pictures
