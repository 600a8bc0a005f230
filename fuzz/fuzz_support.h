// Shared by the fuzz targets: a scratch directory for real files, and a
// failed check that libFuzzer reports as a crash with the input kept.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vx::fuzz {

// A directory of this process's own, in memory where the machine has a
// /dev/shm (a save syncs to disk, and tens of thousands of runs would wait
// on it), removed at exit.
inline const std::string& ScratchDirectory() {
    // Never destroyed, so that the removal at exit still finds the name.
    static const std::string* const dir = new std::string([] {
        std::error_code ignored;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ignored)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string pattern = (base / "valdrix-fuzz-XXXXXX").string();
        const std::string made = ::mkdtemp(pattern.data()) ? pattern : std::string();
        if (made.empty()) {
            std::perror("valdrix fuzz: mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code e;
            std::filesystem::remove_all(ScratchDirectory(), e);
        });
        return made;
    }());
    return *dir;
}

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "valdrix fuzz: check failed: %s\n", what);
    std::abort();
}

#define VX_CHECK(condition) \
    do {                    \
        if (!(condition)) ::vx::fuzz::Fail(#condition); \
    } while (0)

}  // namespace vx::fuzz
