// Keyboard input: key texts for the key loops, key events for the line
// entry, over the machine's key events.
#pragma once

#include <cstdint>

#include "pc/platform.h"
#include "screen/key_text.h"
#include "screen/screen_context.h"

namespace vx {

// The key text, never waiting: empty when no key waits, one character for
// a character key, character 0 and the scan code for a recognised extended
// key. A break is dropped, and so is an extended key outside the
// recognised set; character 224 or 240 with a scan code (the separate
// cursor keys) counts as the extended key with that scan code.
KeyText PollKey(ScreenContext& screen);
// The next character key, recognised extended key or break, waiting until
// one comes (the machine blocks). Unrecognised extended keys are dropped
// and do not end the wait.
KeyEvent WaitKey(ScreenContext& screen);
// Whether such a key waits; it stays for the next WaitKey or PollKey. To
// look, the key is taken from the machine and held back here.
bool KeyWaiting(ScreenContext& screen);

// Drops the key KeyWaiting held back, if any. Whoever empties the
// type-ahead (the ending of a failed run) calls it along with the
// machine's DiscardTypeAhead.
void DiscardHeldKey(ScreenContext& screen);

// PollKey again and again until it gives a key text; between empty polls
// the machine blocks until input arrives, so a waiting editor uses no CPU.
KeyText PollUntilKey(ScreenContext& screen);

// Whether an extended key's scan code is one the keyboard reports.
bool IsRecognisedScanCode(std::uint8_t scan);

}  // namespace vx
