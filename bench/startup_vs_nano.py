#!/usr/bin/env python3
"""Start-up to the complete first page: Valdrix against nano, side by side.

Each program is started on a pseudo-terminal of 80 x 25 (TERM=xterm-256color,
LANG=C.UTF-8) on the same typical menu file, and timed from just before the
fork to the last byte of its first screen (the output then stays quiet for
QUIET seconds); it is then ended with SIGTERM. The runs alternate, one of each
in turn, so that the machine's load meets both alike; the figures are the
medians of the runs. These are figures, not a test.

    python3 bench/startup_vs_nano.py [--runs 20] [--valdrix build/valdrix]
                                     [--also build-static/valdrix ...]

nano must be installed (Debian: apt-get install nano); it runs with
--ignorercfiles.
"""

import argparse
import fcntl
import os
import select
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time

QUIET = 0.25


def typical_file(path):
    """A menu as one holds it: short titles and commands, CR LF line ends."""
    lines = ["Main Menu"]
    for k in range(1, 21):
        lines.append("Message Area %d" % k)
        lines.append("DOOR.BAT %d /N" % k)
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())


def first_page_seconds(argv, cwd):
    """Seconds from the fork to the last byte of the program's first screen."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
    for name in ("LC_ALL", "LC_CTYPE", "NO_COLOR", "LINES", "COLUMNS", "TMUX"):
        env.pop(name, None)
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.close(master)
        os.chdir(cwd)
        try:
            os.execvpe(argv[0], argv, env)
        finally:
            os._exit(127)
    os.close(slave)
    last = None
    received = 0
    while True:
        ready, _, _ = select.select([master], [], [], QUIET if last else 10.0)
        if not ready:
            break
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        received += len(data)
        last = time.perf_counter()
    os.kill(pid, signal.SIGTERM)
    # Whatever the program sends on its way out is read, so that it ends.
    while True:
        ready, _, _ = select.select([master], [], [], 1.0)
        if not ready:
            break
        try:
            if not os.read(master, 65536):
                break
        except OSError:
            break
    os.waitpid(pid, 0)
    os.close(master)
    if last is None:
        raise RuntimeError("%s wrote nothing" % argv[0])
    return last - start, received


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--valdrix", default="build/valdrix")
    parser.add_argument("--also", action="append", default=[], help="another Valdrix build to time alongside")
    args = parser.parse_args()
    nano = shutil.which("nano")
    if nano is None:
        sys.exit("startup_vs_nano: nano is not installed (Debian: apt-get install nano)")
    with tempfile.TemporaryDirectory(prefix="valdrix-startup-") as work:
        typical_file(os.path.join(work, "menu.def"))
        programs = [("valdrix", [os.path.abspath(args.valdrix), "menu.def"])]
        for other in args.also:
            programs.append((other, [os.path.abspath(other), "menu.def"]))
        programs.append(("nano", [nano, "--ignorercfiles", "menu.def"]))
        times = {name: [] for name, _ in programs}
        sizes = {name: 0 for name, _ in programs}
        for _ in range(args.runs):
            for name, argv in programs:
                seconds, received = first_page_seconds(argv, work)
                times[name].append(seconds)
                sizes[name] = received
        nano_median = statistics.median(times["nano"])
        print("start-up to the complete first page, median of %d runs (80 x 25, xterm-256color, C.UTF-8):" % args.runs)
        for name, _ in programs:
            median = statistics.median(times[name])
            print("  %-28s %7.2f ms  (%5d bytes)  %.2f x nano" % (name, median * 1000, sizes[name], median / nano_median))


if __name__ == "__main__":
    main()
