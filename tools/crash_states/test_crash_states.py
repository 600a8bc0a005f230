"""The crash-state tool's own tests: recorded call sequences of saves, sound
and faulty, and the states the tool finds in them.

Run: python3 -m unittest discover -s tools/crash_states -p 'test_*.py'
"""

import os
import shutil
import sys
import tempfile
import types
import unittest

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import crash_model  # noqa: E402
import crash_states  # noqa: E402
import trace_ops  # noqa: E402

OLD = b"".join(b"old line %04d of the menu\r\n" % i for i in range(400))   # 3 blocks and more
NEW = b"".join(b"new line %04d\r\n" % i for i in range(600))


def hx(text):
    if isinstance(text, str):
        text = text.encode()
    return "".join("\\x%02x" % b for b in text)


class Recorder:
    """Writes strace lines (-y -xx) for a made-up save in `dir`, with
    $HOME in `home`."""

    def __init__(self, dir, home):
        self.dir, self.home, self.lines = dir, home, []
        self.path = {}

    def fd(self, n):
        return "%d<%s>" % (n, hx(self.path[n]))

    def line(self, text):
        self.lines.append("4242 " + text)

    def open_dir(self, n, path=None):
        path = path or self.dir
        self.path[n] = path
        self.line('openat(AT_FDCWD<%s>, "%s", O_RDONLY|O_DIRECTORY|O_CLOEXEC) = %d<%s>' % (
            hx("/"), hx(path), n, hx(path)))

    def open_dir_refused(self):
        self.line('openat(3<%s>, "%s", O_RDONLY|O_CLOEXEC|O_DIRECTORY) = -1 EACCES (Permission denied)' % (
            hx(self.dir), hx(".")))

    def create(self, n, name, dir=None):
        path = os.path.join(dir or self.dir, name)
        self.path[n] = path
        self.line('openat(AT_FDCWD<%s>, "%s", O_RDWR|O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC, 0600) = %d<%s>' % (
            hx("/"), hx(path), n, hx(path)))

    def open(self, n, name):
        path = os.path.join(self.dir, name)
        self.path[n] = path
        self.line('openat(3<%s>, "%s", O_RDWR|O_NOFOLLOW|O_CLOEXEC) = %d<%s>' % (
            hx(self.dir), hx(name), n, hx(path)))

    def pwrite(self, n, data, offset=0):
        self.line('pwrite64(%s, "%s", %d, %d) = %d' % (self.fd(n), hx(data), len(data), offset, len(data)))

    def write_split(self, n, data):
        """A write another thread's line splits, as strace -f shows it."""
        self.line('write(%s, "%s", %d <unfinished ...>' % (self.fd(n), hx(data), len(data)))
        self.lines.append("4343 getpid() = 4343")
        self.line('<... write resumed>) = %d' % len(data))

    def ftruncate(self, n, size):
        self.line("ftruncate(%s, %d) = 0" % (self.fd(n), size))

    def fsync(self, n):
        self.line("fsync(%s) = 0" % self.fd(n))

    def syncfs(self, n):
        self.line("syncfs(%s) = 0" % self.fd(n))

    def rename(self, old, new):
        self.line('renameat(3<%s>, "%s", 3<%s>, "%s") = 0' % (hx(self.dir), hx(old), hx(self.dir), hx(new)))

    def unlink(self, name, dir=None):
        self.line('unlinkat(AT_FDCWD<%s>, "%s", 0) = 0' % (hx("/"), hx(os.path.join(dir or self.dir, name))))

    def mkdir(self, path):
        self.line('mkdirat(AT_FDCWD<%s>, "%s", 0700) = 0' % (hx("/"), hx(path)))

    def rmdir(self, path):
        self.line('unlinkat(AT_FDCWD<%s>, "%s", AT_REMOVEDIR) = 0' % (hx("/"), hx(path)))

    def tmpfile(self, n):
        self.path[n] = os.path.join(self.dir, "#4711 (deleted)")
        self.line('openat(3<%s>, "%s", O_RDWR|O_TMPFILE|O_CLOEXEC, 0600) = %d<%s>' % (
            hx(self.dir), hx("."), n, hx(self.path[n])))

    def link_fd(self, n, name):
        self.line('linkat(%s, "", 3<%s>, "%s", AT_EMPTY_PATH) = 0' % (self.fd(n), hx(self.dir), hx(name)))

    def close(self, n):
        self.line("close(%s) = 0" % self.fd(n))


class Scene:
    """A menu directory, a home directory and a temporary directory on disk,
    the first holding the old file, and the recorder of a save in them."""

    def __init__(self, test):
        self.top = tempfile.mkdtemp(prefix="crash-states-test-")
        test.addCleanup(shutil.rmtree, self.top, True)
        self.dir = os.path.join(self.top, "menus")
        self.home = os.path.join(self.top, "home")
        self.tmp = os.path.join(self.top, "tmp")
        os.mkdir(self.dir)
        os.mkdir(self.home)
        os.mkdir(self.tmp)
        self.file = os.path.join(self.dir, "menu.def")
        with open(self.file, "wb") as f:
            f.write(OLD)
        self.initial = crash_states.snapshot([self.dir, self.home, self.tmp])
        self.rec = Recorder(self.dir, self.home)
        self.rec.open_dir(3)

    def classes(self, model):
        """How many states of each class the model gives, classified on disk
        after replaying each state's operations; and whether a crash just
        after the last operation can only leave the new bytes."""
        calls = trace_ops.parse_trace(self.rec.lines)
        names, contents = self.initial
        it = trace_ops.interpret(calls, [self.dir, self.home, self.tmp], names, contents, "/")
        final = crash_model.replay_all(it.ops, names, contents)
        assert bytes(final.contents[final.names[self.file]]) == NEW, "the recorded save does not end with NEW"
        outcome = crash_model.enumerate_states(model, it.ops, names, contents)
        road = types.SimpleNamespace(dir=self.dir, home=self.home, tmp=self.tmp, initial=self.initial)
        counts = {"old": 0, "new": 0, "rescued": 0, "torn": 0}
        durable = True
        scratch = os.path.join(self.top, "state")
        for key, (order, _) in outcome.states.items():
            dirs = crash_states.materialise(road, order, scratch)
            kind, _ = crash_states.classify(road, dirs, OLD, NEW, set(names) | set(final.names))
            counts[kind] += 1
            if key in outcome.final_keys and kind != "new":
                durable = False
        return counts, durable


def rename_save(scene, sync_temp=True, sync_dir=True, refuse_dir=False, syncfs=False):
    r = scene.rec
    r.create(5, ".valdrix-abc123")
    r.pwrite(5, NEW)
    if sync_temp:
        r.fsync(5)
    r.rename(".valdrix-abc123", "menu.def")
    if refuse_dir:
        r.open_dir_refused()
        if syncfs:
            r.syncfs(5)
    elif sync_dir:
        r.open_dir(6)
        r.fsync(6)
    r.close(5)


def in_place_save(scene, rescue_dir=None, made_dir=False, sync_made=True):
    """A rewrite in place, with a rescue copy in `rescue_dir` first; with
    `made_dir`, that directory is made for it (in the temporary directory)
    and removed after, its making synced only with `sync_made`."""
    r = scene.rec
    if made_dir:
        r.mkdir(rescue_dir)
    if rescue_dir is not None:
        r.create(7, "menu.def.rescue", dir=rescue_dir)
        r.pwrite(7, NEW)
        r.fsync(7)
        r.open_dir(8, rescue_dir)
        r.fsync(8)
    if made_dir and sync_made:
        r.open_dir(9, scene.tmp)
        r.fsync(9)
    r.open(5, "menu.def")
    r.pwrite(5, NEW)
    r.ftruncate(5, len(NEW))
    r.fsync(5)
    if rescue_dir is not None:
        r.unlink("menu.def.rescue", dir=rescue_dir)
        r.fsync(8)
    if made_dir:
        r.rmdir(rescue_dir)
        if sync_made:
            r.fsync(9)


class RenameRoad(unittest.TestCase):
    def test_sound_save_is_never_torn_and_durable(self):
        for model in crash_states.MODELS:
            scene = Scene(self)
            rename_save(scene)
            counts, durable = scene.classes(model)
            self.assertEqual(counts["torn"], 0, model)
            self.assertGreater(counts["old"], 0, model)
            self.assertGreater(counts["new"], 0, model)
            self.assertTrue(durable, model)

    def test_temporary_file_not_synced_before_the_rename_is_torn(self):
        for model in crash_states.MODELS:
            scene = Scene(self)
            rename_save(scene, sync_temp=False)
            counts, durable = scene.classes(model)
            self.assertGreater(counts["torn"], 0, model)
            self.assertFalse(durable, model)

    def test_an_unnamed_file_named_when_whole(self):
        # O_TMPFILE, written and synced, given a name, renamed over the file.
        for model in crash_states.MODELS:
            for sync_temp in (True, False):
                scene = Scene(self)
                r = scene.rec
                r.tmpfile(5)
                r.pwrite(5, NEW)
                if sync_temp:
                    r.fsync(5)
                r.link_fd(5, ".valdrix-abc123")
                r.rename(".valdrix-abc123", "menu.def")
                r.open_dir(6)
                r.fsync(6)
                counts, durable = scene.classes(model)
                self.assertEqual(counts["torn"] == 0, sync_temp, (model, sync_temp))
                self.assertEqual(durable, sync_temp, (model, sync_temp))

    def test_directory_not_synced_is_not_durable_but_never_torn(self):
        # As in a directory the user can write but not read: its open for
        # the fsync is refused. syncfs on the file makes it durable again.
        cases = [(dict(sync_dir=False), False), (dict(refuse_dir=True), False),
                 (dict(refuse_dir=True, syncfs=True), True)]
        for options, want_durable in cases:
            scene = Scene(self)
            rename_save(scene, **options)
            counts, durable = scene.classes("worst")
            self.assertEqual(counts["torn"], 0, options)
            self.assertEqual(durable, want_durable, options)


class InPlaceRoad(unittest.TestCase):
    def test_without_a_copy_a_crash_tears_the_file(self):
        for model in crash_states.MODELS:
            scene = Scene(self)
            in_place_save(scene)
            counts, _ = scene.classes(model)
            self.assertGreater(counts["torn"], 0, model)
            self.assertEqual(counts["rescued"], 0, model)

    def test_a_synced_copy_beside_or_in_home_rescues_every_torn_state(self):
        for model in crash_states.MODELS:
            for where in ("dir", "home"):
                scene = Scene(self)
                in_place_save(scene, rescue_dir=scene.dir if where == "dir" else scene.home)
                counts, durable = scene.classes(model)
                self.assertEqual(counts["torn"], 0, (model, where))
                self.assertGreater(counts["rescued"], 0, (model, where))
                self.assertTrue(durable, (model, where))


    def test_a_copy_in_a_directory_made_for_it_rescues_only_when_the_making_is_synced(self):
        # A private directory in the temporary directory: the copy's name is
        # on disk only when the directory's own name is.
        for model in crash_states.MODELS:
            for sync_made in (True, False):
                scene = Scene(self)
                in_place_save(scene, rescue_dir=os.path.join(scene.tmp, "valdrix-abc123"), made_dir=True,
                              sync_made=sync_made)
                counts, durable = scene.classes(model)
                self.assertTrue(durable, (model, sync_made))
                # Operations persist in order in the ordered model: the
                # directory is there before the copy is.
                self.assertEqual(counts["torn"] == 0, sync_made or model == "ordered", (model, sync_made))


class Trace(unittest.TestCase):
    def test_split_lines_are_joined_and_blocks_cut_at_4k(self):
        scene = Scene(self)
        r = scene.rec
        r.open(5, "menu.def")
        r.write_split(5, NEW[:5000])
        r.pwrite(5, NEW[5000:], 5000)
        r.ftruncate(5, len(NEW))
        calls = trace_ops.parse_trace(r.lines)
        self.assertEqual([c.name for c in calls], ["openat", "openat", "getpid", "write", "pwrite64", "ftruncate"])
        names, contents = scene.initial
        it = trace_ops.interpret(calls, [scene.dir, scene.home], names, contents, "/")
        writes = [(op["offset"], len(op["data"])) for op in it.ops if op["kind"] == "write"]
        self.assertEqual(writes[:3], [(0, 4096), (4096, 904), (5000, 3192)])
        self.assertTrue(all((off % 4096) + n <= 4096 for off, n in writes))
        self.assertEqual(bytes(crash_model.replay_all(it.ops, names, contents).contents[0]), NEW)

    def test_a_string_cut_short_is_an_error(self):
        scene = Scene(self)
        r = scene.rec
        r.open(5, "menu.def")
        r.line('write(%s, "%s"..., 9000) = 9000' % (r.fd(5), hx(b"abc")))
        names, contents = scene.initial
        with self.assertRaises(trace_ops.TraceError):
            trace_ops.interpret(trace_ops.parse_trace(r.lines), [scene.dir, scene.home], names, contents, "/")

    def test_failed_calls_do_nothing(self):
        scene = Scene(self)
        r = scene.rec
        r.open(5, "menu.def")
        r.line('pwrite64(%s, "%s", 3, 0) = -1 EIO (Input/output error)' % (r.fd(5), hx(b"abc")))
        r.line("fsync(%s) = -1 EIO (Input/output error)" % r.fd(5))
        names, contents = scene.initial
        it = trace_ops.interpret(trace_ops.parse_trace(r.lines), [scene.dir, scene.home], names, contents, "/")
        self.assertEqual(it.ops, [])


if __name__ == "__main__":
    unittest.main()
