// The screen side: one page change (the frame, the reload of the file and
// the ten slots) in the platform's video memory, counted in the cells it
// changes, against a plain read of the file it reloads; and the placing of
// a 255-character line typed ahead, against the same line typed one key at
// a time.
#include <array>
#include <string>

#include "bench_support.h"
#include "control/definition_file.h"
#include "control/program_flow.h"
#include "editor/screens.h"
#include "platform/machine.h"
#include "platform/scripted_platform.h"
#include "screen/console.h"
#include "screen/line_entry.h"

namespace vx::bench {
namespace {

using Page0 = std::array<std::uint8_t, kScreenRows * kRowBytes>;

Page0 CopyPage0(const Platform& p) {
    Page0 cells;
    std::copy_n(p.video.bytes.begin(), cells.size(), cells.begin());
    return cells;
}

int ChangedCells(const Page0& before, const Platform& p) {
    int changed = 0;
    for (std::size_t i = 0; i < before.size(); i += 2) {
        changed += before[i] != p.video.bytes[i] || before[i + 1] != p.video.bytes[i + 1];
    }
    return changed;
}

// Enters the other page as the editor does: its frame, the reload, then the
// first pass of its key loop drawing the ten slots.
void ChangePage(Page to) {
    if (to == Page::Alt) {
        DrawAltFrame();
    } else {
        DrawFunctionKeyFrame();
    }
    LoadDefinitionFile();
    DrawSlots(to);
}

void BM_PageChange(benchmark::State& state) {
    ScriptedPlatform p;
    UseMachine(&p);
    ResetModule();
    gFileName = gFilePath = TypicalFile();
    ChangePage(Page::FunctionKey);
    Page to = Page::Alt;
    double seconds = 0, plain = 0;
    long long changed = 0;
    for (auto _ : state) {
        const Page0 before = CopyPage0(p);
        seconds += TimeIteration(state, [to] { ChangePage(to); });
        changed += ChangedCells(before, p);
        plain += Seconds([] { benchmark::DoNotOptimize(ReadFile(TypicalFile())); });
        to = to == Page::Alt ? Page::FunctionKey : Page::Alt;
    }
    state.counters["changed_cells"] = static_cast<double>(changed) / static_cast<double>(state.iterations());
    state.counters["ns_per_changed_cell"] = seconds * 1e9 / static_cast<double>(std::max(changed, 1LL));
    state.counters["x_plain_read"] = seconds / plain;
}
BENCHMARK(BM_PageChange)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One line entry at row 21, column 45 (a command field) taking 255 typed
// characters and Enter: all waiting at once, or each arriving only when the
// line entry waits again.
double PlaceLine(bool typed_ahead) {
    ScriptedPlatform p;
    for (int i = 0; i < 255; ++i) {
        if (!typed_ahead) p.Later();
        p.Char(static_cast<std::uint8_t>('a' + i % 26));
    }
    p.Later().Char(13);
    UseMachine(&p);
    ResetModule();
    SetConsoleColor(10);
    LocateCursor(21, 45);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(LineEntry());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TypedAheadLine(benchmark::State& state) {
    double seconds = 0, one_by_one = 0;
    for (auto _ : state) {
        const double s = PlaceLine(true);
        state.SetIterationTime(s);
        seconds += s;
        one_by_one += PlaceLine(false);
    }
    state.counters["x_typed_one_by_one"] = seconds / one_by_one;
}
BENCHMARK(BM_TypedAheadLine)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_TypedOneByOne(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(PlaceLine(false));
}
BENCHMARK(BM_TypedOneByOne)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx::bench
