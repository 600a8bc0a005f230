// What an e2e session starts ends with it: the tmux server, the pane's
// shell, the program and anything the server runs for itself. The test
// process takes in the orphans of its descendants (the server leaves its
// parent as it starts), so that whatever is left is one of its own.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <set>

#include "e2e/e2e_session.h"

namespace vx::e2e {
namespace {

using test::DefinitionFileOf;
using test::ScratchDir;
using test::WriteBytes;

// The processes below this one that still run, by id, with their command
// lines; those that ended are reaped first.
std::map<pid_t, std::string> RunningDescendants() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::map<pid_t, pid_t> parent;
    std::map<pid_t, std::string> command;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::stringstream rest(line.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (state == "Z") continue;
        const auto pid = static_cast<pid_t>(std::stol(name));
        parent[pid] = ppid;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        for (char& c : text) c = c == '\0' ? ' ' : c;
        command[pid] = text;
    }
    std::map<pid_t, std::string> below;
    const pid_t self = ::getpid();
    for (const auto& [pid, ppid] : parent) {
        std::set<pid_t> seen;
        for (pid_t up = ppid; up > 1 && seen.insert(up).second; up = parent.count(up) ? parent[up] : 0) {
            if (up == self) {
                below[pid] = command[pid];
                break;
            }
        }
    }
    return below;
}

std::string Listed(const std::map<pid_t, std::string>& processes) {
    std::string list;
    for (const auto& [pid, command] : processes) list += std::to_string(pid) + " " + command + "\n";
    return list;
}

// Orphans come back to this process while it lives.
class TakingInOrphans {
public:
    TakingInOrphans() { taken_ = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
    ~TakingInOrphans() {
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
    TakingInOrphans(const TakingInOrphans&) = delete;
    TakingInOrphans& operator=(const TakingInOrphans&) = delete;
    bool taken() const { return taken_; }

private:
    bool taken_ = false;
};

// A run that ends by itself, one still running when its session goes (it
// is hung up on and keeps its edits), and one run as a job that was
// stopped and brought back: afterwards nothing runs below the test.
TEST(ProcessesLeft, NoneAfterTheSessionsEnd) {
    VX_SKIP_WITHOUT_BACKEND();
    const TakingInOrphans orphans;
    ASSERT_TRUE(orphans.taken());
    ASSERT_EQ(Listed(RunningDescendants()), "");
    ScratchDir dir;
    WriteBytes(dir / "menu.def", DefinitionFileOf("My Menu"));
    {
        E2eSession t(dir, "menu.def");
        ASSERT_TRUE(t.WaitForRow(23, "SHIFT F1 For Help")) << t.Screen();
        t.Keys({"Escape"});
        ASSERT_TRUE(t.WaitForRow(3, "Enter A Menu Title:")) << t.Screen();
        t.Keys({"Enter"});
        ASSERT_TRUE(t.WaitForExit()) << t.Screen();
    }
    {
        E2eSession t(dir, "menu.def");
        ASSERT_TRUE(t.WaitForRow(23, "SHIFT F1 For Help")) << t.Screen();
        t.Keys({"F1"});
        t.Type("kept");
        ASSERT_GT(t.ProgramPid(), 0);
    }
    // Job control is POSIX.
    if (!OnWindowsConsole()) {
        TmuxOptions options;
        options.job_control = true;
        E2eSession t(dir, "menu.def", options);
        ASSERT_TRUE(t.WaitForRow(23, "SHIFT F1 For Help")) << t.Screen();
        const pid_t pid = t.ProgramPid();
        ASSERT_GT(pid, 0);
        ::kill(pid, SIGTSTP);
        ASSERT_TRUE(t.WaitFor([&] { return ProcessState(pid) == 'T'; }));
        WriteBytes(dir / "go", "");
        ASSERT_TRUE(t.WaitFor([&] { return ProcessState(pid) != 'T'; }));
    }
    std::map<pid_t, std::string> left;
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (!(left = RunningDescendants()).empty() && std::chrono::steady_clock::now() < until) ::usleep(20 * 1000);
    EXPECT_EQ(Listed(left), "");
}

}  // namespace
}  // namespace vx::e2e
