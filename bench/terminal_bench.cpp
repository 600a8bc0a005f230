// The flush of a page change to a terminal: the program's page 0 through
// the screen writer (xterm-256color, UTF-8), counting the bytes it makes
// for the cells the change altered. Alone: the bytes a full redraw of the
// same screen takes.
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "bench_support.h"
#include "control/definition_file.h"
#include "control/program_flow.h"
#include "editor/screens.h"
#include "platform/machine.h"
#include "platform/screen_writer.h"
#include "platform/scripted_platform.h"
#include "platform/terminfo.h"

namespace vx::bench {
namespace {

// A writer for xterm-256color in a UTF-8 locale.
struct Writer {
    Terminfo terminal;
    ScreenWriter writer;

    Writer() {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        const int fd = ::open("/dev/null", O_WRONLY);
        if (!terminal.Load("xterm-256color", fd)) {
            std::fprintf(stderr, "bench: no terminfo entry for xterm-256color\n");
            std::abort();
        }
        ::close(fd);
        StartWriter(writer, terminal, LocaleCharset(), false);
    }
};

void BM_PageChangeFlush(benchmark::State& state) {
    const bool repaint = state.range(0) != 0;
    Writer w;
    ScriptedPlatform p;
    UseMachine(&p);
    ResetModule();
    gFileName = gFilePath = TypicalFile();
    ChangePage(Page::FunctionKey);
    WriteUpdate(w.writer, p.video, p.cursor[0]);
    w.writer.out.clear();
    Page to = Page::Alt;
    long long changed = 0, bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const Page0 before = CopyPage0(p);
        ChangePage(to);
        changed += ChangedCells(before, p);
        if (repaint) ForgetTerminal(w.writer);
        seconds += TimeIteration(state, [&] { WriteUpdate(w.writer, p.video, p.cursor[0]); });
        bytes += static_cast<long long>(w.writer.out.size());
        w.writer.out.clear();
        to = to == Page::Alt ? Page::FunctionKey : Page::Alt;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["changed_cells"] = static_cast<double>(changed) / n;
    state.counters["bytes_sent"] = static_cast<double>(bytes) / n;
    state.counters["bytes_per_changed_cell"] = static_cast<double>(bytes) / static_cast<double>(std::max(changed, 1LL));
    state.counters["ns_per_changed_cell"] = seconds * 1e9 / static_cast<double>(std::max(changed, 1LL));
}
BENCHMARK(BM_PageChangeFlush)->ArgName("full_redraw")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx::bench
