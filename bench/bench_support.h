// Shared by the benchmarks: a scratch directory for real files, the largest
// file the format allows, and a timer for the plain operations the
// program's own are measured against.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "file/definition_file.h"
#include "run/program_flow.h"
#include "session/session.h"
#include "editor/screens.h"
#include "pc/platform.h"

namespace vx::bench {

// A directory of the process's own under VALDRIX_BENCH_DIR, or the system's
// temporary directory; removed at exit. The file system it lies on decides
// what a sync costs.
inline const std::string& ScratchDirectory() {
    static const std::string* const dir = new std::string([] {
        const char* base = std::getenv("VALDRIX_BENCH_DIR");
        std::string pattern = ((base && *base) ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
                              "valdrix-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchDirectory(), ignored);
        });
        return pattern;
    }());
    return *dir;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
}

// A file as a menu holds one: short titles and commands.
inline const std::string& TypicalFile() {
    static const std::string path = [] {
        SlotTable t;
        t.menu_title = "Main Menu";
        for (std::size_t k = 1; k <= kKeySlots; ++k) {
            t.definition[k] = "Message Area " + std::to_string(k);
            t.command[k] = "DOOR.BAT " + std::to_string(k) + " /N";
        }
        const std::string p = ScratchDirectory() + "/typical.def";
        WriteFile(p, DefinitionBytes(t));
        return p;
    }();
    return path;
}

// Page 0's cells, to count what a page change changes.
using Page0 = std::array<std::uint8_t, kScreenRows * kRowBytes>;

inline Page0 CopyPage0(const Platform& p) {
    Page0 cells;
    std::copy_n(p.video.bytes.begin(), cells.size(), cells.begin());
    return cells;
}

inline int ChangedCells(const Page0& before, const Platform& p) {
    int changed = 0;
    for (std::size_t i = 0; i < before.size(); i += 2) {
        changed += before[i] != p.video.bytes[i] || before[i + 1] != p.video.bytes[i + 1];
    }
    return changed;
}

// A session as the program starts it on the typical file: the frame and
// banner attributes set, the file named.
inline void StartOnTypicalFile(Session& session) {
    session.frame_attribute = 14;
    session.banner_attribute = 78;
    session.file.FileName = session.file.path = TypicalFile();
}

// Enters a page as the editor does: its frame, the reload, then the first
// pass of its key loop drawing the ten slots.
inline void ChangePage(Session& session, Page to) {
    if (to == Page::Alt) {
        DrawAltFrame(session);
    } else {
        DrawFunctionKeyFrame(session);
    }
    LoadDefinitionFile(session.screen.platform, session.file);
    DrawSlots(session, to);
}

// The plain read: the file's size, one buffer of it, one read.
inline std::string ReadFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0) std::abort();
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

// 41 lines of 32,767 bytes each: printable bytes and code page 437 ones,
// never a CR, a line feed, a zero byte or a Ctrl-Z.
inline SlotTable LargestTexts() {
    SlotTable t;
    std::uint32_t seed = 12345;
    auto line = [&seed] {
        std::string s(kStringLimit, ' ');
        for (char& c : s) {
            seed = seed * 1664525u + 1013904223u;
            const auto b = static_cast<unsigned char>(32 + (seed >> 24) % 224);
            c = static_cast<char>(b == 127 ? 'x' : b);
        }
        return s;
    };
    t.menu_title = line();
    for (std::size_t k = 1; k <= kKeySlots; ++k) {
        t.definition[k] = line();
        t.command[k] = line();
    }
    return t;
}

// The seconds one run of `op` takes. The plain operations a program
// operation is compared with run in the same loop, one after each of its
// runs, so that a change in the machine's load meets both alike.
template <typename Op>
double Seconds(Op&& op) {
    const auto start = std::chrono::steady_clock::now();
    op();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times one run of `op` and hands it to the benchmark (registered with
// UseManualTime), so that set-up left out of `op` is left out of the
// figure; returns the seconds.
template <typename Op>
double TimeIteration(benchmark::State& state, Op&& op) {
    const double seconds = Seconds(op);
    state.SetIterationTime(seconds);
    return seconds;
}

}  // namespace vx::bench
