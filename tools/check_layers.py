#!/usr/bin/env python3
"""Checks that the program's modules depend on each other one way only.

A module is a header and its source (src/screen/console.h and .cpp). The
check fails (exit status 1) when
  - modules include each other, directly or around a circle;
  - a module of platform/ includes anything outside platform/;
  - a module includes one of a higher layer than its own.

The layers, from the bottom: the platform; the failure type and the states;
the screen; the definition file with the slot table; the session; the
editor; the start-up sequence, the closing routine, the state loop and the
rest of control/; main. A module of control/ not named below counts as the
top of control/.

    usage: check_layers.py [SRC_DIR]   (default: src)
"""
import os
import re
import sys

LAYERS = [
    ('the platform', ['platform/*']),
    ('the failure type, the states and the pages', ['control/error_report', 'control/state', 'control/page',
                                                     'control/visible_name']),
    ('the screen', ['screen/*']),
    ('the definition file', ['control/unique_fd', 'control/file_calls', 'control/posix_file_calls',
                             'control/visible_name', 'control/path_walk', 'control/file_io',
                             'control/file_attributes', 'control/new_file', 'control/temporary_file',
                             'control/kept_copy', 'control/file_access', 'control/file_rewrite',
                             'control/definition_file', 'control/kept_edits']),
    ('the session', ['control/session']),
    ('the editor', ['editor/*']),
    ('the top of control/', ['control/*']),
    ('main', ['main']),
]


def layer_of(module):
    for rank, (_, patterns) in enumerate(LAYERS):
        for pattern in patterns:
            if pattern == module or (pattern.endswith('/*') and module.startswith(pattern[:-1])):
                return rank
    return len(LAYERS) - 1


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
        for target in sorted(edges[module]):
            if module.startswith('platform/') and not target.startswith('platform/'):
                faults.append('%s includes %s: platform/ includes nothing above it' % (module, target))
            elif layer_of(target) > layer_of(module):
                faults.append('%s (%s) includes %s (%s), a higher layer'
                              % (module, LAYERS[layer_of(module)][0], target, LAYERS[layer_of(target)][0]))
    for fault in faults:
        print(fault)
    print('layers: %d modules, %d faults' % (len(edges), len(faults)))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
