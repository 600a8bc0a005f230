// Runs a piece of a test in a child process, so that limits and a changed
// identity (the file-size limit, an unprivileged user) stay out of the test
// program itself. The child hands back what it wrote and its return value.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace vx::test {

// The unprivileged user a child of the superuser becomes.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Makes the calling process nobody, in `groups` besides nobody's group, for
// good; false if it cannot.
inline bool BecomeNobody(const std::vector<gid_t>& groups = {}) {
    return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(kNoGroup) == 0 && ::setuid(kNobody) == 0;
}

struct ChildResult {
    bool exited = false;   // ended by _exit, not by a signal
    int status = -1;       // the body's return value when it exited
    std::string output;    // what the body returned as text
};

// `body` returns std::pair<int, std::string>: a status and the text to
// hand back. Nothing of the child's state reaches the parent.
template <typename Body>
ChildResult RunInChild(Body&& body) {
    ChildResult result;
    int fds[2];
    if (::pipe(fds) != 0) return result;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        int status = 125;
        std::string text;
        try {
            auto [s, t] = body();
            status = s;
            text = std::move(t);
        } catch (...) {
            text = "the child's body threw";
        }
        const char* p = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
        ::_exit(status);
    }
    ::close(fds[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    result.exited = WIFEXITED(wstatus);
    if (result.exited) result.status = WEXITSTATUS(wstatus);
    return result;
}

}  // namespace vx::test
