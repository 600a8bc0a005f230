// A second, deliberately plain reading of the line rule, written apart from
// the loader so that the fault tests and the fuzz targets can predict what a
// load of any bytes must give without asking the loader itself.
//
// The rule as read here:
//   - a Ctrl-Z (26) ends the file for good; nothing after it exists;
//   - a line read at the end of the file fails (62), whatever came before;
//   - zero bytes are dropped wherever they stand, but a zero byte left at
//     the start of a line is still a byte there, so the line exists (empty
//     when nothing else follows);
//   - a CR ends the line unless the previous non-zero byte of the line was
//     a line feed; a line feed after it (zero bytes between are dropped) is
//     part of the line end, and the zero bytes it skipped go with it;
//   - any other byte is text; a line of more than 32,767 text bytes fails
//     (14).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vx::test {

constexpr std::size_t kReferenceLineLimit = 32767;

struct ReferenceFile {
    int error = 0;  // 0, 62 (too few lines) or 14 (a line too long)
    int lines_read = 0;  // the lines read whole before the error
    std::array<std::string, 41> lines;
};

inline ReferenceFile ReferenceLineRule(std::string_view bytes) {
    ReferenceFile out;
    const std::size_t cut = bytes.find('\x1a');
    if (cut != std::string_view::npos) bytes = bytes.substr(0, cut);
    std::size_t at = 0;
    for (std::string& line : out.lines) {
        if (at == bytes.size()) {
            out.error = 62;
            return out;
        }
        bool last_was_line_feed = false;
        while (at < bytes.size()) {
            const char b = bytes[at++];
            if (b == '\0') continue;
            if (b == '\r' && !last_was_line_feed) {
                std::size_t next = at;
                while (next < bytes.size() && bytes[next] == '\0') ++next;
                if (next < bytes.size() && bytes[next] == '\n') {
                    at = next + 1;
                } else {
                    at = next;
                }
                break;
            }
            last_was_line_feed = b == '\n';
            line.push_back(b);
            if (line.size() > kReferenceLineLimit) {
                out.error = 14;
                return out;
            }
        }
        ++out.lines_read;
    }
    return out;
}

// The file a save of these 41 lines must leave: every line ended by CR LF.
inline std::string JoinedWithCrLf(const std::array<std::string, 41>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

}  // namespace vx::test
