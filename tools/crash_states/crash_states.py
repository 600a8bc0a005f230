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
  in-place-link  the same with a second hard link to the file (the rescue
                 copy beside it)
  in-place-dir   a file the user owns in a directory the user cannot write
                 (the rescue copy in $HOME)
  in-place-home  a file anyone may write in root's directory (0755), as a
                 system operator's account edits a root-owned tree (the
                 rescue copy in $HOME)
  in-place-tmp   the same with no home to write to (HOME=/nonexistent): the
                 rescue copy in a private directory the save makes in
                 $TMPDIR, removed again with the copy
  rename-0333    a directory the user can write and enter but not read

$TMPDIR is a directory of the road's own (root's, 1777, as /tmp is) on every
road, watched with the menu directory and $HOME.

With --volume DIR the roads are laid out, and the saves run, on the file
system mounted at DIR (a FAT or NTFS volume, say), the user's home
directory beside the tool's own scratch directory, where the states are
made again (files can be made unnamed there). A road the volume cannot lay out (no hard links, no modes: a
permission set that does not show when read back) is left out, and its
row says why.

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

ROADS = ["rename", "in-place-link", "in-place-dir", "in-place-home", "in-place-tmp", "rename-0333"]
GROUPS = {
    "all": ROADS,
    "rename": ["rename", "rename-0333"],
    "in-place": ["in-place-link", "in-place-dir", "in-place-home", "in-place-tmp"],
}
# The roads of a file in root's tree, which the user may write but not its
# directory.
IN_ROOTS_TREE = ("in-place-home", "in-place-tmp")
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


class NotLaidOut(Exception):
    """A road the volume cannot lay out: why."""


def snapshot(dirs):
    """The regular files of `dirs` and of the directories in them: names
    (path -> inode number) and contents (inode number -> bytes), inode
    numbers counted from 0 in name order."""
    names, contents, by_ino = {}, {}, {}
    for d in dirs:
        for top, subdirs, files in os.walk(d):
            subdirs.sort()
            for entry in sorted(files):
                path = os.path.join(top, entry)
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
    def __init__(self, name, base, runner, home_base=None):
        """`home_base`: where the home directory goes when the road lies
        on a volume (the user's home is not on the shared volume)."""
        on_volume = home_base is not None
        self.name = name
        self.top = os.path.join(base, name)
        self.dir = os.path.join(self.top, "menus")
        self.home = os.path.join(home_base, name) if on_volume else os.path.join(self.top, "home")
        # $TMPDIR, root's and 1777 as /tmp is; off the volume, with the home.
        self.tmp = os.path.join(home_base, name + "-tmp") if on_volume else os.path.join(self.top, "tmp")
        self.file = os.path.join(self.dir, FILE_NAME)
        self.runner = runner
        self.on_volume = on_volume
        os.mkdir(self.top)
        self.set_mode(self.top, 0o755)
        if on_volume:
            os.makedirs(home_base, exist_ok=True)
            os.chmod(home_base, 0o755)
        # In root's tree the directory and the file are root's (the file
        # anyone's to write); run by a user other than root, the user's own.
        in_roots_tree = name in IN_ROOTS_TREE
        for d in (self.dir, self.home):
            os.mkdir(d)
            if not in_roots_tree or d == self.home:
                self.own(d)
        os.mkdir(self.tmp)
        os.chmod(self.tmp, 0o1777)
        self.set_mode(self.home, 0o700)
        with open(self.file, "wb") as f:
            f.write(definition_file())
        self.set_mode(self.file, 0o666 if in_roots_tree else 0o644)
        if not in_roots_tree:
            self.own(self.file)
        if name == "in-place-link":
            try:
                os.link(self.file, os.path.join(self.dir, "menu-link.def"))
            except OSError as e:
                if not on_volume:
                    raise
                raise NotLaidOut("no second hard link can be made here (%s)" % os.strerror(e.errno))
        self.initial = snapshot(self.watched())
        self.mode = {"in-place-dir": 0o555, "rename-0333": 0o333}.get(name, 0o755)
        if in_roots_tree and os.geteuid() != 0:
            self.mode = 0o555
        if self.mode != 0o755:
            self.set_mode(self.dir, self.mode)
            if stat.S_IMODE(os.stat(self.dir).st_mode) != self.mode:
                raise NotLaidOut("the directory's mode %o does not show here" % self.mode)
        self.home_env = "/nonexistent" if name == "in-place-tmp" else self.home

    def watched(self):
        return [self.dir, self.home, self.tmp]

    # On a volume without owners or modes (FAT) every file shows what the
    # mount gives: a change the volume refuses is left undone, and a road
    # that needs it is found not laid out.
    def own(self, path):
        try:
            self.runner.own(path)
        except OSError:
            if not self.on_volume:
                raise

    def set_mode(self, path, mode):
        try:
            os.chmod(path, mode)
        except OSError:
            if not self.on_volume:
                raise

    def trace_save(self, driver, trace):
        command = ["strace", "-f", "-qq", "-y", "-xx", "-s", "16777216", "-o", trace,
                   "-e", "trace=%file,%desc,sync,syncfs,fsync,fdatasync"]
        if self.runner.name:
            command += ["-u", self.runner.name]
        command += ["-E", "HOME=" + self.home_env, "-E", "TMPDIR=" + self.tmp, driver, self.file]
        done = subprocess.run(command, cwd=self.top, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.set_mode(self.dir, 0o755)
        return done


def road_dirs(road):
    """The directories a road watches: the menu directory, $HOME and, where
    the road has one, $TMPDIR."""
    tmp = getattr(road, "tmp", None)
    return [road.dir, road.home] + ([tmp] if tmp else [])


def materialise(road, order, scratch):
    """The state `order` leaves, made on disk in `scratch` from a copy of the
    road's starting files: every file is made unnamed (O_TMPFILE) and given
    its names as the operations give them, so that any subset of them can
    be replayed; a directory the save made is made as its making is
    replayed, and a name in one that is not there is lost with it. Returns
    the paths of the watched directories' copies."""
    shutil.rmtree(scratch, ignore_errors=True)
    os.mkdir(scratch)
    mirror = {d: os.path.join(scratch, os.path.basename(d)) for d in road_dirs(road)}
    for m in mirror.values():
        os.mkdir(m)
    fds = {}

    def where(path):
        parent = os.path.dirname(path)
        if parent not in mirror:
            mirror[parent] = os.path.join(where(parent))
        return os.path.join(mirror[parent], os.path.basename(path))

    def there(path):
        return os.path.isdir(os.path.dirname(where(path)))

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
            elif kind == "mkdir":
                if there(op["path"]) and not os.path.isdir(where(op["path"])):
                    os.mkdir(where(op["path"]))
            elif kind == "rmdir":
                shutil.rmtree(where(op["path"]), ignore_errors=True)
            elif not there(op["path"]):
                continue  # a name in a directory that is not there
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
    return [mirror[d] for d in road_dirs(road)]


def classify(road, dirs, old, new, before_after_names):
    """(class, leftover) of a state made on disk in `dirs` (the copies of
    the road's watched directories, in their order)."""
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
    for d, original in zip(dirs, road_dirs(road)):
        for top, subdirs, files in os.walk(d):
            # A directory the save made, there after it.
            leftover = leftover or bool(subdirs)
            for entry in files:
                path = os.path.join(top, entry)
                if os.path.join(original, os.path.relpath(path, d)) not in before_after_names:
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
    if snapshot(road.watched()) != road.initial:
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
    it = trace_ops.interpret(calls, road.watched(), names, contents, road.top)
    old = contents[names[road.file]]
    with open(road.file, "rb") as f:
        new = f.read()
    if new == old:
        raise trace_ops.TraceError("the save on the %s road left the file as it was" % road.name)
    # The operations must account for what the run left: the file's bytes
    # and every name in the watched directories.
    final = crash_model.replay_all(it.ops, names, contents)
    real_names, _ = snapshot(road.watched())
    final_names = final.visible_names()
    modelled = bytes(final.contents.get(final_names.get(road.file), b""))
    if modelled != new or set(final_names) != set(real_names) or final.dirs:
        raise trace_ops.TraceError(
            "the %s road's trace does not account for what the save left (names %s, on disk %s)" % (
                road.name, sorted(final_names), sorted(real_names)))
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
    if op["kind"] in ("mkdir", "rmdir"):
        return "%s %s" % (op["kind"], os.path.basename(op["path"]))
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
    parser.add_argument("--volume", metavar="DIR",
                        help="lay the roads out and run the saves on the file system mounted at DIR")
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
    if args.volume and not os.path.isdir(args.volume):
        print("crash states: no directory %s to lay the roads out on" % args.volume, file=sys.stderr)
        return 2

    refused = refused_roads(driver_features(driver))
    runner = Runner()
    base = tempfile.mkdtemp(prefix="valdrix-crash-states-", dir=args.volume)
    # The states are made again where files can be made unnamed: beside the
    # roads, or in a scratch directory of the tool's own when they lie on a
    # volume.
    work = tempfile.mkdtemp(prefix="valdrix-crash-replay-") if args.volume else base
    if work != base:
        os.chmod(work, 0o755)
    try:
        os.chmod(base, 0o755)
    except OSError:
        if not args.volume:
            raise
    failed = []
    try:
        print("crash states of one save, as %s (%d-byte file, 4 KiB blocks)%s" % (
            runner.name or pwd.getpwuid(os.geteuid()).pw_name, len(definition_file()),
            ", on the volume at %s" % args.volume if args.volume else ""))
        print("%-14s %-8s %6s %5s %5s %8s %5s %10s %8s %10s" % (
            "road", "model", "states", "old", "new", "rescued", "torn", "leftovers", "durable", "exhaustive"))
        for name in roads:
            try:
                road = Road(name, base, runner, home_base=os.path.join(work, "homes") if args.volume else None)
            except NotLaidOut as why:
                print("%-14s not laid out on this volume: %s" % (name, why))
                continue
            if name in refused:
                check_refused(road, driver)
                print("%-14s refused by this build (a directory that may not be read cannot be held); "
                      "every file as it was" % name)
                continue
            it, figures, stderr_lines = explore_road(road, driver, work, args)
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
            renamed = any(op["kind"] == "rename" and op["path"] == road.file for op in it.ops)
            print("  %s: the save %s" % (name, "renamed a new file over the old one" if renamed
                                         else "rewrote the file in place"))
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
                try:
                    os.chmod(os.path.join(root, d), 0o755)
                except OSError:
                    pass
        shutil.rmtree(base, ignore_errors=True)
        if work != base:
            shutil.rmtree(work, ignore_errors=True)
    if failed:
        print("crash states: torn states on %s" % ", ".join(failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
