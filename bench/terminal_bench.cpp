// The flush of a page change to a real terminal: the program's page 0 drawn
// through curses onto a pseudo-terminal (xterm-256color, UTF-8), counting
// the bytes the terminal receives for the cells the change altered. Alone:
// the bytes a full redraw of the same screen takes.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "bench_support.h"
#include "control/definition_file.h"
#include "control/program_flow.h"
#include "editor/screens.h"
#include "platform/machine.h"
#include "platform/scripted_platform.h"
#include "platform/terminal_screen.h"

namespace vx::bench {
namespace {

// A pseudo-terminal of 25 rows and 80 columns with curses drawing on it.
struct PseudoTerminal {
    int master = -1;
    int slave = -1;
    TerminalScreen screen;

    PseudoTerminal() {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        winsize size{};
        size.ws_row = kScreenRows;
        size.ws_col = kScreenColumns;
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) std::abort();
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        std::FILE* out = ::fdopen(::dup(slave), "w");
        std::FILE* in = ::fdopen(::dup(slave), "r");
        std::string why;
        if (!out || !in || !OpenScreen(screen, "xterm-256color", out, in, why)) {
            std::fprintf(stderr, "bench: no terminal: %s\n", why.c_str());
            std::abort();
        }
        Received();
    }
    ~PseudoTerminal() {
        CloseScreen(screen);
        std::fclose(screen.out);
        std::fclose(screen.in);
        Received();
        ::close(master);
        ::close(slave);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The bytes the terminal has received since the last call.
    long long Received() const {
        long long total = 0;
        char buffer[1 << 14];
        for (;;) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            total += n;
        }
        return total;
    }
};

void BM_PageChangeFlush(benchmark::State& state) {
    const bool repaint = state.range(0) != 0;
    PseudoTerminal terminal;
    ScriptedPlatform p;
    UseMachine(&p);
    ResetModule();
    gFileName = gFilePath = TypicalFile();
    ChangePage(Page::FunctionKey);
    ShowPage(terminal.screen, p.video, p.cursor[0]);
    terminal.Received();
    Page to = Page::Alt;
    long long changed = 0, bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const Page0 before = CopyPage0(p);
        ChangePage(to);
        changed += ChangedCells(before, p);
        if (repaint) RepaintScreen(terminal.screen);
        seconds += TimeIteration(state, [&] { ShowPage(terminal.screen, p.video, p.cursor[0]); });
        bytes += terminal.Received();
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
