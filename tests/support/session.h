// Test support: a scratch directory with real files, and the pieces of a
// session run on the scripted platform.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/error_report.h"
#include "file/definition_file.h"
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

// The names in a directory (a directory that cannot be read throws).
inline std::set<std::string> EntriesOf(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// The same names, in order, as a list.
inline std::vector<std::string> NamesIn(const std::string& dir) {
    const std::set<std::string> names = EntriesOf(dir);
    return {names.begin(), names.end()};
}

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

// The slot table of a definition file's bytes (41 lines, as parsed).
inline SlotTable TableOf(const std::string& bytes) {
    const ParsedFile parsed = ParseDefinitionBytes(bytes);
    SlotTable t;
    t.menu_title = parsed.lines[0];
    for (std::size_t k = 1; k <= 20; ++k) {
        t.definition[k] = parsed.lines[2 * k - 1];
        t.command[k] = parsed.lines[2 * k];
    }
    return t;
}

// The error number a step raised; 0 when it succeeded.
template <typename Step>
int ErrorOf(Step step) {
    try {
        step();
    } catch (const Failure& failure) {
        return failure.error;
    }
    return 0;
}

}  // namespace vx::test
