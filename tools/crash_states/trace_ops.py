"""A save's system calls, as strace records them, turned into the operations
a crash can keep or lose.

The trace is taken with `strace -f -y -xx -s N`: every string and every path
is written as \\xHH escapes, and every descriptor carries the path it names
(`3<\\x2f...>`), so that the lines can be taken apart without guessing.

Only what happens to the regular files of the watched directories counts:

  bind(path, inode)        a name made for an inode (creat, O_CREAT, link)
  rename(src, dst, inode)  the name dst given to the inode src named
  unlink(path, inode)      a name removed
  mkdir(path)              a directory made in a watched one (a private
                           directory for a copy): watched from then on, its
                           names there only while it is
  rmdir(path)              such a directory removed
  write(inode, off, data)  data written, one piece per 4 KiB block
  truncate(inode, size)    the size set (ftruncate, O_TRUNC)

and the calls that make earlier ones durable:

  sync(objects)            fsync/fdatasync of a file (its data and size) or
                           of a directory (the names in it); syncfs and sync
                           make everything durable

An inode is a number: the watched files found at the start are numbered in
the order of their names, files made during the save after them. A call that
failed does nothing and makes nothing durable.
"""

import os
import re

BLOCK = 4096


class TraceError(Exception):
    """A line of the trace the tool does not understand in a way that
    matters (a write it cannot see the bytes of, a call it cannot follow)."""


# One line: "PID rest".
_LINE = re.compile(r"^(\d+)\s+(.*)$")
_UNFINISHED = " <unfinished ...>"
_RESUMED = re.compile(r"^<\.\.\. (\w+) resumed>(.*)$")
_HEX = re.compile(r"\\x([0-9a-fA-F]{2})")


def decode_hex(text):
    """The bytes of a string strace wrote with -xx (every byte \\xHH; with
    older versions printable ones may stand as they are)."""
    out = bytearray()
    i = 0
    while i < len(text):
        if text.startswith("\\x", i):
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        elif text[i] == "\\" and i + 1 < len(text):
            escapes = {"n": 10, "t": 9, "r": 13, "v": 11, "f": 12, "\\": 92, '"': 34}
            if text[i + 1] in escapes:
                out.append(escapes[text[i + 1]])
                i += 2
            else:
                # An octal escape.
                m = re.match(r"[0-7]{1,3}", text[i + 1:])
                if not m:
                    raise TraceError("an escape not understood: " + text[i:i + 6])
                out.append(int(m.group(0), 8) & 0xFF)
                i += 1 + len(m.group(0))
        else:
            out += text[i].encode("latin-1")
            i += 1
    return bytes(out)


def split_arguments(text):
    """The top-level arguments of a call's argument list (without the outer
    parentheses), as strings."""
    args, depth, start, quoted, i = [], 0, 0, False, 0
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\":
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
        i += 1
    tail = text[start:].strip()
    if tail or args:
        args.append(tail)
    return args


class Call:
    """One finished system call: its name, its arguments as strace wrote
    them, its result and, for a descriptor it returned, that one's path."""

    def __init__(self, pid, name, args, result, result_path, raw):
        self.pid, self.name, self.args = pid, name, args
        self.result, self.result_path, self.raw = result, result_path, raw

    @property
    def ok(self):
        return self.result is not None and self.result >= 0


def _parse_call(pid, text):
    m = re.match(r"^(\w+)\((.*)$", text, re.S)
    if not m:
        return None
    name, rest = m.group(1), m.group(2)
    # The argument list ends at the last ") = ".
    end = rest.rfind(") = ")
    if end < 0:
        if rest.endswith(") = ?"):
            return Call(pid, name, split_arguments(rest[:-5]), None, None, text)
        return None
    args = split_arguments(rest[:end])
    ret = rest[end + 4:]
    rm = re.match(r"^(-?\d+|0x[0-9a-f]+)(<([^>]*)>)?", ret)
    if not rm:
        return Call(pid, name, args, None, None, text)
    result = int(rm.group(1), 0)
    result_path = _path_of(rm.group(3)) if rm.group(3) is not None else None
    return Call(pid, name, args, result, result_path, text)


def parse_trace(lines):
    """The finished calls of a trace, in the order they finished (a call
    split by another thread's line is joined again)."""
    pending = {}
    calls = []
    for line in lines:
        line = line.rstrip("\n")
        m = _LINE.match(line)
        if not m:
            continue
        pid, text = int(m.group(1)), m.group(2)
        if text.startswith("+++") or text.startswith("---"):
            continue
        if text.endswith(_UNFINISHED):
            pending[pid] = text[: -len(_UNFINISHED)]
            continue
        r = _RESUMED.match(text)
        if r:
            if pid not in pending:
                continue
            text = pending.pop(pid) + r.group(2)
        call = _parse_call(pid, text)
        if call is not None:
            calls.append(call)
    return calls


def _path_of(decorated):
    if decorated is None:
        return None
    path = os.fsdecode(decode_hex(decorated))
    return path


def fd_argument(arg):
    """(number or "AT_FDCWD", path or None) of a descriptor argument."""
    m = re.match(r"^(-?\d+|AT_FDCWD)(<([^>]*)>)?", arg)
    if not m:
        raise TraceError("not a descriptor: " + arg)
    number = m.group(1) if m.group(1) == "AT_FDCWD" else int(m.group(1))
    return number, _path_of(m.group(3))


def string_argument(arg):
    if not arg.startswith('"'):
        if arg == "NULL":
            return None
        raise TraceError("not a string: " + arg[:60])
    end = arg.rfind('"')
    if arg[end + 1:].startswith("..."):
        raise TraceError("a string cut short by strace (raise -s): " + arg[:60])
    return decode_hex(arg[1:end])


def flag_set(arg):
    return set(x.strip() for x in arg.split("|"))


class _Description:
    """An open file description: what it names, where it stands."""

    def __init__(self, kind, target, append=False, sync=False):
        self.kind, self.target = kind, target  # "file": inode; "dir": path; "other"
        self.offset, self.append, self.sync = 0, append, sync


class Interpretation:
    """The operations of a trace against the watched directories, with the
    state they start from and the state the whole run reached."""

    def __init__(self, watched, initial_names, initial_contents):
        self.watched = [os.path.normpath(d) for d in watched]
        self.names = dict(initial_names)        # path -> inode, as the run goes
        self.sizes = {i: len(c) for i, c in initial_contents.items()}
        self.next_inode = max(initial_contents, default=-1) + 1
        self.ops = []
        self.fds = {}
        self.cwd = None
        self.notes = []
        self.made_dirs = set()                  # directories made during the run

    # -- the names ---------------------------------------------------------
    def watched_file(self, path):
        return path is not None and os.path.dirname(path) in self.watched

    def watched_dir(self, path):
        return path is not None and path in self.watched

    def resolve(self, dirfd_arg, name):
        if name is None:
            return None
        name = os.fsdecode(name)
        if name.startswith("/"):
            return os.path.normpath(name)
        number, path = fd_argument(dirfd_arg) if dirfd_arg is not None else ("AT_FDCWD", None)
        if number == "AT_FDCWD":
            base = path or self.cwd
        else:
            d = self.fds.get(number)
            base = d.target if d is not None and d.kind == "dir" else path
        if base is None:
            raise TraceError("a name relative to an unknown directory: " + name)
        return os.path.normpath(os.path.join(base, name)) if name else os.path.normpath(base)

    def new_inode(self):
        i = self.next_inode
        self.next_inode += 1
        self.sizes[i] = 0
        return i

    def emit(self, kind, **fields):
        op = dict(kind=kind, **fields)
        op["index"] = len(self.ops)
        self.ops.append(op)
        return op

    @staticmethod
    def dir_of(path):
        return ("d", os.path.dirname(path))

    # -- the calls ---------------------------------------------------------
    def take(self, call):
        handler = getattr(self, "_" + call.name, None)
        if handler is not None:
            handler(call)

    def _descriptor(self, arg):
        number, _ = fd_argument(arg)
        return self.fds.get(number)

    def _opened(self, call, path, flags, how):
        if not call.ok:
            return
        fd = call.result
        append = "O_APPEND" in flags
        sync = "O_SYNC" in flags or "O_DSYNC" in flags
        if "O_TMPFILE" in flags or "__O_TMPFILE" in flags:
            if self.watched_dir(path):
                self.fds[fd] = _Description("file", self.new_inode(), append, sync)
                self.fds[fd].home = path
            else:
                self.fds[fd] = _Description("other", None)
            return
        if self.watched_dir(path):
            self.fds[fd] = _Description("dir", path)
            return
        if not self.watched_file(path):
            self.fds[fd] = _Description("other", None)
            return
        if path in self.names:
            inode = self.names[path]
            if "O_TRUNC" in flags and "O_PATH" not in flags and self.sizes.get(inode, 0) != 0:
                self.emit("truncate", inode=inode, size=0, objects={("i", inode)})
                self.sizes[inode] = 0
        elif "O_CREAT" in flags:
            inode = self.new_inode()
            self.names[path] = inode
            self.emit("bind", path=path, inode=inode, objects={self.dir_of(path)})
        else:
            raise TraceError("%s opened a watched name the tool does not know: %s" % (how, path))
        self.fds[fd] = _Description("file", inode, append, sync)

    def _open(self, call):
        path = self.resolve(None, string_argument(call.args[0]))
        self._opened(call, path, flag_set(call.args[1]), "open")

    def _creat(self, call):
        path = self.resolve(None, string_argument(call.args[0]))
        self._opened(call, path, {"O_CREAT", "O_WRONLY", "O_TRUNC"}, "creat")

    def _openat(self, call):
        path = self.resolve(call.args[0], string_argument(call.args[1]))
        self._opened(call, path, flag_set(call.args[2]), "openat")

    def _openat2(self, call):
        path = self.resolve(call.args[0], string_argument(call.args[1]))
        m = re.search(r"flags=([^,}]*)", call.args[2])
        self._opened(call, path, flag_set(m.group(1)) if m else set(), "openat2")

    def _close(self, call):
        number, _ = fd_argument(call.args[0])
        if call.ok:
            self.fds.pop(number, None)

    def _dup(self, call):
        d = self._descriptor(call.args[0])
        if call.ok and d is not None:
            self.fds[call.result] = d

    _dup2 = _dup
    _dup3 = _dup

    def _fcntl(self, call):
        if call.args[1].startswith("F_DUPFD"):
            self._dup(call)

    def _lseek(self, call):
        d = self._descriptor(call.args[0])
        if call.ok and d is not None:
            d.offset = call.result

    def _written(self, d, offset, data):
        if d is None or d.kind != "file":
            return
        inode = d.target
        pos = offset
        while data:
            room = BLOCK - pos % BLOCK
            piece, data = data[:room], data[room:]
            self.emit("write", inode=inode, offset=pos, data=piece, objects={("i", inode)})
            pos += len(piece)
        self.sizes[inode] = max(self.sizes[inode], pos)
        if d.sync:
            self.emit("sync", objects={("i", inode)})

    def _write(self, call):
        d = self._descriptor(call.args[0])
        if not call.ok or d is None or d.kind != "file":
            return
        data = string_argument(call.args[1])[: call.result]
        offset = self.sizes[d.target] if d.append else d.offset
        self._written(d, offset, data)
        d.offset = offset + len(data)

    def _pwrite64(self, call):
        d = self._descriptor(call.args[0])
        if not call.ok or d is None or d.kind != "file":
            return
        data = string_argument(call.args[1])[: call.result]
        self._written(d, int(call.args[3]), data)

    def _iovec_bytes(self, arg, count):
        data = b""
        for m in re.finditer(r'iov_base=("(?:[^"\\]|\\.)*"(?:\.\.\.)?)', arg):
            data += string_argument(m.group(1))
        return data[:count]

    def _writev(self, call):
        d = self._descriptor(call.args[0])
        if not call.ok or d is None or d.kind != "file":
            return
        data = self._iovec_bytes(call.args[1], call.result)
        offset = self.sizes[d.target] if d.append else d.offset
        self._written(d, offset, data)
        d.offset = offset + len(data)

    def _pwritev(self, call):
        d = self._descriptor(call.args[0])
        if not call.ok or d is None or d.kind != "file":
            return
        self._written(d, int(call.args[3]), self._iovec_bytes(call.args[1], call.result))

    _pwritev2 = _pwritev

    def _truncated(self, inode, size):
        self.emit("truncate", inode=inode, size=size, objects={("i", inode)})
        self.sizes[inode] = size

    def _ftruncate(self, call):
        d = self._descriptor(call.args[0])
        if call.ok and d is not None and d.kind == "file":
            self._truncated(d.target, int(call.args[1]))

    def _truncate(self, call):
        path = self.resolve(None, string_argument(call.args[0]))
        if call.ok and path in self.names:
            self._truncated(self.names[path], int(call.args[1]))

    def _fallocate(self, call):
        d = self._descriptor(call.args[0])
        if call.ok and d is not None and d.kind == "file":
            if call.args[1] == "0":
                end = int(call.args[2]) + int(call.args[3])
                if end > self.sizes[d.target]:
                    self._truncated(d.target, end)

    def _copied(self, call):
        d = self._descriptor(call.args[2] if call.name == "copy_file_range" else call.args[0])
        if call.ok and call.result > 0 and d is not None and d.kind == "file":
            raise TraceError("%s into a watched file: the tool cannot see its bytes" % call.name)

    _copy_file_range = _copied
    _sendfile = _copied
    _splice = _copied

    def _renamed(self, call, src, dst, flags=""):
        if not call.ok or not (self.watched_file(src) or self.watched_file(dst)):
            return
        if src not in self.names:
            raise TraceError("a rename of a name the tool does not know: " + src)
        inode = self.names[src]
        objects = {self.dir_of(src), self.dir_of(dst)}
        if "RENAME_EXCHANGE" in flags:
            other = self.names[dst]
            self.emit("bind", path=dst, inode=inode, objects=objects)
            self.emit("bind", path=src, inode=other, objects=objects)
            self.names[dst], self.names[src] = inode, other
            return
        self.emit("rename", src=src, path=dst, inode=inode, objects=objects)
        del self.names[src]
        self.names[dst] = inode

    def _rename(self, call):
        self._renamed(call, self.resolve(None, string_argument(call.args[0])),
                      self.resolve(None, string_argument(call.args[1])))

    def _renameat(self, call):
        self._renamed(call, self.resolve(call.args[0], string_argument(call.args[1])),
                      self.resolve(call.args[2], string_argument(call.args[3])))

    def _renameat2(self, call):
        self._renamed(call, self.resolve(call.args[0], string_argument(call.args[1])),
                      self.resolve(call.args[2], string_argument(call.args[3])), call.args[4])

    def _linked(self, call, inode, dst):
        if not call.ok or not self.watched_file(dst):
            return
        if inode is None:
            raise TraceError("a link to a file the tool does not know: " + dst)
        self.names[dst] = inode
        self.emit("bind", path=dst, inode=inode, objects={self.dir_of(dst)})

    def _inode_named(self, dirfd_arg, name, flags):
        """The inode a link's source names: a descriptor (AT_EMPTY_PATH, or
        /proc/self/fd/N), else a watched name."""
        if name == b"" and "AT_EMPTY_PATH" in flags:
            d = self._descriptor(dirfd_arg)
            return d.target if d is not None and d.kind == "file" else None
        m = re.match(rb"^/proc/(self|\d+)/fd/(\d+)$", name)
        if m:
            d = self.fds.get(int(m.group(2)))
            return d.target if d is not None and d.kind == "file" else None
        return self.names.get(self.resolve(dirfd_arg, name))

    def _link(self, call):
        self._linked(call, self._inode_named(None, string_argument(call.args[0]), set()),
                     self.resolve(None, string_argument(call.args[1])))

    def _linkat(self, call):
        flags = flag_set(call.args[4])
        self._linked(call, self._inode_named(call.args[0], string_argument(call.args[1]), flags),
                     self.resolve(call.args[2], string_argument(call.args[3])))

    def _removed(self, call, path):
        if call.ok and self.watched_file(path) and path in self.names:
            inode = self.names.pop(path)
            self.emit("unlink", path=path, inode=inode, objects={self.dir_of(path)})

    def _unlink(self, call):
        self._removed(call, self.resolve(None, string_argument(call.args[0])))

    def _unlinkat(self, call):
        path = self.resolve(call.args[0], string_argument(call.args[1]))
        if "AT_REMOVEDIR" not in call.args[2]:
            self._removed(call, path)
        elif call.ok and path in self.made_dirs:
            self.watched.remove(path)
            self.emit("rmdir", path=path, objects={self.dir_of(path)})

    def _rmdir(self, call):
        path = self.resolve(None, string_argument(call.args[0]))
        if call.ok and path in self.made_dirs:
            self.watched.remove(path)
            self.emit("rmdir", path=path, objects={self.dir_of(path)})

    def _fsync(self, call):
        d = self._descriptor(call.args[0])
        if not call.ok or d is None:
            return
        if d.kind == "file":
            self.emit("sync", objects={("i", d.target)})
        elif d.kind == "dir":
            self.emit("sync", objects={("d", d.target)})

    _fdatasync = _fsync

    def _syncfs(self, call):
        if call.ok:
            self.emit("sync", objects="all")

    def _sync(self, call):
        self.emit("sync", objects="all")

    def _made_dir(self, call, path):
        if not (call.ok and self.watched_file(path)):
            return
        # Watched from now on: the copy made in it is one of the files.
        self.made_dirs.add(path)
        self.watched.append(path)
        self.emit("mkdir", path=path, objects={self.dir_of(path)})

    def _mkdir(self, call):
        self._made_dir(call, self.resolve(None, string_argument(call.args[0])))

    def _mkdirat(self, call):
        self._made_dir(call, self.resolve(call.args[0], string_argument(call.args[1])))


def interpret(calls, watched, initial_names, initial_contents, cwd):
    """The operations of `calls` on the watched directories."""
    it = Interpretation(watched, initial_names, initial_contents)
    it.cwd = cwd
    for call in calls:
        if call.name == "execve" and call.ok:
            it.fds = {}
        it.take(call)
    return it
