// The line rule of the definition file, over any source of bytes: the
// string limit, the 41 lines read whole or the error that stopped them. Every operating system's load reads through it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/error_report.h"

namespace vx {

constexpr int kLineCount = 41;
// The longest line, in bytes.
constexpr std::size_t kStringLimit = 32767;

// The line rule, over any source of bytes whose Refill() gives the next
// chunk (empty at the physical end). A Ctrl-Z is the end of the file for
// good. Runs of bytes that the rule passes through unchanged are copied
// whole.
template <typename Source>
class LineReader {
public:
    explicit LineReader(Source& source) : source_(source) {}

    // Reads one line into `line`; returns the error that stopped it, if
    // one did.
    std::optional<ErrorNumber> ReadLine(std::string& line) {
        line.clear();
        if (!Available()) return ErrorNumber::InputPastEndOfFile;
        bool after_line_feed = false;
        while (Available()) {
            const std::size_t run = PlainRun();
            if (run > 0) {
                if (line.size() + run > kStringLimit) return ErrorNumber::OutOfStringSpace;
                line.append(chunk_.data(), run);
                chunk_.remove_prefix(run);
                after_line_feed = false;
                continue;
            }
            const char b = chunk_.front();
            chunk_.remove_prefix(1);
            if (b == 0) continue;  // zero bytes are dropped
            if (b == 13 && !after_line_feed) {
                TakeLineFeed();
                return std::nullopt;
            }
            // A line feed that did not follow the previous line's CR is text,
            // and so is a CR straight after it.
            if (line.size() >= kStringLimit) return ErrorNumber::OutOfStringSpace;
            line.push_back(b);
            after_line_feed = b == 10;
        }
        return std::nullopt;
    }

private:
    // The bytes the rule looks at: zero, LF, CR and Ctrl-Z.
    static constexpr std::array<bool, 256> kRuleByte = [] {
        std::array<bool, 256> table{};
        table[0] = table[10] = table[13] = table[26] = true;
        return table;
    }();

    // Whether any byte of the word is zero (exact: no false alarms).
    static bool HasZeroByte(std::uint64_t word) {
        return ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;
    }
    static bool HasRuleByte(std::uint64_t word) {
        return HasZeroByte(word) || HasZeroByte(word ^ 0x0A0A0A0A0A0A0A0Aull) ||
               HasZeroByte(word ^ 0x0D0D0D0D0D0D0D0Dull) || HasZeroByte(word ^ 0x1A1A1A1A1A1A1A1Aull);
    }

    // The length of the run of plain bytes at the start of the chunk,
    // looked at eight bytes at a time.
    std::size_t PlainRun() const {
        const char* bytes = chunk_.data();
        const std::size_t size = chunk_.size();
        std::size_t n = 0;
        for (std::uint64_t word; n + 8 <= size; n += 8) {
            std::memcpy(&word, bytes + n, 8);
            if (HasRuleByte(word)) break;
        }
        while (n < size && !kRuleByte[static_cast<std::uint8_t>(bytes[n])]) ++n;
        return n;
    }

    // Whether a byte waits to be taken.
    bool Available() {
        if (ended_) return false;
        if (chunk_.empty()) chunk_ = source_.Refill();
        if (chunk_.empty() || chunk_.front() == 26) ended_ = true;
        return !ended_;
    }

    // The line feed that may follow the CR ending a line (zero bytes
    // between them are dropped).
    void TakeLineFeed() {
        while (Available() && chunk_.front() == 0) chunk_.remove_prefix(1);
        if (Available() && chunk_.front() == 10) chunk_.remove_prefix(1);
    }

    Source& source_;
    std::string_view chunk_;
    bool ended_ = false;
};

// Reads the 41 lines; returns the error that stopped them, if one did,
// and in `read` how many lines were read whole.
template <typename Source>
std::optional<ErrorNumber> ReadLines(Source& source, std::array<std::string, kLineCount>& lines, std::size_t& read) {
    LineReader<Source> reader(source);
    for (read = 0; read < lines.size(); ++read) {
        if (const std::optional<ErrorNumber> error = reader.ReadLine(lines[read])) return error;
    }
    return std::nullopt;
}

// The lines a load read whole, and the error that stopped it (none when
// all 41 were read).
struct LinesRead {
    std::array<std::string, kLineCount> lines;
    std::size_t count = 0;
    std::optional<ErrorNumber> error;
    std::string bytes;  // as read from the file
};

}  // namespace vx
