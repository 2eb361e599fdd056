#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
"""Fails when the sources of one folder include each other in a circle.

A file's unit is its name without the extension (batchexport.h and
batchexport.cpp are one unit); unit A depends on B when either of A's files
includes "B.h". Each folder given is checked on its own, and every circle
found is printed as A -> B -> ... -> A.

Usage: check-include-cycles.py FOLDER...
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)\.h"', re.MULTILINE)


def depends(folder):
    files = [p for p in folder.iterdir() if p.suffix in ('.h', '.cpp')]
    units = {p.stem for p in files}
    graph = {unit: set() for unit in units}
    for path in files:
        for included in INCLUDE.findall(path.read_text(encoding='utf-8')):
            if included in units and included != path.stem:
                graph[path.stem].add(included)
    return graph


def circles(graph):
    found = []
    state = {}  # unit -> 1 while on the path, 2 when done
    path = []

    def visit(unit):
        state[unit] = 1
        path.append(unit)
        for next_unit in sorted(graph[unit]):
            if state.get(next_unit) == 1:
                found.append(path[path.index(next_unit):] + [next_unit])
            elif next_unit not in state:
                visit(next_unit)
        path.pop()
        state[unit] = 2

    for unit in sorted(graph):
        if unit not in state:
            visit(unit)
    return found


def main(folders):
    if not folders:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    failed = False
    for folder in map(pathlib.Path, folders):
        for circle in circles(depends(folder)):
            print(f'{folder}: {" -> ".join(circle)}')
            failed = True
    if not failed:
        print(f'no include circles in {", ".join(folders)}')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
