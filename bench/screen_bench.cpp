// The screen side: one page change (the frame, the reload of the file and
// the ten slots) in the platform's video memory, counted in the cells it
// changes, against a plain read of the file it reloads; and the placing of
// a 255-character line typed ahead, against the same line typed one key at
// a time.
#include <array>
#include <string>

#include "bench_support.h"
#include "file/definition_file.h"
#include "run/program_flow.h"
#include "editor/screens.h"
#include "pc/scripted_platform.h"
#include "screen/console.h"
#include "screen/line_entry.h"

namespace vx::bench {
namespace {

void BM_PageChange(benchmark::State& state) {
    ScriptedPlatform p;
    Session session(p);
    StartOnTypicalFile(session);
    ChangePage(session, Page::FunctionKey);
    Page to = Page::Alt;
    double seconds = 0, plain = 0;
    long long changed = 0;
    for (auto _ : state) {
        const Page0 before = CopyPage0(p);
        seconds += TimeIteration(state, [&session, to] { ChangePage(session, to); });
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
    ScreenContext screen{p};
    SetConsoleColor(screen, 10);
    LocateCursor(screen, 21, 45);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(LineEntry(screen));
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
