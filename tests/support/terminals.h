// Test support for the terminal side: character sets that do not depend on
// the process's locale, terminfo entries loaded by name, and entries of our
// own compiled with tic into a scratch directory (TERMINFO points there
// while the object lives).
#pragma once

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "terminal/terminal_glyphs.h"
#include "terminal/terminfo.h"
#include "support/session.h"
#include "support/utf8.h"

namespace vx::test {

// A UTF-8 locale in which every glyph takes one cell.
inline Charset Utf8Charset() {
    Charset set;
    set.utf8 = true;
    set.encode = Utf8Of;
    return set;
}

// The C locale: ASCII only.
inline Charset AsciiCharset() {
    Charset set;
    set.utf8 = false;
    set.encode = [](char32_t ch) { return ch < 0x80 ? std::string(1, static_cast<char>(ch)) : std::string(); };
    return set;
}

// An 8-bit locale of the character set `name` (iconv's name), whatever
// locales the machine has.
inline Charset EightBitCharset(const char* name) {
    Charset set;
    set.utf8 = false;
    set.encode = [name](char32_t ch) {
        iconv_t cd = ::iconv_open(name, "UTF-32LE");
        if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
        char in[4] = {static_cast<char>(ch & 0xFF), static_cast<char>((ch >> 8) & 0xFF), static_cast<char>((ch >> 16) & 0xFF),
                      static_cast<char>(ch >> 24)};
        char out[8];
        char* in_p = in;
        char* out_p = out;
        std::size_t in_left = 4, out_left = sizeof out;
        const std::size_t r = ::iconv(cd, &in_p, &in_left, &out_p, &out_left);
        ::iconv_close(cd);
        if (r == static_cast<std::size_t>(-1)) return std::string();
        return std::string(out, static_cast<std::size_t>(out_p - out));
    };
    return set;
}

inline bool LoadEntry(Terminfo& entry, const char* name) {
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const bool loaded = entry.Load(name, fd);
    ::close(fd);
    return loaded;
}

// Entries of our own, compiled with tic; TERMINFO names their directory
// while the object lives, the system's database standing behind it.
class CompiledEntries {
public:
    explicit CompiledEntries(const std::string& source) {
        const std::string file = dir_ / "entries.src";
        WriteBytes(file, source);
        const std::string command = "tic -x -o '" + dir_.path() + "' '" + file + "' >/dev/null 2>&1";
        compiled_ = std::system(command.c_str()) == 0;
        const char* old = std::getenv("TERMINFO");
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv("TERMINFO", dir_.path().c_str(), 1);
    }
    ~CompiledEntries() {
        if (had_) {
            ::setenv("TERMINFO", old_.c_str(), 1);
        } else {
            ::unsetenv("TERMINFO");
        }
    }
    CompiledEntries(const CompiledEntries&) = delete;
    CompiledEntries& operator=(const CompiledEntries&) = delete;

    bool compiled() const { return compiled_; }
    const std::string& path() const { return dir_.path(); }

private:
    ScratchDir dir_;
    bool compiled_ = false;
    bool had_ = false;
    std::string old_;
};

}  // namespace vx::test
