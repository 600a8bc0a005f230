// Keyboard input: key texts for the key loops, key events for the line
// entry, over the platform's key events.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace vx {

// The key text: empty when no key waits, one character for a character key,
// character 0 and the scan code for a recognised extended key. The empty
// text is one shared constant; a non-empty text stays valid until the next
// PollKey call.
std::string_view PollKey();
// The next character key, recognised extended key or break, waiting until
// one comes.
KeyEvent WaitKey();
// Whether such a key waits; it stays for the next WaitKey or PollKey.
bool KeyWaiting();

// PollKey again and again until it gives a key text; between empty polls
// the platform blocks until input arrives, so a waiting editor uses no CPU.
std::string_view PollUntilKey();

// Whether an extended key's scan code is one the keyboard reports.
bool IsRecognisedScanCode(std::uint8_t scan);

}  // namespace vx
