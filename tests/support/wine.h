// Test support: Wine, which runs the Windows build's programs on Linux.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/child_program.h"

namespace vx::test {

inline bool HaveWine() {
    ChildProgram p;
    p.program = "sh";
    p.arguments = {"-c", "command -v wine >/dev/null"};
    const ChildOutcome run = RunChild(p);
    return run.exited() && run.status() == 0;
}

// The Wine prefix, made once for every test of the run (the first start
// takes seconds); a lock keeps two tests from making it at once.
// WINEPREFIX names it; a prefix in the temporary directory without it.
inline void PrepareWinePrefix() {
    const char* set = std::getenv("WINEPREFIX");
    const std::string prefix = set && *set ? set : (std::filesystem::temp_directory_path() / "valdrix-wineprefix").string();
    ::setenv("WINEPREFIX", prefix.c_str(), 1);
    ::setenv("WINEDEBUG", "-all", 1);
    const std::string lock_path = prefix + ".lock";
    const int lock = ::open(lock_path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    if (!std::filesystem::exists(std::filesystem::path(prefix) / "system.reg")) {
        ChildProgram boot;
        boot.program = "wineboot";
        boot.arguments = {"-i"};
        RunChild(boot);
    }
    if (lock >= 0) ::close(lock);
}

// The Windows name of a Linux path, through the drive Z: that a Wine
// prefix maps to the root.
inline std::string WindowsPathOf(const std::string& path) {
    std::string out = "Z:";
    for (char c : std::filesystem::absolute(path).lexically_normal().string()) out += c == '/' ? '\\' : c;
    return out;
}

}  // namespace vx::test
