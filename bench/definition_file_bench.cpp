// Load and save of the largest definition file the format allows (41 lines
// of 32,767 bytes), against a plain read and a plain write of the same
// bytes. The counters x_plain_* give each as a multiple of the plain
// operation's time, measured in the same loop.
#include <fcntl.h>
#include <unistd.h>

#include "bench_support.h"
#include "file/definition_file.h"
#include "run/program_flow.h"
#include "pc/scripted_platform.h"

namespace vx::bench {
namespace {

const SlotTable& Largest() {
    static const SlotTable texts = LargestTexts();
    return texts;
}

const std::string& LargestBytes() {
    static const std::string bytes = DefinitionBytes(Largest());
    return bytes;
}

const std::string& LargestFile() {
    static const std::string path = [] {
        const std::string p = ScratchDirectory() + "/largest.def";
        WriteFile(p, LargestBytes());
        return p;
    }();
    return path;
}

void PlainRead(const std::string& path) { benchmark::DoNotOptimize(ReadFile(path)); }

void PlainWrite(const std::string& path, bool sync) {
    const std::string& bytes = LargestBytes();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    if (sync) ::fsync(fd);
    ::close(fd);
}

// The definition file of a run, named `path`.
DefinitionFile FileNamed(const std::string& path) {
    DefinitionFile file;
    file.FileName = file.path = path;
    return file;
}

void BM_PlainRead(benchmark::State& state) {
    for (auto _ : state) TimeIteration(state, [] { PlainRead(LargestFile()); });
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(LargestBytes().size()));
}
BENCHMARK(BM_PlainRead)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LoadLargest(benchmark::State& state) {
    ScriptedPlatform p;
    DefinitionFile file = FileNamed(LargestFile());
    double seconds = 0, plain = 0;
    for (auto _ : state) {
        seconds += TimeIteration(state, [&] { LoadDefinitionFile(p, file); });
        plain += Seconds([] { PlainRead(LargestFile()); });
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(LargestBytes().size()));
    state.counters["x_plain_read"] = seconds / plain;
}
BENCHMARK(BM_LoadLargest)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PlainWrite(benchmark::State& state) {
    const bool sync = state.range(0) != 0;
    for (auto _ : state) TimeIteration(state, [sync] { PlainWrite(ScratchDirectory() + "/plain.def", sync); });
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(LargestBytes().size()));
}
BENCHMARK(BM_PlainWrite)->ArgName("fsync")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The save makes a new file with no name beside the target, gives it the
// target's owner, attributes and mode, writes and syncs it, names it,
// renames it over the target and syncs the directory.
void BM_SaveLargest(benchmark::State& state) {
    ScriptedPlatform p;
    DefinitionFile file = FileNamed(ScratchDirectory() + "/saved.def");
    const std::string plain_path = ScratchDirectory() + "/plain.def";
    double seconds = 0, plain = 0, plain_synced = 0;
    for (auto _ : state) {
        seconds += TimeIteration(state, [&] { WriteDefinitionFile(p, file, Largest()); });
        plain += Seconds([&] { PlainWrite(plain_path, false); });
        plain_synced += Seconds([&] { PlainWrite(plain_path, true); });
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(LargestBytes().size()));
    state.counters["x_plain_write"] = seconds / plain;
    state.counters["x_plain_write_fsync"] = seconds / plain_synced;
}
BENCHMARK(BM_SaveLargest)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same save where the file has a second hard link, so that it is
// rewritten in place: its present bytes read and kept, a whole copy of the
// new content written, synced and named beside it (and its directory
// synced), the room reserved, the new content written, the file cut to
// length and synced, and the copy removed.
void BM_SaveLargestInPlace(benchmark::State& state) {
    ScriptedPlatform p;
    const std::string path = ScratchDirectory() + "/in-place.def";
    const std::string second = ScratchDirectory() + "/in-place-link.def";
    WriteFile(path, LargestBytes());
    ::unlink(second.c_str());
    if (::link(path.c_str(), second.c_str()) != 0) std::abort();
    DefinitionFile file = FileNamed(path);
    const std::string plain_path = ScratchDirectory() + "/plain.def";
    double seconds = 0, plain_synced = 0;
    for (auto _ : state) {
        seconds += TimeIteration(state, [&] { WriteDefinitionFile(p, file, Largest()); });
        plain_synced += Seconds([&] { PlainWrite(plain_path, true); });
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(LargestBytes().size()));
    state.counters["x_plain_write_fsync"] = seconds / plain_synced;
}
BENCHMARK(BM_SaveLargestInPlace)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx::bench
