"""The states a crash can leave, computed from a save's operations.

A crash point is any place between two operations (before the first, after
the last). Two models say which of the operations before it reached the
disk:

  ordered     operations persist in the order they were made; of the data
              blocks written, those made durable by a later fsync of their
              file (before the crash point) are there, any subset of the
              others is.
  worst       the operations made durable before the crash point (an fsync
              of their file for data and size, of their directory for names;
              syncfs and sync for all) are there; of the others, any subset,
              in any order.

Enumeration is bounded: at most `max_subsets` subsets of the undecided
operations per crash point (all of them when there are few enough; else
every subset of at most two operations, every one missing at most two, and
random others), and at most `max_orders` orders of each subset (orders only
differ where operations touch the same data or a file's size and data;
operations on one name keep their order). `exhaustive`
says whether any bound was reached.
"""

import hashlib
import os
import itertools
import math
import random


class State:
    """Names (path -> inode) and contents (inode -> bytes) of the watched
    files, and which of the directories made during the save are there: a
    name in one that is not (its making lost, or its removal kept) is not
    there either."""

    def __init__(self, names, contents, made_dirs=()):
        self.names = dict(names)
        self.contents = {i: bytearray(c) for i, c in contents.items()}
        self.made_dirs = set(made_dirs)  # every directory the save made
        self.dirs = set()                # those of them that are there

    def visible(self, path):
        parent = os.path.dirname(path)
        return parent not in self.made_dirs or parent in self.dirs

    def visible_names(self):
        return {p: i for p, i in self.names.items() if self.visible(p)}

    def apply(self, op):
        kind = op["kind"]
        if kind == "write":
            data = self.contents.setdefault(op["inode"], bytearray())
            end = op["offset"] + len(op["data"])
            if len(data) < end:
                data.extend(b"\0" * (end - len(data)))
            data[op["offset"]:end] = op["data"]
        elif kind == "truncate":
            data = self.contents.setdefault(op["inode"], bytearray())
            size = op["size"]
            if len(data) > size:
                del data[size:]
            else:
                data.extend(b"\0" * (size - len(data)))
        elif kind == "bind":
            self.names[op["path"]] = op["inode"]
        elif kind == "rename":
            if self.names.get(op["src"]) == op["inode"]:
                del self.names[op["src"]]
            self.names[op["path"]] = op["inode"]
        elif kind == "unlink":
            if self.names.get(op["path"]) == op["inode"]:
                del self.names[op["path"]]
        elif kind == "mkdir":
            self.dirs.add(op["path"])
        elif kind == "rmdir":
            self.dirs.discard(op["path"])
            for path in [p for p in self.names if os.path.dirname(p) == op["path"]]:
                del self.names[path]

    def key(self):
        """What a user would find: every name, its bytes, and which names
        are links of one file; and the directories made."""
        names = self.visible_names()
        first = {}
        for path in sorted(names):
            first.setdefault(names[path], path)
        return tuple(sorted(
            (path, first[i], hashlib.sha256(bytes(self.contents.get(i, b""))).hexdigest())
            for path, i in names.items())) + tuple(sorted(("dir", d) for d in self.dirs))


def _durable_flags(ops, crash_point):
    """For each operation before the crash point, whether a sync before the
    crash point made it durable."""
    durable = []
    for i in range(crash_point):
        op = ops[i]
        if op["kind"] == "sync":
            durable.append(True)
            continue
        needed = set(op["objects"])
        for j in range(i + 1, crash_point):
            s = ops[j]
            if s["kind"] != "sync":
                continue
            if s["objects"] == "all":
                needed = set()
            else:
                needed -= s["objects"]
            if not needed:
                break
        durable.append(not needed)
    return durable


def _subsets(n, max_subsets, rng):
    """Subsets of range(n) as tuples of indices; (subsets, exhaustive)."""
    if n <= 20 and 2 ** n <= max_subsets:
        return [c for r in range(n + 1) for c in itertools.combinations(range(n), r)], True
    chosen = set()
    for r in (0, 1, 2):
        for c in itertools.combinations(range(n), r):
            chosen.add(c)
            chosen.add(tuple(x for x in range(n) if x not in c))
    while len(chosen) < max_subsets:
        chosen.add(tuple(x for x in range(n) if rng.random() < 0.5))
    return sorted(chosen, key=lambda c: (len(c), c)), False


def _conflict(a, b):
    if a["kind"] in ("write", "truncate") and b["kind"] in ("write", "truncate"):
        if a["inode"] != b["inode"]:
            return False
        if a["kind"] == "truncate" or b["kind"] == "truncate":
            return True
        return a["offset"] < b["offset"] + len(b["data"]) and b["offset"] < a["offset"] + len(a["data"])
    if a["kind"] in _NAME_OPS and b["kind"] in _NAME_OPS:
        na = {a["path"], a.get("src")} - {None}
        nb = {b["path"], b.get("src")} - {None}
        if na & nb:
            return True
        # A directory made or removed, and a name in it.
        da = {a["path"]} if a["kind"] in _DIR_OPS else set()
        db = {b["path"]} if b["kind"] in _DIR_OPS else set()
        return bool(da & {os.path.dirname(n) for n in nb}) or bool(db & {os.path.dirname(n) for n in na})
    return False


_DIR_OPS = ("mkdir", "rmdir")
_NAME_OPS = ("bind", "rename", "unlink") + _DIR_OPS


def _orders(ops, max_orders, rng):
    """Orders of `ops` (a list, in program order) that can give different
    results; (orders, exhaustive). Two operations are ordered against each
    other only where they conflict (the same bytes, or a size and data of
    one file, or one name); operations on one name keep their program order,
    as a directory's journal keeps them."""
    n = len(ops)
    parent = list(range(n))

    def find(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x

    fixed, free = [], []
    for i in range(n):
        for j in range(i + 1, n):
            if _conflict(ops[i], ops[j]):
                parent[find(i)] = find(j)
                if ops[i]["kind"] in _NAME_OPS and ops[j]["kind"] in _NAME_OPS:
                    fixed.append((i, j))
                else:
                    free.append((i, j))
    groups = {}
    for i in range(n):
        groups.setdefault(find(i), []).append(i)
    exhaustive = True
    per_group = []
    for g in groups.values():
        members = set(g)
        g_fixed = [(i, j) for i, j in fixed if i in members]
        g_free = [(i, j) for i, j in free if i in members]
        seen = {}

        def consider(order):
            pos = {x: k for k, x in enumerate(order)}
            if any(pos[i] > pos[j] for i, j in g_fixed):
                return
            seen.setdefault(tuple(pos[i] < pos[j] for i, j in g_free), list(order))

        if len(g) <= 7:
            for order in itertools.permutations(g):
                consider(order)
        else:
            exhaustive = False
            consider(g)
            for _ in range(20 * max_orders):
                order = list(g)
                rng.shuffle(order)
                consider(order)
        per_group.append(list(seen.values()))
    total = 1
    for options in per_group:
        total *= len(options)
    if total <= max_orders:
        combos = itertools.product(*per_group)
    else:
        exhaustive = False
        combos = [[options[0] for options in per_group]]
        combos += [[rng.choice(options) for options in per_group] for _ in range(max_orders - 1)]
    return [[ops[i] for part in combo for i in part] for combo in combos], exhaustive


class Outcome:
    """The distinct states one model gives: key -> (the operations replayed
    to reach it, the crash point)."""

    def __init__(self):
        self.states = {}
        self.exhaustive = True
        self.final_keys = set()  # the states a crash just after the last operation can leave


def made_dirs_of(ops):
    return {op["path"] for op in ops if op["kind"] in _DIR_OPS}


def enumerate_states(model, ops, initial_names, initial_contents, max_subsets=4096, max_orders=64, seed=1):
    rng = random.Random(seed)
    made = made_dirs_of(ops)
    out = Outcome()
    for crash_point in range(len(ops) + 1):
        durable = _durable_flags(ops, crash_point)
        prefix = ops[:crash_point]
        if model == "ordered":
            fixed = [op for op, d in zip(prefix, durable) if op["kind"] != "sync" and (d or op["kind"] != "write")]
            open_ = [op for op, d in zip(prefix, durable) if op["kind"] == "write" and not d]
        elif model == "worst":
            fixed = [op for op, d in zip(prefix, durable) if op["kind"] != "sync" and d]
            open_ = [op for op, d in zip(prefix, durable) if op["kind"] != "sync" and not d]
        else:
            raise ValueError(model)
        subsets, whole = _subsets(len(open_), max_subsets, rng)
        out.exhaustive = out.exhaustive and whole
        for subset in subsets:
            chosen = [open_[i] for i in subset]
            if model == "ordered":
                keep = {id(op) for op in fixed} | {id(op) for op in chosen}
                orders = [[op for op in prefix if id(op) in keep]]
            else:
                orders, whole = _orders(chosen, max_orders, rng)
                out.exhaustive = out.exhaustive and whole
                orders = [fixed + order for order in orders]
            for order in orders:
                state = State(initial_names, initial_contents, made)
                for op in order:
                    state.apply(op)
                key = state.key()
                if key not in out.states:
                    out.states[key] = (order, crash_point)
                if crash_point == len(ops):
                    out.final_keys.add(key)
    return out


def replay_all(ops, initial_names, initial_contents):
    """The state every operation reaches, in order: what the run left."""
    state = State(initial_names, initial_contents, made_dirs_of(ops))
    for op in ops:
        if op["kind"] != "sync":
            state.apply(op)
    return state
