/*
 * Moves bytes from the descriptor into a buffer, turns the front of that buffer into keys, and
 * leaves an unfinished sequence there for the next call. The time of the last read is shared:
 * decoding compares it with the escape delay, and the wait sleeps no longer than what is left of
 * that delay. The wait reads nothing itself, so a caller gathers again after it.
 */
#include "terminal/terminal_input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vx {

namespace {

using Clock = std::chrono::steady_clock;

// A hang-up counts as ready too, since poll reports it unasked; the read that follows then finds
// the end.
bool BytesReady(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (true) {
        const int n = ::poll(&p, 1, 0);
        if (n >= 0) return n > 0;
        if (errno != EINTR) return false;
    }
}

// Reads what is there; false when the terminal hung up.
bool ReadReady(TerminalInput& input) {
    while (BytesReady(input.fd)) {
        char buffer[512];
        const ssize_t n = ::read(input.fd, buffer, sizeof buffer);
        if (n > 0) {
            input.bytes.append(buffer, static_cast<std::size_t>(n));
            input.last_byte = Clock::now();
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return false;  // end of file or an error: no terminal any more
    }
    return true;
}

void Decode(TerminalInput& input) {
    if (input.bytes.empty()) return;
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - input.last_byte);
    const DecodeResult result = DecodeKeys(input.table, input.bytes, since, input.escape_delay);
    for (const DecodedKey& key : result.keys) {
        if (key.refused) {
            ++input.refused;
        } else {
            input.keys.push_back(key.key);
        }
    }
    input.bytes.erase(0, result.used);
}

}  // namespace

void GatherInput(TerminalInput& input) {
    // After a hang-up the descriptor is left alone, but bytes already held are still decoded.
    if (!input.hung_up && !ReadReady(input)) input.hung_up = true;
    Decode(input);
}

void WaitForBytes(const TerminalInput& input, int wake_fd) {
    int timeout = -1;
    if (!input.bytes.empty()) {
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - input.last_byte);
        const auto left = input.escape_delay - since;
        // With a delay of 50 ms and 20 gone, this waits 31: the whole rest and one to spare.
        timeout = left.count() <= 0 ? 0 : static_cast<int>(left.count()) + 1;
    }
    pollfd p[2] = {{input.fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    ::poll(p, wake_fd >= 0 ? 2 : 1, timeout);
}

void DiscardInput(TerminalInput& input) {
    ::tcflush(input.fd, TCIFLUSH);
    // Bytes that arrive after the flush are read and cleared undecoded, so they make no keys and
    // owe no bells.
    if (!input.hung_up && !ReadReady(input)) input.hung_up = true;
    input.bytes.clear();
    input.keys.clear();
}

std::chrono::milliseconds EscapeDelayFrom(const char* value) {
    if (value == nullptr || *value == '\0') return kDefaultEscapeDelay;
    char* end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    // "50ms" and "-1" give the default, "0" is a valid delay of nothing, and "90000" is cut to
    // 60000.
    if (*end != '\0' || ms < 0) return kDefaultEscapeDelay;
    return std::chrono::milliseconds(ms > 60000 ? 60000 : ms);
}

}  // namespace vx
