// Keyboard input: key texts for the key loops, key events for the line
// entry, over the platform's key events.
#pragma once

#include "platform/platform.h"
#include "screen/key_text.h"

namespace vx {

// The key text, never waiting: empty when no key waits, one character for
// a character key, character 0 and the scan code for a recognised extended
// key. A break is dropped, and so is an extended key outside the
// recognised set; character 224 or 240 with a scan code (the separate
// cursor keys) counts as the extended key with that scan code.
KeyText PollKey();
// The next character key, recognised extended key or break, waiting until
// one comes (the platform blocks). Unrecognised extended keys are dropped
// and do not end the wait.
KeyEvent WaitKey();
// Whether such a key waits; it stays for the next WaitKey or PollKey. To
// look, the key is taken from the platform and held back here.
bool KeyWaiting();

// Drops the key KeyWaiting held back, if any. Whoever empties the
// type-ahead (the ending of a failed run, a fresh session) calls it along
// with Machine().DiscardTypeAhead().
void DiscardHeldKey();

// PollKey again and again until it gives a key text; between empty polls
// the platform blocks until input arrives, so a waiting editor uses no CPU.
KeyText PollUntilKey();

// Whether an extended key's scan code is one the keyboard reports.
bool IsRecognisedScanCode(std::uint8_t scan);

}  // namespace vx
