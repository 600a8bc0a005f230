// The chaos soak: the built program in a real terminal (a tmux pane), run
// after run, under thousands of seeded random keys mixed with resizes
// below 80 x 24 and back, stops and continues by process id (SIGTSTP,
// SIGCONT) and SIGWINCH.
//
// Random keys end a run within a few dozen presses (ESC then Enter saves,
// Ctrl-C in a field breaks). Each time a run ends, the soak checks how: the
// exit status 0, the terminal's modes as they were before the run, the file
// either rewritten well formed (41 lines ended by CR LF) by a save, or byte
// for byte as it was after a break (the file starts in a form no save
// writes, so a save always shows), the last screen not saying otherwise,
// and no temporary file or kept copy of the table left behind. While a run
// is stopped the terminal's modes must be back too. Then it starts the next
// run. When the keys are spent it finishes the last run: back to 80 x 25,
// one of the program's screens whole (a page, the help screen, a field
// being typed, the title question), an answer to the next key, then a save
// with a known title, checked in the file.
//
//   VALDRIX_SOAK_KEYS   keys to send (default 3000)
//   VALDRIX_SOAK_SEED   seed of the random choices (default 1)
//   VALDRIX_SOAK_LOG    a file to write every event to, by run and key
//
// The figures go to standard output and to the test's properties.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <deque>
#include <random>

#include "e2e/tmux_session.h"

namespace vx::soak {
namespace {

using e2e::kBottomRow;
using e2e::kDeadline;
using e2e::kTitleRow;
using e2e::ProcessState;
using e2e::RunProgram;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

const std::string kHitAnyKey = "Hit any key to return to system";

long EnvNumber(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtol(value, nullptr, 10) : fallback;
}

// The file each run starts from: lines ended by a CR alone and a line after
// line 41, so that any save changes its bytes; no line feed anywhere, so
// that a saved line never holds a CR or a line feed either.
std::string StartFile() {
    std::string bytes = "Soak Menu\r";
    for (int k = 1; k <= 20; ++k) bytes += "Def " + std::to_string(k) + "\rCMD " + std::to_string(k) + "\r";
    return bytes + "after the last line\r";
}

// 41 lines, each ended by CR LF, and no other CR, line feed, zero byte or
// Ctrl-Z.
bool WellFormed(const std::string& bytes, std::string* first_line = nullptr) {
    int lines = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) return false;
        const std::string line = bytes.substr(at, end - at);
        if (line.find_first_of(std::string("\r\n\0\x1a", 4)) != std::string::npos) return false;
        if (lines == 0 && first_line != nullptr) *first_line = line;
        ++lines;
        at = end + 2;
    }
    return lines == 41;
}

// One key as tmux sends it: a key name, or text typed as it stands, or
// bytes in hexadecimal; and how often it is chosen.
struct SoakKey {
    enum Kind { Name, Text, Hex } kind;
    const char* keys;
    int weight;
};

// Weighted so that a run lasts a few dozen keys: ESC leads to the title
// question, where Enter saves, and Ctrl-C breaks a field.
const std::vector<SoakKey> kKeys = {
    {SoakKey::Name, "F1", 3}, {SoakKey::Name, "F2", 3}, {SoakKey::Name, "F3", 2}, {SoakKey::Name, "F4", 2},
    {SoakKey::Name, "F5", 2}, {SoakKey::Name, "F6", 2}, {SoakKey::Name, "F7", 2}, {SoakKey::Name, "F8", 2},
    {SoakKey::Name, "F9", 2}, {SoakKey::Name, "F10", 2}, {SoakKey::Name, "F11", 1}, {SoakKey::Name, "F12", 1},
    {SoakKey::Name, "S-F1", 3}, {SoakKey::Name, "M-F1", 1}, {SoakKey::Name, "C-F3", 1}, {SoakKey::Name, "S-F5", 1},
    {SoakKey::Name, "Tab", 5}, {SoakKey::Name, "BTab", 1}, {SoakKey::Name, "NPage", 4}, {SoakKey::Name, "PPage", 4},
    {SoakKey::Name, "Escape", 10}, {SoakKey::Name, "Enter", 12}, {SoakKey::Name, "C-c", 2},
    {SoakKey::Name, "BSpace", 3}, {SoakKey::Name, "Left", 2}, {SoakKey::Name, "Right", 2}, {SoakKey::Name, "Up", 1},
    {SoakKey::Name, "Down", 1}, {SoakKey::Name, "Home", 1}, {SoakKey::Name, "End", 1}, {SoakKey::Name, "IC", 1},
    {SoakKey::Name, "DC", 1}, {SoakKey::Name, "C-Left", 1}, {SoakKey::Name, "C-Right", 1},
    {SoakKey::Name, "C-End", 1}, {SoakKey::Name, "C-z", 1}, {SoakKey::Name, "C-t", 1}, {SoakKey::Name, "C-u", 1},
    {SoakKey::Name, "C-e", 1}, {SoakKey::Name, "C-r", 1}, {SoakKey::Name, "C-b", 1}, {SoakKey::Name, "C-j", 1},
    {SoakKey::Name, "C-g", 1}, {SoakKey::Name, "C-Space", 1}, {SoakKey::Name, "M-a", 1}, {SoakKey::Name, "M-7", 1},
    {SoakKey::Name, "Space", 4}, {SoakKey::Text, "a", 4}, {SoakKey::Text, "Z", 3}, {SoakKey::Text, "7", 2},
    {SoakKey::Text, "menu", 3}, {SoakKey::Text, ",", 2}, {SoakKey::Text, "\"", 2}, {SoakKey::Text, "é", 1},
    {SoakKey::Text, "═", 1}, {SoakKey::Text, "€", 1}, {SoakKey::Hex, "1b5b", 1}, {SoakKey::Hex, "1b4f", 1},
    {SoakKey::Hex, "1b5b313b", 1}, {SoakKey::Hex, "00", 1}, {SoakKey::Hex, "ff", 1}, {SoakKey::Hex, "9b", 1},
};

struct Figures {
    long keys = 0;
    long resizes = 0;  // each change of size, down or back
    long stops = 0;    // SIGTSTP and SIGCONT pairs
    long winches = 0;  // SIGWINCH without a change of size
    long runs = 0;
    long saved = 0;
    long unsaved = 0;
};

// The program started again and again in one tmux pane, each run by a
// fresh shell (on a fresh pseudo-terminal, so no stray key of the last run
// reaches the next) that records the terminal's modes before and after the
// run and its exit status in files.
class SoakPane {
public:
    explicit SoakPane(const ScratchDir& dir) : dir_(dir.path()) {
        std::filesystem::create_directory(dir / "home");
        static int count = 0;
        socket_ = "valdrix-soak-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
        conf_ = dir / "tmux.conf";
        std::ofstream(conf_) << "set -g default-terminal tmux-256color\n"
                                "set -g default-shell /bin/bash\n"
                                "set -g status off\n"
                                "set -g remain-on-exit on\n"
                                // Should the test die without a word, the server
                                // goes with it.
                                "run-shell -b 'while kill -0 " << ::getpid() << " 2>/dev/null; do sleep 1; done; "
                                "tmux -L " << socket_ << " kill-server'\n"
                                "set -g history-limit 100\n"
                                "set -sg escape-time 0\n";
        // A key sent just as a run ends reaches the shell: it neither stops
        // nor ends it, and the program starts with the signals' own actions,
        // as from an interactive shell. With job control, as there: the program runs as
        // a job of its own (a stop from outside takes effect only there),
        // a stop gives the terminal back to the shell, and a file "cont"
        // brings the job back to the foreground, as `fg` does. No loop runs
        // around the job: the shell leaves a loop when a job in it stops.
        script_ = "set -m; cd '" + dir_ +
                  "' && unset NO_COLOR ESCDELAY TMUX LC_ALL LC_CTYPE && export TERM=tmux-256color LANG=C.UTF-8 "
                  "HOME='" + dir_ + "/home' && ulimit -c 0; trap '' INT QUIT TSTP; "
                  "waitcont() { while [ ! -e cont ]; do sleep 0.01; done; rm -f cont; }; "
                  "resume() { waitcont; fg > /dev/null; st=$?; "
                  "if [ $st -gt 128 ] && [ -n \"$(jobs -p)\" ]; then resume; fi; }; "
                  "stty -g > stty.before; env --default-signal=INT,QUIT,TSTP,TTIN,TTOU '" +
                  std::string(VALDRIX_BINARY) +
                  "' menu.def; st=$?; "
                  "if [ $st -gt 128 ] && [ -n \"$(jobs -p)\" ]; then resume; fi; "
                  "stty -g > stty.after; [ -s stty.after ] || stty -g > stty.after; "
                  "echo $st > status.new; mv status.new status; exec sleep 3600";
    }
    ~SoakPane() {
        const std::string socket_path = Format("#{socket_path}");
        Tmux({"kill-server"});
        if (!socket_path.empty()) std::filesystem::remove(socket_path);
    }
    SoakPane(const SoakPane&) = delete;
    SoakPane& operator=(const SoakPane&) = delete;

    std::string Tmux(std::vector<std::string> args) const {
        args.insert(args.begin(), {"tmux", "-u", "-L", socket_});
        return RunProgram(args);
    }
    std::string Format(const std::string& format) const {
        std::string value = Tmux({"display-message", "-p", "-t", "s", format});
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }
    std::string Screen() const { return Tmux({"capture-pane", "-p", "-t", "s"}); }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        std::stringstream in(Screen());
        std::string line;
        while (std::getline(in, line)) rows.push_back(line);
        rows.resize(std::max<std::size_t>(rows.size(), 25));
        return rows;
    }
    bool CursorShown() const { return Format("#{cursor_flag}") == "1"; }
    bool WaitFor(const std::function<bool()>& ready) const {
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < until) {
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ready();
    }
    bool WaitForStill() const {
        return WaitFor([&] {
            const std::string before = Screen();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            return Screen() == before;
        });
    }

    void Send(const SoakKey& key) const {
        std::vector<std::string> args{"send-keys", "-t", "s"};
        if (key.kind == SoakKey::Text) args.push_back("-l");
        if (key.kind == SoakKey::Hex) {
            args.push_back("-H");
            for (std::size_t i = 0; key.keys[i] != '\0' && key.keys[i + 1] != '\0'; i += 2) {
                args.push_back(std::string(key.keys + i, 2));
            }
        } else {
            args.push_back(key.keys);
        }
        Tmux(args);
    }
    void Resize(int columns, int rows) const {
        Tmux({"resize-window", "-t", "s", "-x", std::to_string(columns), "-y", std::to_string(rows)});
    }

    // Starts the next run on `file` and waits until the program has put the
    // terminal in its modes (and, at full size, shows its page); returns its
    // process id, or 0 when it did not start.
    pid_t StartRun(const std::string& file, bool full_size) {
        std::filesystem::remove(dir_ + "/status");
        std::filesystem::remove(dir_ + "/cont");
        WriteBytes(dir_ + "/menu.def", file);
        if (!started_) {
            Tmux({"-f", conf_, "new-session", "-d", "-s", "s", "-x", "80", "-y", "25", script_});
            started_ = true;
        } else {
            Tmux({"respawn-pane", "-k", "-t", "s", script_});
        }
        tty_ = Format("#{pane_tty}");
        shell_ = Format("#{pane_pid}");
        pid_t pid = 0;
        const bool started = WaitFor([&] {
            return (pid = ProgramPid()) != 0 && ProgramModes() && (!full_size || Rows()[22] == kBottomRow);
        });
        return started ? pid : 0;
    }
    bool Ended() const { return test::Exists(dir_ + "/status"); }
    std::string Status() const {
        std::string s = ReadBytes(dir_ + "/status");
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    std::string File(const std::string& name) const { return ReadBytes(dir_ + "/" + name); }
    std::string TtyModes() const { return RunProgram({"stty", "-F", tty_, "-g"}); }
    // The terminal is in the program's modes, every key taken as it comes,
    // Ctrl-C and Ctrl-Z among them.
    bool ProgramModes() const { return RunProgram({"stty", "-F", tty_, "-a"}).find("-isig") != std::string::npos; }
    // The files the run left beside the definition file and in $HOME.
    std::vector<std::string> LeftFiles() const {
        std::vector<std::string> names;
        for (const char* sub : {"", "/home"}) {
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(dir_ + sub, ignored)) {
                const std::string name = entry.path().filename();
                if (name.rfind("menu.def", 0) == 0 && name != "menu.def") names.push_back(name);
                if (name.rfind(".valdrix", 0) == 0) names.push_back(name);
            }
        }
        return names;
    }

    // The running program, a child of the pane's shell; 0 when none runs.
    pid_t ProgramPid() const { return e2e::ProgramChildOf(shell_); }

private:
    std::string dir_;
    std::string socket_;
    std::string conf_;
    std::string script_;
    bool started_ = false;
    std::string tty_;
    std::string shell_;
};

// Which of the program's screens the terminal shows whole.
enum class Shown { None, Page, Help, Field, TitleQuestion };

bool Running(pid_t pid) {
    const char state = ProcessState(pid);
    return state != '?' && state != 'Z' && state != 'X';
}

Shown WhatIsShown(const SoakPane& pane) {
    const std::vector<std::string> rows = pane.Rows();
    const bool cursor = pane.CursorShown();
    if (rows[2].find(" Enter A Menu Title: ") != std::string::npos && rows[0].rfind("╔", 0) == 0 && cursor) {
        return Shown::TitleQuestion;
    }
    if (rows[0].find("[ Valdrix v1.0 Help Screen ]") != std::string::npos &&
        rows[14].find("[ Press Any Key To Continue ]") != std::string::npos) {
        return Shown::Help;
    }
    const bool frame = rows[0] == kTitleRow && rows[22] == kBottomRow;
    // A field entry may have scrolled the page up with "Redo from start".
    if (cursor && (frame || pane.Screen().find("Redo from start") != std::string::npos)) return Shown::Field;
    // What a field entry typed beyond a field, and a "Redo from start",
    // stay on the page until it is next drawn anew: the frame is the test.
    if (frame && !cursor) return Shown::Page;
    return Shown::None;
}

class Soak : public testing::Test {
protected:
    void SetUp() override {
        if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    }

    std::string Recent() const {
        std::string text = "seed " + std::to_string(seed_) + ", run " + std::to_string(figures_.runs) + ", key " +
                           std::to_string(figures_.keys) + ", last events:";
        for (const std::string& e : events_) text += " " + e;
        return text;
    }
    void Note(const std::string& event) {
        events_.push_back(event);
        if (events_.size() > 40) events_.pop_front();
        if (log_.is_open()) log_ << figures_.runs << " " << figures_.keys << " " << event << std::endl;
    }

    // The checks at the end of every run.
    void CheckRunEnded(const SoakPane& pane) {
        ASSERT_TRUE(pane.WaitFor([&] { return pane.Ended(); })) << Recent() << "\n" << pane.Screen();
        EXPECT_EQ(pane.Status(), "0") << Recent() << "\n" << pane.Screen();
        EXPECT_EQ(pane.File("stty.after"), pane.File("stty.before")) << Recent();
        // How it ended: any save changes the file (it starts in a form no
        // save writes), so an unchanged file means a break. Where the last
        // screen still shows which, it must agree.
        const std::string file = pane.File("menu.def");
        const bool saved = file != start_file_;
        const std::string screen = pane.Screen();
        if (saved) {
            ++figures_.saved;
            EXPECT_TRUE(WellFormed(file)) << Recent() << "\n" << file;
            EXPECT_EQ(screen.find(kHitAnyKey), std::string::npos) << Recent() << "\n" << screen;
        } else {
            ++figures_.unsaved;
            EXPECT_EQ(screen.find("Writing Data To MENU.DEF"), std::string::npos) << Recent() << "\n" << screen;
        }
        EXPECT_EQ(pane.LeftFiles(), std::vector<std::string>{}) << Recent();
    }

    std::mt19937 random_;
    long seed_ = 1;
    std::string start_file_ = StartFile();
    Figures figures_;
    std::deque<std::string> events_;
    std::ofstream log_;  // every event, when VALDRIX_SOAK_LOG names a file
};

TEST_F(Soak, RandomKeysResizesStopsAndRunsAfterRuns) {
    const long total_keys = EnvNumber("VALDRIX_SOAK_KEYS", 3000);
    seed_ = EnvNumber("VALDRIX_SOAK_SEED", 1);
    random_.seed(static_cast<std::mt19937::result_type>(seed_));
    if (const char* log = std::getenv("VALDRIX_SOAK_LOG")) log_.open(log);
    ScratchDir dir;
    SoakPane pane(dir);

    std::vector<int> weights;
    for (const SoakKey& key : kKeys) weights.push_back(key.weight);
    std::discrete_distribution<std::size_t> pick_key(weights.begin(), weights.end());
    auto chance = [&](int per_thousand) { return static_cast<int>(random_() % 1000) < per_thousand; };

    bool small = false;          // the terminal is below 80 x 24 now
    pid_t pid = pane.StartRun(start_file_, true);
    ASSERT_GT(pid, 0) << pane.Screen();
    ++figures_.runs;

    while (figures_.keys < total_keys) {
        if (chance(25)) {
            // Down below 80 x 24, or back to at least 80 x 25.
            int columns = 80, rows = 25;
            if (!small) {
                columns = 40 + static_cast<int>(random_() % 41);
                rows = columns == 80 ? 10 + static_cast<int>(random_() % 14) : 10 + static_cast<int>(random_() % 16);
            } else if (chance(500)) {
                columns += static_cast<int>(random_() % 21);
                rows += static_cast<int>(random_() % 6);
            }
            pane.Resize(columns, rows);
            small = columns < 80 || rows < 24;
            ++figures_.resizes;
            Note("resize " + std::to_string(columns) + "x" + std::to_string(rows));
        } else if (chance(15)) {
            ::kill(pid, SIGWINCH);
            ++figures_.winches;
            Note("SIGWINCH");
        } else if (chance(15)) {
            // Stopped from outside: the terminal's modes are back until the
            // shell brings the job back; then a SIGCONT of its own by
            // process id, as if something else had stopped it.
            ::kill(pid, SIGTSTP);
            Note("SIGTSTP");
            const bool stopped =
                pane.WaitFor([&] { return ProcessState(pid) == 'T' || pane.Ended() || pane.ProgramPid() != pid; });
            ASSERT_TRUE(stopped) << Recent() << "\n" << pane.Screen();
            if (ProcessState(pid) == 'T') {
                EXPECT_EQ(pane.TtyModes(), pane.File("stty.before")) << Recent();
                WriteBytes(dir / "cont", "");
                ASSERT_TRUE(pane.WaitFor([&] { return ProcessState(pid) != 'T'; })) << Recent();
            }
            ::kill(pid, SIGCONT);
            // Keys only once the program has its modes again: typed into the
            // terminal's own modes, Ctrl-Z would stop it with no one to know.
            pane.WaitFor([&] { return pane.ProgramModes() || pane.Ended() || !Running(pid); });
            ++figures_.stops;
            Note("SIGCONT");
        } else {
            // Nothing but a stop from outside may stop it: with the
            // program's modes, Ctrl-Z is a key like any other.
            ASSERT_NE(ProcessState(pid), 'T') << "stopped by itself; " << Recent();
            const int count = 1 + static_cast<int>(random_() % 4);
            for (int i = 0; i < count; ++i) {
                const SoakKey& key = kKeys[pick_key(random_)];
                pane.Send(key);
                ++figures_.keys;
                Note(key.keys);
            }
        }
        if (!Running(pid) || pane.Ended()) {
            CheckRunEnded(pane);
            if (HasFatalFailure()) return;
            Note("| new run");
            pid = pane.StartRun(start_file_, !small);
            ASSERT_GT(pid, 0) << Recent() << "\n" << pane.Screen();
            ++figures_.runs;
        }
    }

    // The last run: back to full size, then one of the program's screens,
    // whole, that answers the next key.
    if (small) {
        pane.Resize(80, 25);
        ++figures_.resizes;
        Note("resize 80x25");
    }
    // A break waits for its key, and a run may have ended meanwhile: the
    // last run is then a fresh one.
    auto break_ending = [&] { return pane.Screen().find(kHitAnyKey) != std::string::npos; };
    ASSERT_TRUE(pane.WaitFor([&] {
        return !Running(pid) || pane.Ended() || break_ending() || WhatIsShown(pane) != Shown::None;
    })) << Recent() << "\n" << pane.Screen();
    if (!Running(pid) || pane.Ended() || break_ending()) {
        if (Running(pid)) pane.Send({SoakKey::Name, "Space", 0});
        CheckRunEnded(pane);
        pid = pane.StartRun(start_file_, true);
        ASSERT_GT(pid, 0) << Recent() << "\n" << pane.Screen();
        ++figures_.runs;
    }
    ASSERT_TRUE(Running(pid)) << Recent();
    ASSERT_TRUE(pane.WaitForStill()) << Recent();
    const Shown shown = WhatIsShown(pane);
    ASSERT_NE(shown, Shown::None) << Recent() << "\n" << pane.Screen();
    std::string before = pane.Screen();
    switch (shown) {
    case Shown::Page:
        pane.Send({SoakKey::Name, "Tab", 0});
        break;
    case Shown::Help:
        pane.Send({SoakKey::Name, "Space", 0});
        break;
    case Shown::Field:
    case Shown::TitleQuestion:
        // On an empty line, so that a full one cannot refuse it.
        pane.Send({SoakKey::Name, "C-u", 0});
        ASSERT_TRUE(pane.WaitForStill()) << Recent();
        before = pane.Screen();
        pane.Send({SoakKey::Text, "Q", 0});
        break;
    case Shown::None:
        break;
    }
    ASSERT_TRUE(pane.WaitFor([&] { return pane.Screen() != before; })) << Recent() << "\n" << pane.Screen();
    ASSERT_TRUE(pane.WaitForStill()) << Recent();
    if (shown == Shown::Help) {
        ASSERT_TRUE(pane.WaitFor([&] { return WhatIsShown(pane) == Shown::Page; })) << pane.Screen();
    }

    // Out of a field (an empty answer keeps the field as loaded), then ESC,
    // a title and Enter.
    if (shown == Shown::Field) pane.Send({SoakKey::Name, "C-u", 0}), pane.Send({SoakKey::Name, "Enter", 0});
    if (shown != Shown::TitleQuestion) {
        ASSERT_TRUE(pane.WaitFor([&] { return WhatIsShown(pane) == Shown::Page; })) << pane.Screen();
        pane.Send({SoakKey::Name, "Escape", 0});
        ASSERT_TRUE(pane.WaitFor([&] { return WhatIsShown(pane) == Shown::TitleQuestion; })) << pane.Screen();
    }
    pane.Send({SoakKey::Name, "C-u", 0});
    pane.Send({SoakKey::Text, "Soak Done", 0});
    pane.Send({SoakKey::Name, "Enter", 0});
    CheckRunEnded(pane);
    std::string title;
    EXPECT_TRUE(WellFormed(pane.File("menu.def"), &title)) << pane.File("menu.def");
    EXPECT_EQ(title, "Soak Done");

    std::printf("soak: seed %ld: %ld keys, %ld resizes, %ld stops and continues, %ld SIGWINCH, %ld runs "
                "(%ld saved, %ld not saved)\n",
                seed_, figures_.keys, figures_.resizes, figures_.stops, figures_.winches, figures_.runs,
                figures_.saved, figures_.unsaved);
    RecordProperty("keys", static_cast<int>(figures_.keys));
    RecordProperty("resizes", static_cast<int>(figures_.resizes));
    RecordProperty("stops", static_cast<int>(figures_.stops));
    RecordProperty("runs", static_cast<int>(figures_.runs));
}

}  // namespace
}  // namespace vx::soak
