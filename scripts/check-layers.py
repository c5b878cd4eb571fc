#!/usr/bin/env python3
"""Checks that every #include "..." under src/ runs down the order of rooms in
scripts/layers.txt (or stays on its own line of it).

Upward includes that remain to be removed are listed in
scripts/layers-upward.txt; an upward include missing from that list fails, and
so does a listed include that no longer exists, so the list only shrinks.

Usage: check-layers.py [--root DIR]   (DIR: the checkout, default: this script's)
"""

import argparse
import os
import re
import sys

INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_ENDINGS = ('.h', '.hpp', '.cpp', '.cc')


def read_order(path):
    """Returns {room: line rank}; fails on a room named twice."""
    ranks = {}
    rank = 0
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            for room in line.split():
                room = room.strip('/')
                if room in ranks:
                    raise SystemExit(f'{path}:{number}: room "{room}" is named twice')
                ranks[room] = rank
            rank += 1
    return ranks


def read_allowed(path):
    """Returns {(file, header): line number} of the listed upward includes."""
    allowed = {}
    if not os.path.exists(path):
        return allowed
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            parts = [p.strip() for p in line.split('->')]
            if len(parts) != 2 or not parts[0] or not parts[1]:
                raise SystemExit(f'{path}:{number}: expected "file -> header", got "{line}"')
            allowed[(parts[0], parts[1])] = number
    return allowed


def room_of(path, ranks):
    """The longest room that holds a path relative to src/, or None."""
    best = None
    for room in ranks:
        if path == room or path.startswith(room + '/') or os.path.splitext(path)[0] == room:
            if best is None or len(room) > len(best):
                best = room
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    args = parser.parse_args()
    src = os.path.join(args.root, 'src')
    ranks = read_order(os.path.join(args.root, 'scripts', 'layers.txt'))
    allowed_path = os.path.join(args.root, 'scripts', 'layers-upward.txt')
    allowed = read_allowed(allowed_path)

    faults = []
    seen = set()
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            full = os.path.join(folder, name)
            path = os.path.relpath(full, src).replace(os.sep, '/')
            own = room_of(path, ranks)
            if own is None:
                faults.append(f'src/{path}: lies in no room of scripts/layers.txt')
                continue
            with open(full, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE_LINE.match(line)
                    if not match:
                        continue
                    header = match.group(1)
                    if not os.path.exists(os.path.join(src, header)):
                        faults.append(f'src/{path}:{number}: includes "{header}", '
                                      'which is not a path under src/')
                        continue
                    target = room_of(header, ranks)
                    if target is None:
                        faults.append(f'src/{path}:{number}: includes "{header}", '
                                      'which lies in no room of scripts/layers.txt')
                        continue
                    if ranks[target] <= ranks[own]:
                        continue
                    if (path, header) in allowed:
                        seen.add((path, header))
                        continue
                    faults.append(f'src/{path}:{number}: includes "{header}": '
                                  f'{own} lies below {target}')
    for (path, header), number in sorted(allowed.items(), key=lambda item: item[1]):
        if (path, header) not in seen:
            faults.append(f'scripts/layers-upward.txt:{number}: "{path} -> {header}" no longer '
                          'runs up the order: remove it from the list')
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} layering fault(s); the order is in scripts/layers.txt', file=sys.stderr)
        return 1
    print(f'Includes follow scripts/layers.txt; {len(allowed)} listed upward include(s) remain '
          'in scripts/layers-upward.txt')
    return 0


if __name__ == '__main__':
    sys.exit(main())
