/*
 * Switches the terminal between its own modes and the program's, writes output and finds the size.
 * The saved modes are the base of everything: they must be recorded before the program's modes are
 * entered, and when they could not be read, entering and restoring both do nothing.
 */
#include "terminal/terminal_session.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "terminal/terminfo.h"

namespace vx {

namespace {

// A positive count from the environment; 0 when unset or not one.
int Count(const char* value) {
    if (value == nullptr || *value == '\0') return 0;
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    // "80x" and "-5" count as unset, so the caller keeps the size it already has.
    if (*end != '\0' || n <= 0) return 0;
    return static_cast<int>(std::min(n, 99999L));
}

}  // namespace

void SaveModes(TerminalSession& session) { session.have_original = ::tcgetattr(session.in_fd, &session.original) == 0; }

termios ProgramModes(const TerminalSession& session) {
    // Starting from the saved modes keeps settings not named here, such as the speed, as the user
    // had them.
    termios modes = session.original;
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR | OCRNL | ONOCR | ONLRET);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    if (session.break_off) modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    // A read returns as soon as one byte is there, with no timer between bytes.
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

void EnterProgramModes(const TerminalSession& session) {
    if (!session.have_original) return;
    // TCSADRAIN lets output already written go out under the old modes and, unlike TCSAFLUSH,
    // keeps unread type-ahead.
    const termios modes = ProgramModes(session);
    ::tcsetattr(session.in_fd, TCSADRAIN, &modes);
}

void RestoreModes(const TerminalSession& session) {
    if (session.have_original) ::tcsetattr(session.in_fd, TCSADRAIN, &session.original);
}

void SendToTerminal(const TerminalSession& session, std::string& bytes) {
    std::string_view rest = bytes;
    while (!rest.empty()) {
        if (session.write_count != nullptr) ++*session.write_count;
        const ssize_t n = ::write(session.out_fd, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // the terminal is gone
        }
        // If 600 of 1000 bytes were taken, the next write starts at byte 600.
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Emptied after a failure too, so the caller never sends the same bytes again.
    bytes.clear();
}

TerminalSize MeasureTerminal(int fd, const Terminfo& terminal) {
    TerminalSize size{0, 0};
    winsize window{};
    if (::ioctl(fd, TIOCGWINSZ, &window) == 0) {
        size.rows = window.ws_row;
        size.columns = window.ws_col;
    }
    if (const int rows = Count(std::getenv("LINES"))) size.rows = rows;
    if (const int columns = Count(std::getenv("COLUMNS"))) size.columns = columns;
    // Each dimension falls back by itself: a window of 0 rows and 120 columns takes only its rows
    // from the entry.
    if (size.rows <= 0) size.rows = std::min(terminal.rows, 99999);
    if (size.columns <= 0) size.columns = std::min(terminal.cols, 99999);
    return size;
}

}  // namespace vx
