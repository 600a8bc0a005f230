// Seeded random definition files for the fault tests: bytes with no
// structure at all, and around 41 lines with mixed line ends, both rich in
// the bytes that steer the line rule (CR, LF, zero, Ctrl-Z) at the
// densities a test asks for.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>

#include "faults/line_rule_reference.h"

namespace vx::test {

// splitmix64: the same files on every machine and every library.
struct Random {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
    // True with probability per_mille / 1000.
    bool Chance(unsigned per_mille) { return Below(1000) < per_mille; }
};

// How often each of the bytes that steer the line rule stands in a file,
// per mille of the bytes.
struct Densities {
    unsigned cr, lf, zero, ctrl_z;
};

// The mix the fault tests draw from: none of them, a few, each one
// dense in turn, all of them.
inline constexpr Densities kDensityMix[] = {
    {0, 0, 0, 0},     {5, 5, 0, 0},     {30, 2, 10, 1},  {2, 30, 10, 0},   {100, 100, 0, 0},
    {50, 50, 100, 2}, {20, 20, 300, 0}, {10, 0, 0, 20},  {200, 10, 50, 5}, {1, 1, 1, 1},
};

inline char NoiseByte(Random& r, const Densities& d) {
    if (r.Chance(d.cr)) return '\r';
    if (r.Chance(d.lf)) return '\n';
    if (r.Chance(d.zero)) return '\0';
    if (r.Chance(d.ctrl_z)) return '\x1a';
    // Any other byte, code page 437 bytes and control codes included.
    for (;;) {
        const char b = static_cast<char>(1 + r.Below(255));
        if (b != '\r' && b != '\n' && b != '\x1a') return b;
    }
}

// Bytes with no structure at all.
inline std::string NoiseFile(Random& r, const Densities& d) {
    static constexpr std::size_t kLengths[] = {0, 8, 64, 400, 2000, 12000};
    const std::size_t length = r.Below(kLengths[r.Below(std::size(kLengths))] + 1);
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(NoiseByte(r, d));
    return bytes;
}

// Around 41 lines with mixed line ends, so that many files load and the
// ones that do not fail near the edges of the rule.
inline std::string LinedFile(Random& r, const Densities& d) {
    static const std::string kEnds[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n",
                                        "\r",    "\n",    std::string("\r\0\n", 3),  "\n\r", ""};
    const std::size_t lines = 44 + r.Below(14);
    std::string bytes;
    for (std::size_t i = 0; i < lines; ++i) {
        // Now and then a line of plain text at, or just over, the longest a
        // field holds.
        if (r.Chance(8)) {
            const std::size_t length = kReferenceLineLimit - 1 + r.Below(3);
            for (std::size_t k = 0; k < length; ++k) bytes.push_back(static_cast<char>(' ' + r.Below(95)));
        } else {
            const std::size_t length = r.Below(40);
            for (std::size_t k = 0; k < length; ++k) bytes.push_back(NoiseByte(r, d));
        }
        bytes += kEnds[r.Below(std::size(kEnds))];
    }
    return bytes;
}

}  // namespace vx::test
