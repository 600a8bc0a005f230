#!/usr/bin/env python3
"""The script face against cat and sed -i: whole runs of the programs, side by side.

Each program is run as a shell script runs it (fork, exec, wait; standard
output to /dev/null), on the sample menu (examples/SELVADON.DEF, 604 bytes)
and on the largest file the format allows (41 lines of 32,767 bytes, 1.34
MB, the bytes of the benchmarks' LargestTexts): valdrix --print, --print
--json and --check beside cat of the same file, and valdrix --set of the
title beside sed -i that changes the same line. valdrix's save syncs the
file and its directory (the old file stays whole until the new one is on
disk); sed -i does not sync. The runs alternate, one of each in turn, so
that the machine's load meets both alike; the figures are the medians in
milliseconds. These are figures, not a test.

    python3 bench/script_face_vs_cat.py [--runs 40] [--valdrix build/valdrix] [--dir DIR]

The files go to the system's temporary directory, or to DIR (or
VALDRIX_BENCH_DIR); the file system there decides what a sync costs.
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

LINE_LIMIT = 32767


def largest_file(path):
    """41 lines of 32,767 bytes: printable and code page 437 bytes, no CR,
    line feed, zero byte or Ctrl-Z (as bench_support.h's LargestTexts)."""
    seed = 12345
    lines = []
    for _ in range(41):
        line = bytearray(LINE_LIMIT)
        for i in range(LINE_LIMIT):
            seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
            b = 32 + (seed >> 24) % 224
            line[i] = ord("x") if b == 127 else b
        lines.append(bytes(line))
    with open(path, "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in lines))


def run_ms(argv):
    """Milliseconds from the fork to the end of the program."""
    null = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)])
    _, status = os.waitpid(pid, 0)
    elapsed = (time.perf_counter() - start) * 1000
    os.close(null)
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError("%s ended with status %d" % (" ".join(argv), os.waitstatus_to_exitcode(status)))
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--valdrix", default="build/valdrix")
    parser.add_argument("--dir", default=os.environ.get("VALDRIX_BENCH_DIR"))
    args = parser.parse_args()
    valdrix = os.path.abspath(args.valdrix)
    cat, sed = shutil.which("cat"), shutil.which("sed")
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "SELVADON.DEF")
    with tempfile.TemporaryDirectory(prefix="valdrix-script-bench-", dir=args.dir) as work:
        files = {"sample": os.path.join(work, "SELVADON.DEF"), "1.3 MB": os.path.join(work, "LARGEST.DEF")}
        shutil.copyfile(sample, files["sample"])
        largest_file(files["1.3 MB"])
        rows = []
        for name, path in files.items():
            size = os.path.getsize(path)
            # Copies for the changes, one for each program.
            ours, theirs = path + ".valdrix", path + ".sed"
            shutil.copyfile(path, ours)
            shutil.copyfile(path, theirs)
            pairs = [
                ("--print", [valdrix, "--print", path], "cat", [cat, path]),
                ("--print --json", [valdrix, "--print", "--json", path], "cat", [cat, path]),
                ("--check", [valdrix, "--check", path], "cat", [cat, path]),
                ("--set title=...", [valdrix, "--set", "title=New Title", ours],
                 "sed -i", [sed, "-i", "1s/^[^\\r]*/New Title/", theirs]),
            ]
            for what, argv, other, other_argv in pairs:
                mine, base = [], []
                for _ in range(args.runs):
                    mine.append(run_ms(argv))
                    base.append(run_ms(other_argv))
                rows.append((name, size, what, statistics.median(mine), other, statistics.median(base)))
        print("whole runs, medians of %d (ms), files in %s:" % (args.runs, args.dir or tempfile.gettempdir()))
        print("| file | valdrix | ms | against | ms | ratio |")
        print("|---|---|---|---|---|---|")
        for name, size, what, ms, other, other_ms in rows:
            print("| %s (%s bytes) | `%s` | %.2f | `%s` | %.2f | %.1f x |"
                  % (name, format(size, ","), what, ms, other, other_ms, ms / other_ms))


if __name__ == "__main__":
    sys.exit(main())
