#!/usr/bin/env python3
"""Checks that the program's folders are its layers and depend one way.

Each folder of src/ is one layer, or one of two layers side by side. A
module is a header and its source (src/screen/console.h and .cpp). The
check fails (exit status 1) when
  - modules include each other, directly or around a circle;
  - a module includes one of a higher layer, or of a layer beside its own;
  - a folder of src/ is not in the table below.

    usage: check_layers.py [SRC_DIR]   (default: src)
"""
import os
import re
import sys

# The folders from the bottom up; folders in one row stand side by side
# and include nothing of each other. '' is src/ itself (main.cpp).
LAYERS = [
    ('the machine', ['pc']),
    ('the terminal and console machines', ['terminal']),
    ('the failures and the states', ['base']),
    ('the screen and the definition file', ['screen', 'file']),
    ('the session', ['session']),
    ('the editor and the script face', ['editor', 'script']),
    ('the run', ['run']),
    ('main', ['']),
]


def folder_of(module):
    return module.rsplit('/', 1)[0] if '/' in module else ''


def layer_of(module):
    folder = folder_of(module)
    for rank, (_, folders) in enumerate(LAYERS):
        if folder in folders:
            return rank
    return None


def includes(root):
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    edges = {}
    for directory, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(directory, name)
            module = os.path.splitext(os.path.relpath(path, root))[0]
            targets = edges.setdefault(module, set())
            with open(path, errors='replace') as source:
                for line in source:
                    match = include.match(line)
                    if match:
                        target = os.path.splitext(match.group(1))[0]
                        if target != module:
                            targets.add(target)
    return {module: {t for t in targets if t in edges} for module, targets in edges.items()}


def circles(edges):
    """The strongly connected groups of more than one module (Tarjan)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    sys.setrecursionlimit(10000)

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return groups


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else 'src'
    edges = includes(root)
    faults = []
    for group in circles(edges):
        faults.append('circle: ' + ' <-> '.join(group))
    for module in sorted(edges):
        rank = layer_of(module)
        if rank is None:
            faults.append('%s: its folder %s/ is not a layer of the table' % (module, folder_of(module)))
            continue
        for target in sorted(edges[module]):
            other = layer_of(target)
            if other is None or folder_of(target) == folder_of(module):
                continue
            if other > rank:
                faults.append('%s (%s) includes %s (%s), a higher layer'
                              % (module, LAYERS[rank][0], target, LAYERS[other][0]))
            elif other == rank:
                faults.append('%s includes %s: %s/ and %s/ stand side by side'
                              % (module, target, folder_of(module), folder_of(target)))
    for fault in faults:
        print(fault)
    print('layers: %d modules in %d folders, %d faults'
          % (len(edges), len({folder_of(m) for m in edges}), len(faults)))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
