// Test support: a scratch directory with real files, and the pieces of a
// session run on the scripted platform.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "run/program_flow.h"
#include "session/session.h"
#include "pc/scripted_platform.h"
#include "support/printers.h"

namespace vx::test {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir() {
#ifdef _WIN32
        // No mkdtemp: a name of the process and a count, made or not at all.
        static int made = 0;
        for (;;) {
            const auto dir = std::filesystem::temp_directory_path() /
                             ("valdrix-test-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
            if (std::filesystem::create_directory(dir)) {
                path_ = dir.string();
                break;
            }
        }
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "valdrix-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
#endif
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

// The file bytes of a definition file with the given 41 lines.
inline std::string DefinitionFileOf(const std::string& title, const std::string& definition_prefix = "Def ",
                                    const std::string& command_prefix = "CMD ") {
    std::string bytes = title + "\r\n";
    for (int k = 1; k <= 20; ++k) {
        bytes += definition_prefix + std::to_string(k) + "\r\n";
        bytes += command_prefix + std::to_string(k) + "\r\n";
    }
    return bytes;
}

}  // namespace vx::test
