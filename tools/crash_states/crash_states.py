#!/usr/bin/env python3
"""Every state a crash during a save can leave, on each road the save takes.

For each road (below) a definition file is set up in a scratch directory, one
save is run through the program's own session (valdrix_save_driver) under
strace, and the save's system calls are turned into operations
(trace_ops.py). The states a crash can leave are computed under two
persistence models (crash_model.py), each distinct state is made again in a
scratch directory by replaying its operations on a copy of the starting
files, and classified by what the user finds there:

  old      the file holds the bytes it held before the save
  new      the file holds the bytes the save wrote
  rescued  the file is torn or gone, but a whole copy of the new bytes (or
           the old) lies beside it or in $HOME (a .save or rescue file)
  torn     anything else: the menu is damaged and no whole copy is left

Roads (as `nobody` when run as root, else as the user running the tool):

  rename         a plain file in a directory the user can write
  in-place-link  the same with a second hard link to the file
  in-place-dir   a file the user owns in a directory the user cannot write
  rename-0333    a directory the user can write and enter but not read

A road the build cannot take is refused: where the save driver says
(--features) that the build holds a directory only by opening it to read
(no O_PATH, no O_SEARCH), rename-0333 must end in a refusal that leaves
every file and name as it was, and its row says so.

The table gives, for each road and model, the distinct states, how many are
of each class, how many leave a file that was not there before or after the
save (a temporary file left behind), whether a crash just after the save
returned can still lose it (durable), and whether the enumeration was
complete. The exit status is 1 when a road named by --require-untorn (all
of them unless told) has a torn state, 2 when the tool could not do its
work.
"""

import argparse
import os
import pwd
import shutil
import stat
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import crash_model  # noqa: E402
import trace_ops  # noqa: E402

ROADS = ["rename", "in-place-link", "in-place-dir", "rename-0333"]
GROUPS = {
    "all": ROADS,
    "rename": ["rename", "rename-0333"],
    "in-place": ["in-place-link", "in-place-dir"],
}
MODELS = ["ordered", "worst"]
FILE_NAME = "menu.def"


def definition_file():
    """A menu of about three and a half 4 KiB blocks: the save changes the
    first definition, so every block after it moves and the file shrinks."""
    lines = ["Crash-state menu"]
    for slot in range(1, 21):
        definition = "An old and rather long first definition" if slot == 1 else "Menu %d" % slot
        lines.append(definition)
        lines.append(("COMMAND%02d " % slot) + ("%c" % (ord("a") + slot - 1)) * 600)
    return "".join(line + "\r\n" for line in lines).encode("ascii")


class Runner:
    """Who runs the save: `nobody` when the tool runs as root (root passes
    every permission check), else the tool's own user."""

    def __init__(self):
        if os.geteuid() == 0:
            pw = pwd.getpwnam("nobody")
            self.uid, self.gid, self.name = pw.pw_uid, pw.pw_gid, "nobody"
        else:
            self.uid, self.gid, self.name = os.geteuid(), os.getegid(), None

    def own(self, path):
        if os.geteuid() == 0:
            os.chown(path, self.uid, self.gid)


def snapshot(dirs):
    """The regular files of `dirs`: names (path -> inode number) and contents
    (inode number -> bytes), inode numbers counted from 0 in name order."""
    names, contents, by_ino = {}, {}, {}
    for d in dirs:
        for entry in sorted(os.listdir(d)):
            path = os.path.join(d, entry)
            st = os.lstat(path)
            if not stat.S_ISREG(st.st_mode):
                continue
            if st.st_ino not in by_ino:
                by_ino[st.st_ino] = len(by_ino)
                with open(path, "rb") as f:
                    contents[by_ino[st.st_ino]] = f.read()
            names[path] = by_ino[st.st_ino]
    return names, contents


class Road:
    def __init__(self, name, base, runner):
        self.name = name
        self.top = os.path.join(base, name)
        self.dir = os.path.join(self.top, "menus")
        self.home = os.path.join(self.top, "home")
        self.file = os.path.join(self.dir, FILE_NAME)
        self.runner = runner
        os.mkdir(self.top)
        os.chmod(self.top, 0o755)
        for d in (self.dir, self.home):
            os.mkdir(d)
            runner.own(d)
        os.chmod(self.home, 0o700)
        with open(self.file, "wb") as f:
            f.write(definition_file())
        os.chmod(self.file, 0o644)
        runner.own(self.file)
        if name == "in-place-link":
            os.link(self.file, os.path.join(self.dir, "menu-link.def"))
        self.initial = snapshot([self.dir, self.home])
        self.mode = {"in-place-dir": 0o555, "rename-0333": 0o333}.get(name, 0o755)
        os.chmod(self.dir, self.mode)

    def trace_save(self, driver, trace):
        command = ["strace", "-f", "-qq", "-y", "-xx", "-s", "16777216", "-o", trace,
                   "-e", "trace=%file,%desc,sync,syncfs,fsync,fdatasync"]
        if self.runner.name:
            command += ["-u", self.runner.name]
        command += ["-E", "HOME=" + self.home, driver, self.file]
        done = subprocess.run(command, cwd=self.top, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        os.chmod(self.dir, 0o755)
        return done


def materialise(road, order, scratch):
    """The state `order` leaves, made on disk in `scratch` from a copy of the
    road's starting files: every file is made unnamed (O_TMPFILE) and given
    its names as the operations give them, so that any subset of them can
    be replayed. Returns the paths of the watched directories' copies."""
    shutil.rmtree(scratch, ignore_errors=True)
    os.mkdir(scratch)
    mirror = {road.dir: os.path.join(scratch, "menus"), road.home: os.path.join(scratch, "home")}
    for m in mirror.values():
        os.mkdir(m)
    fds = {}

    def where(path):
        return os.path.join(mirror[os.path.dirname(path)], os.path.basename(path))

    def inode_fd(inode):
        if inode not in fds:
            fds[inode] = os.open(mirror[road.dir], os.O_TMPFILE | os.O_RDWR, 0o600)
        return fds[inode]

    def same(path, inode):
        try:
            return os.lstat(path).st_ino == os.fstat(inode_fd(inode)).st_ino
        except FileNotFoundError:
            return False

    def bind(path, inode):
        if same(path, inode):
            return
        spare = path + ".materialise"
        # A directory descriptor makes Python call linkat, which follows
        # the descriptor's link to the file (link() would not).
        root = os.open("/", os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.link("/proc/self/fd/%d" % inode_fd(inode), spare, src_dir_fd=root, follow_symlinks=True)
        finally:
            os.close(root)
        os.replace(spare, path)

    try:
        names, contents = road.initial
        for inode, data in contents.items():
            os.pwrite(inode_fd(inode), data, 0)
        for path, inode in sorted(names.items()):
            bind(where(path), inode)
        for op in order:
            kind = op["kind"]
            if kind == "write":
                os.pwrite(inode_fd(op["inode"]), op["data"], op["offset"])
            elif kind == "truncate":
                os.ftruncate(inode_fd(op["inode"]), op["size"])
            elif kind == "bind":
                bind(where(op["path"]), op["inode"])
            elif kind == "rename":
                src, dst = where(op["src"]), where(op["path"])
                if same(src, op["inode"]):
                    os.replace(src, dst)
                else:
                    bind(dst, op["inode"])
            elif kind == "unlink":
                if same(where(op["path"]), op["inode"]):
                    os.unlink(where(op["path"]))
    finally:
        for fd in fds.values():
            os.close(fd)
    return mirror[road.dir], mirror[road.home]


def classify(road, dirs, old, new, before_after_names):
    """(class, leftover) of a state made on disk in `dirs`."""
    target = os.path.join(dirs[0], FILE_NAME)
    try:
        st = os.lstat(target)
        with open(target, "rb") as f:
            held = f.read()
        target_ino = st.st_ino
    except FileNotFoundError:
        held, target_ino = None, None
    leftover = False
    copies = False
    for d, original in zip(dirs, (road.dir, road.home)):
        for entry in os.listdir(d):
            path = os.path.join(d, entry)
            if os.path.join(original, entry) not in before_after_names:
                leftover = True
            st = os.lstat(path)
            if st.st_ino == target_ino or not stat.S_ISREG(st.st_mode):
                continue
            with open(path, "rb") as f:
                data = f.read()
            copies = copies or data in (old, new)
    if held == old:
        return "old", leftover
    if held == new:
        return "new", leftover
    return ("rescued" if copies else "torn"), leftover


class Figures:
    def __init__(self):
        self.counts = {c: 0 for c in ("old", "new", "rescued", "torn")}
        self.states = 0
        self.leftovers = 0
        self.durable = True
        self.exhaustive = True
        self.torn_examples = []


def driver_features(driver):
    """What the driver's build can do (NAME -> 0 or 1); empty for a driver
    that does not say."""
    done = subprocess.run([driver, "--features"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if done.returncode != 0:
        return {}
    features = {}
    for line in done.stdout.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[1] in ("0", "1"):
            features[parts[0]] = parts[1] == "1"
    return features


def refused_roads(features):
    """The roads the build refuses: a directory that may not be read is held
    only through a path descriptor or one opened to be searched."""
    if features and not features.get("O_PATH", True) and not features.get("O_SEARCH", True):
        return {"rename-0333"}
    return set()


def check_refused(road, driver):
    """A refused road: the save ends in a failure, every file and name as it
    was. Raises TraceError otherwise."""
    trace = os.path.join(road.top, "save.trace")
    done = road.trace_save(driver, trace)
    os.unlink(trace)
    if done.returncode == 0:
        raise trace_ops.TraceError("the %s road, which this build refuses, was saved" % road.name)
    if snapshot([road.dir, road.home]) != road.initial:
        raise trace_ops.TraceError("the refused save on the %s road changed the files" % road.name)


def explore_road(road, driver, work, args):
    trace = os.path.join(road.top, "save.trace")
    done = road.trace_save(driver, trace)
    if done.returncode != 0:
        raise trace_ops.TraceError("the save did not succeed on the %s road (status %d): %s" % (
            road.name, done.returncode, (done.stderr or "").strip()))
    stderr_lines = [line for line in (done.stderr or "").splitlines() if line.strip()]
    if args.keep_traces:
        os.makedirs(args.keep_traces, exist_ok=True)
        shutil.copy(trace, os.path.join(args.keep_traces, road.name + ".trace"))
    with open(trace) as f:
        calls = trace_ops.parse_trace(f)
    os.unlink(trace)
    names, contents = road.initial
    it = trace_ops.interpret(calls, [road.dir, road.home], names, contents, road.top)
    old = contents[names[road.file]]
    with open(road.file, "rb") as f:
        new = f.read()
    if new == old:
        raise trace_ops.TraceError("the save on the %s road left the file as it was" % road.name)
    # The operations must account for what the run left: the file's bytes
    # and every name in the watched directories.
    final = crash_model.replay_all(it.ops, names, contents)
    real_names, _ = snapshot([road.dir, road.home])
    modelled = bytes(final.contents.get(final.names.get(road.file), b""))
    if modelled != new or set(final.names) != set(real_names):
        raise trace_ops.TraceError(
            "the %s road's trace does not account for what the save left (names %s, on disk %s)" % (
                road.name, sorted(final.names), sorted(real_names)))
    before_after = set(names) | set(real_names)
    figures = {}
    scratch = os.path.join(work, "state")
    for model in MODELS:
        outcome = crash_model.enumerate_states(model, it.ops, names, contents, args.max_subsets, args.max_orders)
        fig = Figures()
        fig.exhaustive = outcome.exhaustive
        for key, (order, crash_point) in outcome.states.items():
            dirs = materialise(road, order, scratch)
            kind, leftover = classify(road, dirs, old, new, before_after)
            fig.states += 1
            fig.counts[kind] += 1
            fig.leftovers += leftover
            if key in outcome.final_keys and kind != "new":
                fig.durable = False
            if kind == "torn" and len(fig.torn_examples) < 3:
                fig.torn_examples.append((crash_point, order))
        figures[model] = fig
    shutil.rmtree(scratch, ignore_errors=True)
    return it, figures, stderr_lines


def describe(op):
    if op["kind"] == "write":
        return "write inode %d at %d, %d bytes" % (op["inode"], op["offset"], len(op["data"]))
    if op["kind"] == "truncate":
        return "truncate inode %d to %d" % (op["inode"], op["size"])
    if op["kind"] == "rename":
        return "rename %s -> %s" % (os.path.basename(op["src"]), os.path.basename(op["path"]))
    if op["kind"] == "sync":
        return "sync " + ("all" if op["objects"] == "all" else ", ".join(
            "%s %s" % (k, os.path.basename(str(v)) if k == "d" else v) for k, v in sorted(op["objects"], key=str)))
    return "%s %s (inode %d)" % (op["kind"], os.path.basename(op["path"]), op["inode"])


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--driver", default=os.path.join(here, "..", "..", "build", "valdrix_save_driver"),
                        help="the save driver (default: build/valdrix_save_driver)")
    parser.add_argument("--roads", default="all",
                        help="roads to explore, comma-separated names or groups (%s; default all)" % ", ".join(GROUPS))
    parser.add_argument("--require-untorn", default="all",
                        help="roads (names or groups, comma-separated) on which a torn state fails the run; "
                             "'none' for none (default all)")
    parser.add_argument("--max-subsets", type=int, default=4096)
    parser.add_argument("--max-orders", type=int, default=64)
    parser.add_argument("--keep-traces", metavar="DIR", help="copy each road's strace output into DIR")
    parser.add_argument("-v", "--verbose", action="store_true", help="list each road's operations and torn states")
    args = parser.parse_args(argv)

    def roads_of(text):
        chosen = []
        for part in filter(None, text.split(",")):
            if part == "none":
                continue
            if part in GROUPS:
                chosen += GROUPS[part]
            elif part in ROADS:
                chosen.append(part)
            else:
                parser.error("no road or group %r" % part)
        return [r for r in ROADS if r in chosen]

    roads = roads_of(args.roads)
    required = set(roads_of(args.require_untorn))
    driver = os.path.abspath(args.driver)
    if not os.access(driver, os.X_OK):
        print("crash states: no save driver at %s (build the valdrix_save_driver target)" % driver, file=sys.stderr)
        return 2
    if shutil.which("strace") is None:
        print("crash states: strace is not installed", file=sys.stderr)
        return 2

    refused = refused_roads(driver_features(driver))
    runner = Runner()
    base = tempfile.mkdtemp(prefix="valdrix-crash-states-")
    os.chmod(base, 0o755)
    failed = []
    try:
        if runner.name:
            # The save runs as another user, who may not reach the driver
            # where it was built (a clone under a directory of mode 0700):
            # that user runs a copy in the scratch directory.
            reachable = os.path.join(base, "driver")
            os.mkdir(reachable)
            os.chmod(reachable, 0o755)
            driver = shutil.copy(driver, os.path.join(reachable, os.path.basename(driver)))
            os.chmod(driver, 0o755)
        print("crash states of one save, as %s (%d-byte file, 4 KiB blocks)" % (
            runner.name or pwd.getpwuid(os.geteuid()).pw_name, len(definition_file())))
        print("%-14s %-8s %6s %5s %5s %8s %5s %10s %8s %10s" % (
            "road", "model", "states", "old", "new", "rescued", "torn", "leftovers", "durable", "exhaustive"))
        for name in roads:
            road = Road(name, base, runner)
            if name in refused:
                check_refused(road, driver)
                print("%-14s refused by this build (a directory that may not be read cannot be held); "
                      "every file as it was" % name)
                continue
            it, figures, stderr_lines = explore_road(road, driver, base, args)
            for model in MODELS:
                f = figures[model]
                print("%-14s %-8s %6d %5d %5d %8d %5d %10d %8s %10s" % (
                    name, model, f.states, f.counts["old"], f.counts["new"], f.counts["rescued"],
                    f.counts["torn"], f.leftovers, "yes" if f.durable else "no", "yes" if f.exhaustive else "no"))
                if f.counts["torn"] and name in required:
                    failed.append("%s/%s" % (name, model))
            for line in stderr_lines:
                print("  %s: the save said: %s" % (name, line))
            for note in it.notes:
                print("  %s: %s" % (name, note))
            if args.verbose:
                print("  %s: operations:" % name)
                for op in it.ops:
                    print("    %3d %s" % (op["index"], describe(op)))
                for model in MODELS:
                    for crash_point, order in figures[model].torn_examples:
                        print("  %s/%s: torn by a crash after %d operations, keeping: %s" % (
                            name, model, crash_point, "; ".join(describe(op) for op in order) or "nothing"))
    except trace_ops.TraceError as e:
        print("crash states: %s" % e, file=sys.stderr)
        return 2
    finally:
        for root, dirs, _ in os.walk(base):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
        shutil.rmtree(base, ignore_errors=True)
    if failed:
        print("crash states: torn states on %s" % ", ".join(failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
