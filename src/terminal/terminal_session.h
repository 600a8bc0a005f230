// The terminal's own side of a run: the modes it had when the program
// started and the program's modes, its size, and the write that sends each
// update whole.
#pragma once

#include <termios.h>

#include <atomic>
#include <string>

namespace vx {

class Terminfo;

struct TerminalSession {
    int in_fd = -1;
    int out_fd = -1;
    termios original{};
    bool have_original = false;
    bool break_off = false;  // Ctrl-C, Ctrl-\ and Ctrl-Z arrive as characters
    // Counts the writes SendToTerminal makes, where set: for benchmarks,
    // which read it from another thread.
    std::atomic<long>* write_count = nullptr;
};

// Records the modes the terminal has now as the ones to put back.
void SaveModes(TerminalSession& session);
// The modes the terminal had, with every byte taken as it comes: no echo,
// no line editing, Enter as CR, Ctrl-S, Ctrl-Q and Ctrl-V as characters
// (and, once the break setting is saved, Ctrl-C, Ctrl-\ and Ctrl-Z too);
// output sent as it is, a line feed only a line feed.
termios ProgramModes(const TerminalSession& session);
void EnterProgramModes(const TerminalSession& session);
// The modes the terminal had, once what was sent has reached it.
void RestoreModes(const TerminalSession& session);

// Sends `bytes` in one write (more only where the terminal takes them in
// parts, or a signal comes between) and empties it. A terminal that is
// gone takes nothing, and nothing more is to be done about it.
void SendToTerminal(const TerminalSession& session, std::string& bytes);

struct TerminalSize {
    int rows;
    int columns;
};
// The size the terminal claims: the window's, unless LINES or COLUMNS
// say otherwise (as in every terminfo program), else the entry's own.
TerminalSize MeasureTerminal(int fd, const Terminfo& terminal);

}  // namespace vx
