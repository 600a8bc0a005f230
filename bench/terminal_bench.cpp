// What the program sends to a terminal. The flush of a page change: the
// program's page 0 through the screen writer (xterm-256color, UTF-8),
// counting the bytes it makes for the cells the change altered; alone, the
// bytes a full redraw of the same screen takes. A session: the program
// itself run on a pseudo-terminal of 80 x 25 as xterm-256color, counting
// the bytes and the write calls that reach the terminal for the first page
// (set-up included), for letters typed into a field one at a time, and for
// PageDown from the function-key page.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "file/definition_file.h"
#include "run/program_flow.h"
#include "editor/screens.h"
#include "terminal/screen_writer.h"
#include "pc/scripted_platform.h"
#include "terminal/terminal_platform.h"
#include "terminal/terminal_session.h"
#include "terminal/terminfo.h"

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
        writer.Start(terminal, LocaleCharset(), false);
    }
};

void BM_PageChangeFlush(benchmark::State& state) {
    const bool repaint = state.range(0) != 0;
    Writer w;
    ScriptedPlatform p;
    Session session(p);
    StartOnTypicalFile(session);
    ChangePage(session, Page::FunctionKey);
    w.writer.WriteUpdate(p.video, p.cursor[0]);
    w.writer.TakeBytes();
    Page to = Page::Alt;
    long long changed = 0, bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const Page0 before = CopyPage0(p);
        ChangePage(session, to);
        changed += ChangedCells(before, p);
        if (repaint) w.writer.Forget();
        seconds += TimeIteration(state, [&] { w.writer.WriteUpdate(p.video, p.cursor[0]); });
        bytes += static_cast<long long>(w.writer.TakeBytes().size());
        to = to == Page::Alt ? Page::FunctionKey : Page::Alt;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["changed_cells"] = static_cast<double>(changed) / n;
    state.counters["bytes_sent"] = static_cast<double>(bytes) / n;
    state.counters["bytes_per_changed_cell"] = static_cast<double>(bytes) / static_cast<double>(std::max(changed, 1LL));
    state.counters["ns_per_changed_cell"] = seconds * 1e9 / static_cast<double>(std::max(changed, 1LL));
}
BENCHMARK(BM_PageChangeFlush)->ArgName("full_redraw")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The scripted machine with a screen writer behind it: every time the
// program waits for a key the screen goes out, and the bytes of each
// update are kept.
class RecordingPlatform : public ScriptedPlatform {
public:
    RecordingPlatform(const Terminfo& terminal, const Charset& charset) { writer.Start(terminal, charset, false); }
    KeyEvent TakeKey() override {
        if (!ScriptedPlatform::KeyPending()) Show();
        return ScriptedPlatform::TakeKey();
    }
    void WaitForInput() override {
        if (!ScriptedPlatform::KeyPending()) Show();
        ScriptedPlatform::WaitForInput();
    }
    void Show() {
        writer.WriteUpdate(video, cursor[0]);
        updates.push_back(writer.TakeBytes().size());
    }
    ScreenWriter writer;
    std::vector<std::size_t> updates;
};

// The bytes of the update after the last key of a script run on a copy of
// the typical file, on a terminal of the type `name` (UTF-8).
double BytesOfLastUpdate(const char* name, const std::function<void(ScriptedPlatform&)>& script) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    Terminfo terminal;
    const int fd = ::open("/dev/null", O_WRONLY);
    if (!terminal.Load(name, fd)) {
        std::fprintf(stderr, "bench: no terminfo entry for %s\n", name);
        std::abort();
    }
    ::close(fd);
    const std::string path = ScratchDirectory() + "/pages.def";
    WriteFile(path, ReadFile(TypicalFile()));
    RecordingPlatform p(terminal, LocaleCharset());
    p.Later();
    script(p);
    p.Later();
    RunValdrix(p, " " + path);
    // The script ends with the program waiting after its last key: the
    // last update is that key's.
    return p.updates.empty() ? 0.0 : static_cast<double>(p.updates.back());
}

// What a page change costs on each terminal type: PageDown from the
// function-key page, fresh and after a field edit (which leaves the
// console's colour changed: only the unseen foreground of blanks
// differs), and PageUp back from the Alt page.
const char* const kPageTypes[] = {"xterm-256color", "xterm", "screen", "tmux-256color", "linux", "rxvt-unicode"};

void BM_PageBytesByTerminalType(benchmark::State& state) {
    const char* name = kPageTypes[state.range(0)];
    double fresh = 0, after_edit = 0, page_up = 0;
    for (auto _ : state) {
        fresh = BytesOfLastUpdate(name, [](ScriptedPlatform& p) { p.Key({0, 81}); });
        after_edit = BytesOfLastUpdate(name, [](ScriptedPlatform& p) {
            p.Key({0, 61}).Later().Text("x").Char(13).Later().Key({0, 81});
        });
        page_up = BytesOfLastUpdate(name, [](ScriptedPlatform& p) { p.Key({0, 81}).Later().Key({0, 73}); });
    }
    state.SetLabel(name);
    state.counters["page_down_bytes"] = fresh;
    state.counters["page_down_after_edit_bytes"] = after_edit;
    state.counters["page_up_bytes"] = page_up;
}
BENCHMARK(BM_PageBytesByTerminalType)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond);

// The program running on a pseudo-terminal in a thread of its own; the
// benchmark types at the far end and reads what arrives there.
class ProgramOnTerminal {
public:
    ProgramOnTerminal() {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        winsize size{};
        size.ws_row = kScreenRows;
        size.ws_col = kScreenColumns;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) std::abort();
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        std::string why;
        platform_ = OpenTerminalOn(slave_, "xterm-256color", why, &terminal_writes_);
        if (!platform_) {
            std::fprintf(stderr, "bench: %s\n", why.c_str());
            std::abort();
        }
        writes_ = terminal_writes_;
        // A copy of the typical file of its own: the session saves at its end.
        const std::string path = ScratchDirectory() + "/session.def";
        WriteFile(path, ReadFile(TypicalFile()));
        program_ = std::thread([this, path] {
            RunValdrix(*platform_, " " + path);
            done_ = true;
        });
    }
    ~ProgramOnTerminal() {
        // The program ends as the user ends it: ESC, and Enter for the
        // title; what it sends on the way out is read until it is done.
        Type("\x1b");
        Settle();
        Type("\r");
        while (!done_) Read(std::chrono::milliseconds(10));
        program_.join();
        platform_.reset();
        ::close(master_);
        ::close(slave_);
    }
    ProgramOnTerminal(const ProgramOnTerminal&) = delete;
    ProgramOnTerminal& operator=(const ProgramOnTerminal&) = delete;

    void Type(const std::string& bytes) const {
        if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    }

    // Waits for the next update (at least one write), takes everything it
    // sent and returns the bytes; `writes` counts its write calls.
    long long Settle(long* writes = nullptr) {
        const long before = writes_;
        long long bytes = 0;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (terminal_writes_ == before && std::chrono::steady_clock::now() < give_up) {
            bytes += Read(std::chrono::milliseconds(5));
        }
        // The update is written whole; anything that follows in a moment
        // belongs to it too.
        for (long long more; (more = Read(std::chrono::milliseconds(30))) > 0;) bytes += more;
        writes_ = terminal_writes_;
        if (writes) *writes = writes_ - before;
        return bytes;
    }

    const Platform& Machine() const { return *platform_; }

private:
    long long Read(std::chrono::milliseconds wait) const {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return 0;
        char buffer[1 << 14];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        return n > 0 ? n : 0;
    }

    int master_ = -1;
    int slave_ = -1;
    std::atomic<long> terminal_writes_{0};  // the program's writes to the terminal
    std::unique_ptr<Platform> platform_;
    std::thread program_;
    std::atomic<bool> done_{false};
    long writes_ = 0;
};

void BM_TerminalSession(benchmark::State& state) {
    constexpr int kLetters = 20;
    double first_page = 0, first_writes = 0, typed = 0, typed_writes = 0, page_down = 0, page_down_writes = 0, changed = 0;
    for (auto _ : state) {
        ProgramOnTerminal program;
        long writes = 0;
        first_page += static_cast<double>(program.Settle(&writes));
        first_writes += static_cast<double>(writes);
        const Page0 before = CopyPage0(program.Machine());
        program.Type("\x1b[6~");  // PageDown
        page_down += static_cast<double>(program.Settle(&writes));
        page_down_writes += static_cast<double>(writes);
        changed += ChangedCells(before, program.Machine());
        program.Type("\x1bOR");  // F3: the definition of slot 13
        program.Settle();
        for (int i = 0; i < kLetters; ++i) {
            program.Type(std::string(1, static_cast<char>('a' + i)));
            typed += static_cast<double>(program.Settle(&writes));
            typed_writes += static_cast<double>(writes);
        }
        program.Type("\r");
        program.Settle();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_page_bytes"] = first_page / n;
    state.counters["first_page_writes"] = first_writes / n;
    state.counters["bytes_per_typed_char"] = typed / (n * kLetters);
    state.counters["writes_per_typed_char"] = typed_writes / (n * kLetters);
    state.counters["page_down_bytes"] = page_down / n;
    state.counters["page_down_writes"] = page_down_writes / n;
    state.counters["page_down_changed_cells"] = changed / n;
    state.counters["bytes_per_changed_cell"] = page_down / std::max(changed, 1.0);
}
BENCHMARK(BM_TerminalSession)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx::bench
