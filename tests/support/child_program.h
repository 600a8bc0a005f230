// Test support: a program run in a child process, the built program itself
// or one of the tools the tests drive it with (tmux, stty). The one place
// tests fork and exec a program: where it runs, its environment, its
// terminal or its lack of one, its standard streams, and what it wrote.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vx::test {

struct ChildProgram {
    // The file run: a path, or a name looked up in PATH.
    std::string program;
    // argv[0]; the program's own name when empty.
    std::string name;
    std::vector<std::string> arguments;
    // The working directory; the test's own when empty.
    std::string directory;
    std::vector<std::pair<std::string, std::string>> set_environment;
    std::vector<std::string> unset_environment;
    // A session of its own, so that it has no controlling terminal...
    bool own_session = false;
    // ... unless this terminal (a pseudo-terminal's slave) becomes it, and
    // its standard input, output and error too.
    int terminal = -1;
    // Without a terminal: standard input is /dev/null; standard output
    // goes to this file when set, else to the outcome; standard error to
    // the outcome, or to /dev/null without `capture_error`.
    std::string output_file;
    bool capture_error = true;
    // Descriptors the child closes first (the master side of its terminal).
    std::vector<int> close_in_child;
    // Done in the child last of all before the program starts (becoming
    // another user, say); false ends the child with status 126.
    std::function<bool()> in_child;
};

struct ChildOutcome {
    int wait_status = -1;  // as waitpid gives it; -1 when nothing ran
    std::string out, err;
    bool exited() const { return wait_status >= 0 && WIFEXITED(wait_status); }
    // The exit status, or -1 when the program did not exit by itself.
    int status() const { return exited() ? WEXITSTATUS(wait_status) : -1; }
};

namespace child_program_detail {

// In the child: sets up what `p` asks for and runs the program; never
// returns. `out` and `err` are the write ends of the capturing pipes (-1:
// none); `in`, the read end of a pipe that feeds standard input (-1:
// /dev/null).
[[noreturn]] inline void Exec(const ChildProgram& p, int out, int err, int in = -1) {
    for (int fd : p.close_in_child) ::close(fd);
    if (p.own_session) ::setsid();
    if (p.terminal >= 0) {
        ::ioctl(p.terminal, TIOCSCTTY, 0);
        for (int fd = 0; fd <= 2; ++fd) ::dup2(p.terminal, fd);
        if (p.terminal > 2) ::close(p.terminal);
    } else {
        const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ::dup2(in >= 0 ? in : null_fd, 0);
        const int out_fd = !p.output_file.empty() ? ::open(p.output_file.c_str(), O_WRONLY | O_CLOEXEC) : out;
        ::dup2(out_fd >= 0 ? out_fd : null_fd, 1);
        ::dup2(err >= 0 ? err : null_fd, 2);
    }
    if (!p.directory.empty() && ::chdir(p.directory.c_str()) != 0) ::_exit(126);
    for (const auto& [variable, value] : p.set_environment) ::setenv(variable.c_str(), value.c_str(), 1);
    for (const std::string& variable : p.unset_environment) ::unsetenv(variable.c_str());
    if (p.in_child && !p.in_child()) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(p.name.empty() ? p.program.c_str() : p.name.c_str())};
    for (const std::string& a : p.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (p.program.find('/') == std::string::npos) {
        ::execvp(p.program.c_str(), argv.data());
    } else {
        ::execv(p.program.c_str(), argv.data());
    }
    ::_exit(127);
}

// Reads both pipes to their ends, whichever writes first.
inline void ReadBoth(int out, int err, std::string& out_text, std::string& err_text) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* texts[2] = {&out_text, &err_text};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            } else {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
}

}  // namespace child_program_detail

// Starts the program and returns at once: its process id, or -1. Its
// standard output and error (without a terminal) go to /dev/null, or to
// the output file.
inline pid_t StartChild(const ChildProgram& p) {
    const pid_t pid = ::fork();
    if (pid == 0) child_program_detail::Exec(p, -1, -1);
    return pid;
}

// A program that runs beside the test and is talked to: what the test
// writes to `to_child` is its standard input, what it writes to its
// standard output the test reads from `from_child`. Its process id, or -1.
inline pid_t StartChildWithPipes(const ChildProgram& p, int& to_child, int& from_child) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return -1;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) child_program_detail::Exec(p, out[1], -1, in[0]);
    ::close(in[0]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        return -1;
    }
    to_child = in[1];
    from_child = out[0];
    return pid;
}

// Runs the program to its end: what it wrote and how it ended.
inline ChildOutcome RunChild(const ChildProgram& p) {
    ChildOutcome outcome;
    // Close-on-exec: a process the program leaves behind (a tmux server)
    // keeps nothing of the pipes, or reading them would never end.
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return outcome;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return outcome;
    }
    const pid_t pid = ::fork();
    if (pid == 0) child_program_detail::Exec(p, out[1], p.capture_error ? err[1] : -1);
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return outcome;
    }
    child_program_detail::ReadBoth(out[0], err[0], outcome.out, outcome.err);
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0) {
        if (errno != EINTR) return outcome;
    }
    outcome.wait_status = wait_status;
    return outcome;
}

// `script` as sh -c runs it in `dir`, in a session of its own (no
// controlling terminal); the test adds the environment it runs in.
inline ChildProgram ShellScript(const std::string& dir, const std::string& script) {
    ChildProgram p;
    p.program = "sh";
    p.arguments = {"-c", script};
    p.directory = dir;
    p.own_session = true;
    return p;
}

// What a shell script's run left: its exit status as the shell's caller
// sees it (-1 when it did not exit by itself), and what it wrote.
struct ShellOutcome {
    int status = -1;
    std::string out, err;
};

inline ShellOutcome RunShellScript(const ChildProgram& p) {
    ChildOutcome run = RunChild(p);
    return {run.status(), std::move(run.out), std::move(run.err)};
}

}  // namespace vx::test
