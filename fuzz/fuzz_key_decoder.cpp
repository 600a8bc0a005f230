// Arbitrary bytes from a terminal into the key decoder, with the key table
// of each terminal type as the platform builds it (completed from this
// machine's terminfo entry where there is one). Only recognised PC key
// events may come out; once the escape delay has passed every byte must be
// decoded, so that no input keeps the platform waiting; and bytes that come
// in two reads must give the same keys as the same bytes in one.
//
// Input: one byte choosing the table (terminal type, UTF-8 or 8-bit), one
// byte giving where the bytes are split in two reads, then the bytes.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "terminal/key_decoder.h"
#include "terminal/terminfo.h"
#include "screen/keyboard.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kNoTimePassed{0};
constexpr milliseconds kDelayPassed{1000};

vx::KeyTable TableFor(const char* terminal_name) {
    vx::KeyTable table = vx::KeyTableOf(vx::TerminalTypeOf(terminal_name));
    const int fd = ::open("/dev/null", O_WRONLY);
    vx::Terminfo entry;
    if (entry.Load(terminal_name, fd)) {
        vx::AddTerminfoKeys(table, [&](const char* name) { return entry.String(name); });
    }
    if (fd >= 0) ::close(fd);
    return table;
}

const std::vector<vx::KeyTable>& Tables() {
    static const std::vector<vx::KeyTable>* const tables = [] {
        auto* t = new std::vector<vx::KeyTable>;
        for (const char* name : {"xterm-256color", "linux", "rxvt", "putty"}) {
            t->push_back(TableFor(name));
            vx::KeyTable eight_bit = t->back();
            eight_bit.utf8 = false;
            t->push_back(eight_bit);
        }
        return t;
    }();
    return *tables;
}

void CheckKeys(const std::vector<vx::DecodedKey>& keys) {
    for (const vx::DecodedKey& k : keys) {
        if (k.refused) continue;
        // A character key, or an extended key the keyboard reports; the
        // break never comes from bytes.
        VX_CHECK(k.key.ch != 0 || vx::IsRecognisedScanCode(k.key.scan));
    }
}

// Decodes as the platform does: what has come, then, when nothing more
// comes, the rest once the escape delay has passed.
std::vector<vx::DecodedKey> DecodeToTheEnd(const vx::KeyTable& table, std::string pending,
                                           std::vector<vx::DecodedKey> keys = {}) {
    vx::DecodeResult now = vx::DecodeKeys(table, pending, kNoTimePassed);
    VX_CHECK(now.used <= pending.size());
    CheckKeys(now.keys);
    keys.insert(keys.end(), now.keys.begin(), now.keys.end());
    pending.erase(0, now.used);
    const vx::DecodeResult later = vx::DecodeKeys(table, pending, kDelayPassed);
    VX_CHECK(later.used == pending.size());
    CheckKeys(later.keys);
    keys.insert(keys.end(), later.keys.begin(), later.keys.end());
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const vx::KeyTable& table = Tables()[data[0] % Tables().size()];
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t split = bytes.empty() ? 0 : data[1] % (bytes.size() + 1);

    const std::vector<vx::DecodedKey> at_once = DecodeToTheEnd(table, bytes);

    // The first read decoded with no time passed, the second appended to
    // what it left.
    const vx::DecodeResult first = vx::DecodeKeys(table, std::string_view(bytes).substr(0, split), kNoTimePassed);
    VX_CHECK(first.used <= split);
    CheckKeys(first.keys);
    const std::vector<vx::DecodedKey> in_two = DecodeToTheEnd(table, bytes.substr(first.used), first.keys);
    VX_CHECK(in_two == at_once);
    return 0;
}
