#!/usr/bin/env python3
"""Draws the program's system font, data/fonts/system-font.bmp: a glyph strip
of hand-set 3 x 5 pixel characters that the program writes its own labels
with (the tile indexes on the canvas). The start-up copies it into the fonts
folder of the user data.

Strip layout: row 0 is the marker row; pixel (0, 0) holds the marker colour
(index 1), pixel (1, 0) the transparent colour (index 0), and every further
marker pixel separates two characters. Rows 1 to 5 hold the characters for the
codes 33 ("!") to 96 ("`") in order; small letters fall back to the capitals.
Ink is index 2 (white).

Run it again after changing a glyph:   python3 scripts/make-system-font.py
Check data/ against the script:        python3 scripts/make-system-font.py --check
"""

import os
import struct
import sys

GLYPHS = {
    '!': ["#", "#", "#", ".", "#"],
    '"': ["#.#", "#.#", "...", "...", "..."],
    '#': ["#.#", "###", "#.#", "###", "#.#"],
    '$': [".##", "##.", ".#.", ".##", "##."],
    '%': ["#.#", "..#", ".#.", "#..", "#.#"],
    '&': [".#.", "#.#", ".#.", "#.#", ".##"],
    "'": ["#", "#", ".", ".", "."],
    '(': [".#", "#.", "#.", "#.", ".#"],
    ')': ["#.", ".#", ".#", ".#", "#."],
    '*': ["...", "#.#", ".#.", "#.#", "..."],
    '+': ["...", ".#.", "###", ".#.", "..."],
    ',': ["..", "..", "..", ".#", "#."],
    '-': ["...", "...", "###", "...", "..."],
    '.': [".", ".", ".", ".", "#"],
    '/': ["..#", "..#", ".#.", "#..", "#.."],
    '0': ["###", "#.#", "#.#", "#.#", "###"],
    '1': [".#.", "##.", ".#.", ".#.", "###"],
    '2': ["###", "..#", "###", "#..", "###"],
    '3': ["###", "..#", ".##", "..#", "###"],
    '4': ["#.#", "#.#", "###", "..#", "..#"],
    '5': ["###", "#..", "###", "..#", "###"],
    '6': ["###", "#..", "###", "#.#", "###"],
    '7': ["###", "..#", ".#.", ".#.", ".#."],
    '8': ["###", "#.#", "###", "#.#", "###"],
    '9': ["###", "#.#", "###", "..#", "###"],
    ':': [".", "#", ".", "#", "."],
    ';': ["..", ".#", "..", ".#", "#."],
    '<': ["..#", ".#.", "#..", ".#.", "..#"],
    '=': ["...", "###", "...", "###", "..."],
    '>': ["#..", ".#.", "..#", ".#.", "#.."],
    '?': ["###", "..#", ".##", "...", ".#."],
    '@': ["###", "#.#", "#.#", "#..", "###"],
    'A': [".#.", "#.#", "###", "#.#", "#.#"],
    'B': ["##.", "#.#", "##.", "#.#", "##."],
    'C': [".##", "#..", "#..", "#..", ".##"],
    'D': ["##.", "#.#", "#.#", "#.#", "##."],
    'E': ["###", "#..", "##.", "#..", "###"],
    'F': ["###", "#..", "##.", "#..", "#.."],
    'G': [".##", "#..", "#.#", "#.#", ".##"],
    'H': ["#.#", "#.#", "###", "#.#", "#.#"],
    'I': ["###", ".#.", ".#.", ".#.", "###"],
    'J': ["..#", "..#", "..#", "#.#", ".#."],
    'K': ["#.#", "#.#", "##.", "#.#", "#.#"],
    'L': ["#..", "#..", "#..", "#..", "###"],
    'M': ["#...#", "##.##", "#.#.#", "#...#", "#...#"],
    'N': ["#..#", "##.#", "#.##", "#..#", "#..#"],
    'O': [".#.", "#.#", "#.#", "#.#", ".#."],
    'P': ["##.", "#.#", "##.", "#..", "#.."],
    'Q': [".#.", "#.#", "#.#", "#.#", ".##"],
    'R': ["##.", "#.#", "##.", "#.#", "#.#"],
    'S': [".##", "#..", ".#.", "..#", "##."],
    'T': ["###", ".#.", ".#.", ".#.", ".#."],
    'U': ["#.#", "#.#", "#.#", "#.#", "###"],
    'V': ["#.#", "#.#", "#.#", "#.#", ".#."],
    'W': ["#...#", "#...#", "#.#.#", "##.##", "#...#"],
    'X': ["#.#", "#.#", ".#.", "#.#", "#.#"],
    'Y': ["#.#", "#.#", ".#.", ".#.", ".#."],
    'Z': ["###", "..#", ".#.", "#..", "###"],
    '[': ["##", "#.", "#.", "#.", "##"],
    '\\': ["#..", "#..", ".#.", "..#", "..#"],
    ']': ["##", ".#", ".#", ".#", "##"],
    '^': [".#.", "#.#", "...", "...", "..."],
    '_': ["...", "...", "...", "...", "###"],
    '`': ["#.", ".#", "..", "..", ".."],
}

HEIGHT = 5
TRANSPARENT, MARKER, INK = 0, 1, 2
PALETTE = [(0, 0, 0), (255, 0, 255), (255, 255, 255)] + [(0, 0, 0)] * 253


def strip():
    """The rows of the glyph strip, as lists of palette indexes."""
    codes = [chr(c) for c in range(33, 97)]
    for c in codes:
        rows = GLYPHS[c]
        assert len(rows) == HEIGHT and len({len(r) for r in rows}) == 1, c
    # The first glyph starts at column 1, whose marker-row pixel is the
    # transparent colour.
    marker = [MARKER]
    body = [[TRANSPARENT] for _ in range(HEIGHT)]
    for i, c in enumerate(codes):
        if i > 0:
            marker.append(MARKER)
            for y in range(HEIGHT):
                body[y].append(TRANSPARENT)
        rows = GLYPHS[c]
        marker.extend([TRANSPARENT] * len(rows[0]))
        for y in range(HEIGHT):
            body[y].extend(INK if p == '#' else TRANSPARENT for p in rows[y])
    marker.append(MARKER)
    for y in range(HEIGHT):
        body[y].append(TRANSPARENT)
    return [marker] + body


def bmp(rows):
    """An uncompressed 8-bit BMP with a 256-entry palette, rows bottom-up."""
    width, height = len(rows[0]), len(rows)
    stride = (width + 3) // 4 * 4
    pixels = b"".join(bytes(r) + b"\0" * (stride - width) for r in reversed(rows))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    return header + info + palette + pixels


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = os.path.join(root, "data", "fonts", "system-font.bmp")
    data = bmp(strip())
    if "--check" in sys.argv:
        with open(target, "rb") as f:
            if f.read() != data:
                print("data/fonts/system-font.bmp differs from the script's glyphs")
                return 1
        return 0
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target + ".tmp", "wb") as f:
        f.write(data)
    os.replace(target + ".tmp", target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
