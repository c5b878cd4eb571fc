#!/usr/bin/env python3
"""Draws the program's icon and cursor strips into data/; the single source of
the program's pixel art.

Every picture is hand-set pixel art: an 11 x 11 design for the 16, 20 and
32 pixel icons (drawn twice as large, pixel for pixel, in the 32 pixel
strip) and for the cursor badges, and a 9 x 9 design for the 13 pixel icons.
One stroke weight per size: one pixel at 13, 16 and 20, two at 32. Every
glyph gets a one-pixel light outline and stays inside the icon's inner area,
so that the hot and pressed states' border never touches it.

Run it again after changing a glyph:   python3 scripts/make-icons.py
Enlarged pictures of every strip:      python3 scripts/make-icons.py --preview DIR
Check data/ against the script:        python3 scripts/make-icons.py --check

Strips:
  icons.multi-<n>x<n>.png   four images per icon: normal, hot, disabled, pressed
  icons.single-<n>x<n>.png  one image per icon
  cursors.32x32.png         59 cursors in the colour code of the cursor loader:
                            transparent, white, black, blue = inverted screen,
                            and one marker pixel for the hot spot (magenta on a
                            transparent, green on a white, dark green on a
                            black, cyan on an inverted pixel).

Design letters: '#' ink, 'w' white, 'k' grey, 'y' yellow, 'o' brown, 'r' red,
'g' green, 'a' blue, 'A' dark blue, 'b' light blue, 'c' pale blue, '.' empty.
"""

import os
import struct
import sys
import zlib

TRANSPARENT = (0, 0, 0, 0)
INK = (36, 40, 48, 255)
OUTLINE = (255, 255, 255, 200)
WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)
HOT_BACK = (206, 226, 248, 255)
HOT_BORDER = (38, 110, 200, 255)
PRESSED_BACK = (150, 186, 230, 255)
PRESSED_BORDER = (36, 40, 48, 255)
DISABLED_INK = (150, 152, 156, 255)
DISABLED_OUTLINE = (255, 255, 255, 110)
COLORS = {
    "#": INK, "w": WHITE, "k": (150, 154, 160, 255), "y": (246, 196, 48, 255), "o": (150, 96, 48, 255),
    "r": (210, 52, 44, 255), "g": (44, 160, 76, 255), "a": (40, 116, 210, 255), "A": (22, 58, 120, 255),
    "b": (110, 166, 230, 255), "c": (180, 210, 244, 255),
}
# Colours of the cursor code.
C_INVERT = (0, 0, 255, 255)
C_MARK_INVERT = (0, 255, 255, 255)
C_MARK_TRANSPARENT = (255, 0, 255, 255)
C_MARK_WHITE = (0, 255, 0, 255)
C_MARK_BLACK = (0, 128, 0, 255)

# 11 x 11 designs: the 16, 20 and 32 pixel icons and the cursor badges.
LARGE = {
"plus": """
...........
...........
.....#.....
.....#.....
.....#.....
..#######..
.....#.....
.....#.....
.....#.....
...........
...........""",
"minus": """
...........
...........
...........
...........
...........
..#######..
...........
...........
...........
...........
...........""",
"up": """
...........
...........
...........
.....#.....
....###....
...#####...
..#######..
.#########.
...........
...........
...........""",
"down": """
...........
...........
...........
.#########.
..#######..
...#####...
....###....
.....#.....
...........
...........
...........""",
"left": """
...........
......#....
.....##....
....###....
...####....
..#####....
...####....
....###....
.....##....
......#....
...........""",
"right": """
...........
....#......
....##.....
....###....
....####...
....#####..
....####...
....###....
....##.....
....#......
...........""",
"eye": """
...........
...........
...#####...
..#..a..#..
.#..aaa..#.
#..aa#aa..#
.#..aaa..#.
..#..a..#..
...#####...
...........
...........""",
"lock": """
...........
....###....
...#...#...
...#...#...
...#...#...
..#######..
..#yyyyy#..
..#yy#yy#..
..#yy#yy#..
..#yyyyy#..
..#######..""",
"pin": """
...........
...#####...
....#.#....
....#.#....
....#.#....
...#...#...
..#######..
.....#.....
.....#.....
.....#.....
...........""",
"options": """
...........
..#######..
...........
..#######..
...........
..#######..
...........
...#####...
....###....
.....#.....
...........""",
"close": """
...........
...........
..#.....#..
...#...#...
....#.#....
.....#.....
....#.#....
...#...#...
..#.....#..
...........
...........""",
"slower": """
...........
...........
.#.........
.##........
.###.......
.####.#####
.###.......
.##........
.#.........
...........
...........""",
"faster": """
...........
...........
.#.........
.##.....#..
.###....#..
.####.#####
.###....#..
.##.....#..
.#.........
...........
...........""",
"play": """
...........
...#.......
...##......
...###.....
...####....
...#####...
...####....
...###.....
...##......
...#.......
...........""",
"stop": """
...........
...........
..#######..
..#######..
..#######..
..#######..
..#######..
..#######..
..#######..
...........
...........""",
"copy": """
...........
.######....
.#wwww#....
.#ww######.
.#ww#wwww#.
.#ww#wwww#.
.####wwww#.
....#wwww#.
....#wwww#.
....######.
...........""",
"cycle": """
...........
....####.#.
..##....##.
.#.....###.
.#.........
.#..ryg..#.
.........#.
.###.....#.
.##....##..
.#.####....
...........""",
"multishade": """
...........
...........
...........
###########
#AAaabbccw#
#AAaabbccw#
#AAaabbccw#
###########
...........
...........
...........""",
"folder": """
...........
...........
.####......
.#yyy#####.
.#yyyyyyy#.
.#########.
.#yyyyyyy#.
.#yyyyyyy#.
.#yyyyyyy#.
.#########.
...........""",
"disk": """
...........
.#########.
.#a#www#a#.
.#a#www#a#.
.#a#####a#.
.#aaaaaaa#.
.#a#####a#.
.#a#www#a#.
.#a#www#a#.
.#########.
...........""",
"trash": """
...........
....###....
.#########.
...........
..#######..
..#.#.#.#..
..#.#.#.#..
..#.#.#.#..
..#.#.#.#..
..#######..
...........""",
"grid": """
...........
.#########.
.#...#...#.
.#...#...#.
.#...#...#.
.#########.
.#...#...#.
.#...#...#.
.#...#...#.
.#########.
...........""",
"layers": """
...........
....#######
....#kkkkk#
..#######k#
..#bbbbb#k#
#######b###
#wwwww#b#..
#wwwww###..
#wwwww#....
#######....
...........""",
"palette": """
...........
.#########.
.#rrr#ggg#.
.#rrr#ggg#.
.#rrr#ggg#.
.#########.
.#aaa#yyy#.
.#aaa#yyy#.
.#aaa#yyy#.
.#########.
...........""",
# Drawing tools.
"dotted": """
...........
.........#.
...........
.......#...
...........
.....#.....
...........
...#.......
...........
.#.........
...........""",
"pencil": """
.......###.
......#rr##
.....#yy##.
....#yy#...
...#yy#....
..#yy#.....
.#yy#......
.#o#.......
#o#........
##.........
...........""",
"brush": """
........###
.......#kk#
......#kk#.
.....#kk#..
....#kk#...
...###.....
..#aa#.....
.#aaa#.....
.#aa#......
#a##.......
##.........""",
"line": """
...........
.........#.
........#..
.......#...
......#....
.....#.....
....#......
...#.......
..#........
.#.........
...........""",
"curve": """
...........
.........#.
.........#.
........#..
.......#...
.....##....
...##......
..#........
.#.........
.#.........
...........""",
"polygon": """
...........
....#......
...#.#.....
..#...##...
.#......##.
.#.......#.
.#......#..
..#....#...
...#..#....
....##.....
...........""",
"filledpolygon": """
...........
....#......
...#a#.....
..#aaa##...
.#aaaaaa##.
.#aaaaaaa#.
.#aaaaaa#..
..#aaaa#...
...#aa#....
....##.....
...........""",
"spray": """
...#.#.....
.#...#..#..
...#...#...
.#..#......
....##.....
...####....
...#aa#....
...#aa#....
...#aa#....
...#aa#....
...####....""",
"rect": """
...........
...........
.#########.
.#.......#.
.#.......#.
.#.......#.
.#.......#.
.#.......#.
.#########.
...........
...........""",
"filledrect": """
...........
...........
.#########.
.#aaaaaaa#.
.#aaaaaaa#.
.#aaaaaaa#.
.#aaaaaaa#.
.#aaaaaaa#.
.#########.
...........
...........""",
"oval": """
...........
...#####...
..#.....#..
.#.......#.
.#.......#.
.#.......#.
.#.......#.
.#.......#.
..#.....#..
...#####...
...........""",
"filledoval": """
...........
...#####...
..#aaaaa#..
.#aaaaaaa#.
.#aaaaaaa#.
.#aaaaaaa#.
.#aaaaaaa#.
.#aaaaaaa#.
..#aaaaa#..
...#####...
...........""",
"rectpickup": """
#.#.#.#....
...........
#..........
......#....
#...#.#.#..
....#yyy#..
#.#.#yyy#..
....#yyy#..
....#####..
...........
...........""",
"freehandpickup": """
...#.#.....
.#.....#...
#.......#..
.........#.
#.....#.#.#
.#...#yyy#.
..#..#yyy#.
.....#yyy#.
.....#####.
...........
...........""",
"wandpickup": """
.#.........
###........
.#..#......
.....#.....
......#....
.......#...
....#####..
....#yyy#..
....#yyy#..
....#yyy#..
....#####..""",
"bucket": """
...........
...###.....
..#...#....
..#..#a#...
.#..#aaa#..
.#.#aaaaa#.
.##aaaaaaa#
.#.#aaaaa#a
.#..#aaa#.a
....#aa#..a
.....##....""",
"magnify": """
...........
..#####....
.#wwwww#...
#wwwwwww#..
#wwwwwww#..
#wwwwwww#..
#wwwwwww#..
.#wwwww#...
..######...
.......##..
........##.""",
"gridsnap": """
...........
.#...#...#.
###########
.#...#...#.
.#..###..#.
.#..#a#..#.
#####a#####
.#..#a#..#.
.#...#...#.
###########
.#...#...#.""",
"tileselect": """
...........
.####.####.
.#yy#.#..#.
.#yy#.#..#.
.####.####.
...........
.#.#.#.#.#.
...........
.#.......#.
...........
.#.#.#.#.#.""",
"clear": """
...........
.#########.
.#.......#.
.#.#...#.#.
.#..#.#..#.
.#...#...#.
.#..#.#..#.
.#.#...#.#.
.#.......#.
.#########.
...........""",
"text": """
...........
.#########.
.#...#...#.
.....#.....
.....#.....
.....#.....
.....#.....
.....#.....
.....#.....
....###....
...........""",
"undo": """
...........
...#.......
..##.......
.#######...
..##....#..
...#.....#.
.........#.
.........#.
........#..
.....###...
...........""",
"redo": """
...........
.......#...
.......##..
...#######.
..#....##..
.#.....#...
.#.........
.#.........
..#........
...###.....
...........""",
"hand": """
...........
....#.#....
...#w#w#.#.
...#w#w##w#
.#.#w#w#w#.
#w##wwwww#.
.#wwwwwwww#
..#wwwwww#.
...#wwwww#.
....#####..
...........""",
"antialias": """
...........
........k##
.......k##.
......k##k.
.....k##k..
....k##k...
...k##k....
..k##k.....
.k##k......
##k........
...........""",
"pipette": """
........##.
.......####
......#####
.....#.###.
....#.#....
...#.#.....
..#.#......
.#a#.......
#aa........
#a#........
##.........""",
"fixedbackground": """
...........
.#########.
.#kkkkkkk#.
.#kk#kkkk#.
.#k###kkk#.
.#######k#.
.#wwwwwww#.
.#########.
....#.#....
...#####...
...........""",
"pixelselection": """
...........
.##.##.##..
.#.......#.
.........#.
.#..#a#....
.#..aaa..#.
....#a#..#.
.#.........
.#.......#.
..##.##.##.
...........""",
"crop": """
...........
..#........
..#........
#########..
..#.....#..
..#.....#..
..#.....#..
..#.....#..
..#########
........#..
........#..""",
"stamp": """
...........
....###....
...#kkk#...
...#kkk#...
....#k#....
....#k#....
.#########.
.#kkkkkkk#.
.#########.
.#aaaaaaa#.
...........""",
"symmetry": """
.....#.....
...........
..#..#..#..
.###...###.
#.a#.#.#a.#
.###...###.
..#..#..#..
...........
.....#.....
...........
.....#.....""",
"rectselect": """
...........
...........
.##.##.##..
.#.......#.
.........#.
.#.........
.#.......#.
.........#.
.#.........
..##.##.##.
...........""",
"ovalselect": """
...........
...##.##...
..#.....#..
.#.......#.
...........
.#.......#.
.#.......#.
...........
.#.......#.
..#.....#..
...##.##...""",
"lasso": """
...........
...###.....
.##...##...
#.......##.
#.........#
.#.......#.
..##...##..
....###....
...#.......
...#.......
....##.....""",
"polygonselect": """
...........
....#......
...#.#.....
..#...#....
.#.....##..
.#.......#.
.........#.
.#......#..
..#....#...
...#.##....
...........""",
"wandselect": """
.#.....#...
###...###..
.#..#..#...
.....#.....
....#.#....
.....#.#...
........#..
.........#.
..........#
...........
...........""",
"movelayer": """
.....#.....
....###....
.....#.....
...#####...
.#.#bbb#.#.
#####b#####
.#.#bbb#.#.
...#####...
.....#.....
....###....
.....#.....""",
# Cursor badges and further pictures.
"bendh": """
...........
...........
...........
.#.......#.
..#.....#..
...#####...
...........
...........
.#...#...#.
...........
...........""",
"bendv": """
...........
...#.......
....#......
.....#.....
.....#..#..
.....#.....
.....#..#..
.....#.....
....#......
...#.......
...........""",
"rotate": """
...........
...####.#..
..#....##..
.#....###..
.#.........
.#.........
.#.......#.
..#.....#..
...#####...
...........
...........""",
"skew": """
...........
...........
....######.
....#....#.
...#....#..
...#....#..
..#....#...
..#....#...
.######....
...........
...........""",
"handle": """
...........
...........
..#######..
..#.....#..
..#.###.#..
..#.###.#..
..#.###.#..
..#.....#..
..#######..
...........
...........""",
"dot": """
...........
...........
...........
...........
....###....
....###....
....###....
...........
...........
...........
...........""",
"wait": """
...........
.#########.
..#.....#..
...#yyy#...
....#y#....
.....#.....
....#.#....
...#..y#...
..#.yyy.#..
.#########.
...........""",
"forbidden": """
...........
...#####...
..#.....#..
.#.....#.#.
.#....#..#.
.#...#...#.
.#..#....#.
.#.#.....#.
..#.....#..
...#####...
...........""",
"range": """
...........
...........
#.........#
#.........#
#.#######.#
#.#aaaaa#.#
#.#######.#
#.........#
#.........#
...........
...........""",
"stencil": """
...........
.#########.
.#kkkkkkk#.
.#kk...kk#.
.#k.....k#.
.#k.....k#.
.#k.....k#.
.#kk...kk#.
.#kkkkkkk#.
.#########.
...........""",
"multistamp": """
...........
....###.###
...#kkk#kk#
...#kkk#kk#
....#k#.#k#
....#k#.#k#
.#########.
.#kkkkkkk#.
.#########.
.#aaaaaaa#.
...........""",
"resize": """
...........
.#####.....
.##........
.#.#.......
.#..#......
.#...#.....
......#...#
.......#..#
........#.#
........##.
.....#####.""",
"move": """
.....#.....
....###....
.....#.....
.....#.....
.#...#...#.
###########
.#...#...#.
.....#.....
.....#.....
....###....
.....#.....""",
"drag": """
...........
.#########.
.#wwwwwww#.
.#wwwwwww#.
.#wwwwwww#.
.#wwwwwww#.
.#########.
...........
..#.#.#.#..
...........
...........""",
"tile": """
...........
.####.####.
.#yy#.#..#.
.#yy#.#..#.
.####.####.
...........
.####.####.
.#..#.#yy#.
.#..#.#yy#.
.####.####.
...........""",
"layerpick": """
...........
....#######
....#kkkkk#
..#######k#
..#bbbbb#k#
#######b###
#wwwww#b#..
#w#w#w###..
#wwwww#....
#######....
...........""",
"nudge": """
...........
...........
.....#.....
....###....
...#.#.#...
.....#.....
.....#.....
.....#.....
...........
.....#.....
...........""",
"addsel": """
...........
.##.##.##..
.#.......#.
.........#.
.#...#.....
.#..###..#.
.....#...#.
.#.........
.#.......#.
..##.##.##.
...........""",
"subsel": """
...........
.##.##.##..
.#.......#.
.........#.
.#.........
.#..###..#.
.........#.
.#.........
.#.......#.
..##.##.##.
...........""",
"replace": """
...........
.###.......
.#a#..#....
.###...#...
.....#####.
.......#...
...#..#....
..#####....
...#.......
.......###.
.......#y#.""",
"fillrect": """
...........
.........#.
.#######.#.
.#aaaaa#.#.
.#aaaaa#...
.#aaaaa#...
.#######...
...........
...........
...........
...........""",
"measure": """
...........
...........
...........
###########
#.#.#.#.#.#
#.#.#.#.#.#
#.........#
###########
...........
...........
...........""",
"font": """
...........
...........
....###....
...#...#...
..#.....#..
..#.....#..
..#######..
..#.....#..
..#.....#..
...........
...........""",
"warning": """
.....#.....
....#y#....
....#y#....
...#yyy#...
...#y#y#...
..#yy#yy#..
..#yy#yy#..
.#yyyyyyy#.
.#yyy#yyy#.
#yyyyyyyyy#
###########""",
}
LARGE.update({
"size": """
###########
#.........#
#......##.#
#.....#.#.#
#....#..#.#
#...#.....#
#..#......#
#.#.......#
#.##......#
#.........#
###########""",
"start": """
...........
.#.........
.#....#....
.#....##...
.#.######..
.#....##...
.#....#....
.#.........
...........
...........
...........""",
"position": """
.....#.....
.....#.....
...#####...
...#...#...
#####.#####
...#...#...
...#####...
.....#.....
.....#.....
...........
...........""",
"end": """
...........
.........#.
.....#...#.
.....##..#.
.#######.#.
.....##..#.
.....#...#.
.........#.
...........
...........
...........""",
"angle": """
..........#
.........#.
........#..
.......#...
......#....
.....#a....
....#..a...
...#....a..
..#.....a..
.#......a..
###########""",
"stereo": """
...........
...........
...........
###########
#rrrr#aaaa#
#rrrr#aaaa#
#rrr#.#aaa#
####...####
...........
...........
...........""",
})

# 9 x 9 designs: the 13 pixel icons.
SMALL = {
"size": """
#########
#.......#
#.....#.#
#....##.#
#...#.#.#
#..#....#
#.#.....#
#.......#
#########""",
"brush": """
......###
.....#kk#
....#kk#.
...#kk#..
..###....
.#aa#....
#aaa#....
#aa#.....
##.......""",
"fontchar": """
.........
...###...
..#...#..
.#.....#.
.#######.
.#.....#.
.#.....#.
.........
.........""",
"start": """
.........
.#.......
.#...#...
.#...##..
.#######.
.#...##..
.#...#...
.#.......
.........""",
"position": """
....#....
....#....
..#####..
..#...#..
###.#.###
..#...#..
..#####..
....#....
....#....""",
"end": """
.........
.......#.
...#...#.
...##..#.
######.#.
...##..#.
...#...#.
.......#.
.........""",
"eye": """
.........
..#####..
.#..a..#.
#..a#a..#
.#..a..#.
..#####..
.........
.........
.........""",
"lock": """
...###...
..#...#..
..#...#..
.#######.
.#yyyyy#.
.#yy#yy#.
.#yy#yy#.
.#yyyyy#.
.#######.""",
"grid": """
#########
#...#...#
#...#...#
#...#...#
#########
#...#...#
#...#...#
#...#...#
#########""",
"warning": """
....#....
...#y#...
...#y#...
..#y#y#..
..#y#y#..
.#yyyyy#.
.#yy#yy#.
#yyyyyyy#
#########""",
"angle": """
........#
.......#.
......#..
.....#...
....#....
...#a....
..#..a...
.#...a...
#########""",
"stereo": """
.........
.........
#########
#rrr#aaa#
#rrr#aaa#
#rr#.#aa#
###...###
.........
.........""",
"tile": """
####.####
#yy#.#..#
#yy#.#..#
####.####
.........
####.####
#..#.#yy#
#..#.#yy#
####.####""",
"up": """
.........
.........
....#....
...###...
..#####..
.#######.
.........
.........
.........""",
"down": """
.........
.........
.........
.#######.
..#####..
...###...
....#....
.........
.........""",
"left": """
.........
.....#...
....##...
...###...
..####...
...###...
....##...
.....#...
.........""",
"right": """
.........
...#.....
...##....
...###...
...####..
...###...
...##....
...#.....
.........""",
"close": """
.........
.#.....#.
..#...#..
...#.#...
....#....
...#.#...
..#...#..
.#.....#.
.........""",
}


def parse(text, size, name):
    rows = [row for row in text.strip("\n").split("\n")]
    if len(rows) != size or any(len(row) != size for row in rows):
        raise ValueError("glyph %s is not %d x %d" % (name, size, size))
    for row in rows:
        for ch in row:
            if ch != "." and ch not in COLORS:
                raise ValueError("glyph %s uses the unknown letter %r" % (name, ch))
    return rows


LARGE = {name: parse(text, 11, name) for name, text in LARGE.items()}
SMALL = {name: parse(text, 9, name) for name, text in SMALL.items()}


def over(top, below):
    """The colour of top drawn over below (straight, not premultiplied alpha)."""
    if top[3] == 255 or below[3] == 0:
        return top
    a = top[3] + below[3] * (255 - top[3]) // 255
    rgb = tuple((top[k] * top[3] + below[k] * below[3] * (255 - top[3]) // 255) // a for k in range(3))
    return rgb + (a,)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[TRANSPARENT] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def get(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.px[y][x]
        return TRANSPARENT

    def fill(self, x, y, w, h, c):
        for j in range(h):
            for i in range(w):
                self.set(x + i, y + j, c)

    def rect(self, x, y, w, h, c):
        for i in range(w):
            self.set(x + i, y, c)
            self.set(x + i, y + h - 1, c)
        for j in range(h):
            self.set(x, y + j, c)
            self.set(x + w - 1, y + j, c)

    def blit(self, other, ox, oy):
        """Draws other over this canvas, blending its partly transparent pixels."""
        for y in range(other.h):
            for x in range(other.w):
                p = other.px[y][x]
                if p[3]:
                    self.set(ox + x, oy + y, over(p, self.get(ox + x, oy + y)))

    def outline(self, c):
        """A one-pixel ring of colour c around every drawn pixel (eight neighbours)."""
        marks = []
        for y in range(self.h):
            for x in range(self.w):
                if self.px[y][x][3] == 0 and any(
                        self.get(x + dx, y + dy)[3] and self.get(x + dx, y + dy) != c
                        for dy in (-1, 0, 1) for dx in (-1, 0, 1)):
                    marks.append((x, y))
        for x, y in marks:
            self.px[y][x] = c

    def outside_outline(self, c):
        """A one-pixel ring of colour c around the drawing, outside only: holes
        inside a glyph (the cells of a grid, the inside of a ring) stay clear."""
        outside = set()
        todo = [(x, y) for x in range(self.w) for y in (0, self.h - 1)] + \
               [(x, y) for y in range(self.h) for x in (0, self.w - 1)]
        while todo:
            x, y = todo.pop()
            if (x, y) in outside or not (0 <= x < self.w and 0 <= y < self.h) or self.px[y][x][3]:
                continue
            outside.add((x, y))
            todo.extend(((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)))
        marks = [(x, y) for x, y in outside
                 if any(self.get(x + dx, y + dy)[3] for dy in (-1, 0, 1) for dx in (-1, 0, 1))]
        for x, y in marks:
            self.px[y][x] = c

    def bounds(self):
        xs = [x for y in range(self.h) for x in range(self.w) if self.px[y][x][3]]
        ys = [y for y in range(self.h) for x in range(self.w) if self.px[y][x][3]]
        return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def write_png(path, canvas):
    raw = bytearray()
    for row in canvas.px:
        raw.append(0)
        for p in row:
            raw.extend(p)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def design_canvas(rows, scale=1, colors=None):
    """A design drawn scale times as large, pixel for pixel."""
    n = len(rows)
    cv = Canvas(n * scale, n * scale)
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch != ".":
                c = colors(ch) if colors else COLORS[ch]
                cv.fill(x * scale, y * scale, scale, scale, c)
    return cv


def glyph_image(rows, s, scale=1):
    """The glyph centred in an s x s image with its light outline. The glyph
    and its outline keep one pixel clear of the image's edge, where the hot
    and pressed states draw their border."""
    glyph = design_canvas(rows, scale)
    x0, y0, x1, y1 = glyph.bounds()
    w, h = x1 - x0 + 1, y1 - y0 + 1
    image = Canvas(s, s)
    ox, oy = (s - w) // 2 - x0, (s - h) // 2 - y0
    image.blit(glyph, ox, oy)
    image.outside_outline(OUTLINE)
    x0, y0, x1, y1 = image.bounds()
    if x0 < 1 or y0 < 1 or x1 > s - 2 or y1 > s - 2:
        raise ValueError("a glyph reaches the border of its %d pixel image" % s)
    return image


def icon_states(normal):
    """The four images of a multi-strip icon: the glyph stays where it is in
    every state; only the background and the border change."""
    s = normal.w
    hot = Canvas(s, s)
    hot.fill(0, 0, s, s, HOT_BACK)
    hot.rect(0, 0, s, s, HOT_BORDER)
    hot.blit(normal, 0, 0)
    disabled = Canvas(s, s)
    for y in range(s):
        for x in range(s):
            p = normal.px[y][x]
            if p == OUTLINE:
                disabled.px[y][x] = DISABLED_OUTLINE
            elif p[3]:
                # Light greys for the fills, mid grey for the ink: the shapes stay readable.
                lum = (p[0] * 299 + p[1] * 587 + p[2] * 114) // 1000
                g = DISABLED_INK[0] + lum * (236 - DISABLED_INK[0]) // 255
                disabled.px[y][x] = (g, g, g, 255)
    pressed = Canvas(s, s)
    pressed.fill(0, 0, s, s, PRESSED_BACK)
    pressed.rect(0, 0, s, s, PRESSED_BORDER)
    pressed.blit(normal, 0, 0)
    return [normal, hot, disabled, pressed]


def make_strip(images, s):
    strip = Canvas(s * len(images), s)
    for i, image in enumerate(images):
        strip.blit(image, i * s, 0)
    return strip


# --- The icons of each strip, in order ---------------------------------------

# The 16 and 20 pixel multi strips (four images per icon, so icon i starts at
# image 4 i).
MULTI_SMALL = ["plus", "minus", "cycle", "up", "down", "left", "right", "eye", "lock", "pin", "options",
               "close", "slower", "faster", "play", "stop", "copy", "multishade", "folder", "disk", "trash",
               "grid", "layers", "palette"]
# The 32 pixel multi strip: the tool box.
MULTI_LARGE = ["dotted", "pencil", "line", "polygon", "filledpolygon", "curve", "spray", "rect", "filledrect",
               "oval", "filledoval", "rectpickup", "brush", "freehandpickup", "wandpickup", "bucket", "magnify",
               "gridsnap", "tileselect", "clear", "text", "undo", "redo", "hand", "antialias", "pipette",
               "fixedbackground", "pixelselection", "crop", "stamp", "symmetry", "eye", "lock", "layers",
               "rectselect", "ovalselect", "lasso", "polygonselect", "wandselect", "movelayer"]
# The 13 and 16 pixel single strips (one image per icon).
SINGLE = ["size", "brush", "fontchar", "start", "position", "end", "eye", "lock", "grid", "warning", "angle",
          "stereo", "tile", "up", "down", "left", "right", "close"]
SINGLE_LARGE_NAMES = {"fontchar": "font"}

# Every icon index the program's windows name, with the glyph that must be
# there: (strip, index as the windows pass it, glyph, use).
NAMED_ICONS = [
    ("multi16", 8, "cycle", "gradient row: colour cycling switch"),
    ("multi16", 36, "pin", "tool window title bar: pin"),
    ("multi16", 40, "options", "tool window title bar: options menu"),
    ("multi16", 44, "close", "tool window title bar: close"),
    ("multi16", 48, "slower", "animation window title bar: slower playback"),
    ("multi16", 52, "faster", "animation window title bar: faster playback"),
    ("multi16", 68, "multishade", "gradient row: multi-shade switch"),
    ("single13", 0, "size", "status line and object info: project or object size"),
    ("single13", 1, "brush", "status line: brush"),
    ("single13", 2, "fontchar", "status line: font character"),
    ("single13", 3, "start", "object info: start point"),
    ("single13", 4, "position", "object info: canvas position"),
    ("single13", 5, "end", "object info: end point"),
    ("single13", 9, "warning", "settings frames: warning sign"),
    ("single13", 10, "angle", "object info: angle"),
    ("single13", 11, "stereo", "status line: stereo drawing"),
    ("single13", 12, "tile", "status line: tile"),
    ("multi32", 0, "dotted", "tool box: dotted painting"),
    ("multi32", 4, "pencil", "tool box: painting"),
    ("multi32", 8, "line", "tool box: line"),
    ("multi32", 12, "polygon", "tool box: polygon"),
    ("multi32", 16, "filledpolygon", "tool box: filled polygon"),
    ("multi32", 20, "curve", "tool box: curve"),
    ("multi32", 24, "spray", "tool box: spray"),
    ("multi32", 28, "rect", "tool box: rectangle"),
    ("multi32", 32, "filledrect", "tool box: filled rectangle"),
    ("multi32", 36, "oval", "tool box: oval"),
    ("multi32", 40, "filledoval", "tool box: filled oval"),
    ("multi32", 44, "rectpickup", "tool box: rectangular brush pick-up"),
    ("multi32", 52, "freehandpickup", "tool box: freehand brush pick-up"),
    ("multi32", 56, "wandpickup", "tool box: magic wand brush pick-up"),
    ("multi32", 60, "bucket", "tool box: flood fill"),
    ("multi32", 64, "magnify", "tool box: magnify"),
    ("multi32", 68, "gridsnap", "tool box: grid snap"),
    ("multi32", 72, "tileselect", "tool box: tile selection"),
    ("multi32", 76, "clear", "tool box: clear frames"),
    ("multi32", 80, "text", "tool box: text brush"),
    ("multi32", 84, "undo", "tool box: undo"),
    ("multi32", 88, "redo", "tool box: redo"),
    ("multi32", 92, "hand", "tool box: move canvas"),
    ("multi32", 96, "antialias", "tool box: anti-aliasing"),
    ("multi32", 100, "pipette", "tool box: pipette"),
    ("multi32", 104, "fixedbackground", "tool box: fixed background"),
    ("multi32", 108, "pixelselection", "tool box: pixel selection"),
    ("multi32", 112, "crop", "tool box: crop"),
    ("multi32", 120, "symmetry", "tool box: symmetry"),
    ("multi32", 136, "rectselect", "tool box: rectangle selection"),
    ("multi32", 140, "ovalselect", "tool box: oval selection"),
    ("multi32", 148, "polygonselect", "tool box: polygon selection"),
    ("multi32", 152, "wandselect", "tool box: magic wand selection"),
    ("multi32", 156, "movelayer", "tool box: move layer"),
]


def check_named_icons():
    lists = {"multi16": (MULTI_SMALL, 4), "multi32": (MULTI_LARGE, 4), "single13": (SINGLE, 1)}
    for strip, index, glyph, use in NAMED_ICONS:
        names, per_icon = lists[strip]
        if index % per_icon or index // per_icon >= len(names) or names[index // per_icon] != glyph:
            raise ValueError("%s index %d (%s) does not show %s" % (strip, index, use, glyph))


# --- Cursors ------------------------------------------------------------------
# Kinds: "cross" (a crosshair whose centre is the hot spot, with a badge at
# the lower right), "arrow" (a pointer whose tip is the hot spot, with an
# optional badge), "picture" (the glyph itself twice as large, its hot spot
# at the named design cell).
CROSS_CENTRE = (10, 10)
CURSORS = {
    1: ("cross", "pencil"), 2: ("cross", "dotted"), 3: ("cross", "bucket"), 4: ("cross", "rect"),
    5: ("picture", "magnify", (4, 4)), 6: ("cross", "oval"), 7: ("cross", "line"), 8: ("cross", "spray"),
    9: ("cross", "rectpickup"), 10: ("cross", "filledrect"), 11: ("cross", "filledoval"),
    12: ("cross", "resize"), 13: ("cross", "bendh"), 14: ("cross", "bendv"), 15: ("cross", "rotate"),
    16: ("cross", "skew"), 17: ("cross", "polygon"), 18: ("cross", "filledpolygon"), 19: ("cross", "curve"),
    20: ("picture", "hand", (5, 6)), 21: ("cross", "handle"), 22: ("cross", "symmetry"),
    23: ("cross", "wandpickup"), 24: ("cross", "crop"), 25: ("arrow", None), 26: ("arrow", "move"),
    27: ("arrow", "forbidden"), 28: ("picture", "pipette", (0, 10)), 29: ("arrow", "drag"),
    30: ("cross", "stencil"), 31: ("cross", "dot"), 32: ("cross", "text"), 33: ("arrow", "rectselect"),
    34: ("arrow", "range"), 35: ("arrow", "wait"), 36: ("cross", "tile"), 37: ("cross", "layerpick"),
    38: ("cross", "rectselect"), 39: ("cross", "ovalselect"), 40: ("cross", "polygonselect"),
    41: ("cross", "wandselect"), 42: ("cross", "replace"), 43: ("cross", "fillrect"),
    44: ("cross", "freehandpickup"), 45: ("cross", "movelayer"), 46: ("cross", "stamp"), 47: ("cross", "eye"),
    48: ("cross", "gridsnap"), 49: ("cross", "addsel"), 50: ("cross", "subsel"), 51: ("cross", "copy"),
    52: ("cross", "lock"), 53: ("cross", "up"), 54: ("cross", "down"), 55: ("cross", "left"),
    56: ("cross", "right"), 57: ("cross", "layers"), 58: ("picture", "move", (5, 5)),
    59: ("cross", "multistamp"),
}
# What the program's parts use the numbered cursors for, where they say so.
CURSOR_USES = {
    3: "fill", 4: "rectangle", 5: "magnify", 6: "oval", 7: "line", 10: "filled rectangle",
    11: "filled oval", 12: "brush transformation", 13: "bend horizontally", 14: "bend vertically",
    17: "polygon", 18: "filled polygon", 19: "curve", 24: "crop", 25: "palette: single select",
    26: "palette: move", 27: "palette: move not possible here", 28: "pick colour", 29: "palette: drag",
    30: "stencil", 33: "palette: rectangle select", 34: "palette: range select",
    35: "palette: quick action waiting", 58: "move selection", 59: "multi-frame stamp",
}


def cursor_colors(ch):
    return WHITE if ch == "w" else BLACK


def badge(rows):
    g = design_canvas(rows, 1, cursor_colors)
    g.outline(WHITE)
    return g


def pointer(cv):
    """A plain arrow pointer, black with a white edge, tip at (1, 1)."""
    shape = ["#", "##", "#w#", "#ww#", "#www#", "#wwww#", "#wwwww#", "#wwwwww#", "#wwwwwww#",
             "#wwwwwwww#", "#wwwww#####", "#ww#ww#", "#w#.#ww#", "##..#ww#", "#....#ww#", ".....#ww#",
             "......##"]
    for y, row in enumerate(shape):
        for x, ch in enumerate(row):
            if ch == "#":
                cv.set(1 + x, 1 + y, BLACK)
            elif ch == "w":
                cv.set(1 + x, 1 + y, WHITE)
    cv.outline(WHITE)


def crosshair(cv, x, y, arm=7, gap=2):
    for d in range(gap, gap + arm):
        for px, py in ((x - d, y), (x + d, y), (x, y - d), (x, y + d)):
            cv.set(px, py, C_INVERT)


def cursor_image(n):
    spec = CURSORS[n]
    cv = Canvas(32, 32)
    kind = spec[0]
    if kind == "cross":
        crosshair(cv, *CROSS_CENTRE)
        b = badge(LARGE[spec[1]])
        cv.blit(b, 32 - b.w, 32 - b.h)
        hot = CROSS_CENTRE
        mark = C_MARK_TRANSPARENT
    elif kind == "arrow":
        pointer(cv)
        if spec[1]:
            b = badge(LARGE[spec[1]])
            cv.blit(b, 32 - b.w, 32 - b.h)
        hot = (1, 1)
        mark = C_MARK_BLACK
    else:
        picture = design_canvas(LARGE[spec[1]], 2, cursor_colors)
        picture.outline(WHITE)
        cv.blit(picture, 2, 2)
        cx, cy = spec[2]
        hot = (2 + 2 * cx, 2 + 2 * cy)
        under = cv.get(*hot)
        mark = {WHITE: C_MARK_WHITE, BLACK: C_MARK_BLACK}.get(under, C_MARK_TRANSPARENT)
    cv.set(hot[0], hot[1], mark)
    return cv


def cursor_hot_spots():
    """Cursor number -> hot spot, as the cursor loader finds it."""
    return {n: next((x, y) for y in range(31, -1, -1) for x in range(31, -1, -1)
                    if cursor_image(n).px[y][x] in (C_MARK_INVERT, C_MARK_TRANSPARENT, C_MARK_WHITE,
                                                    C_MARK_BLACK))
            for n in CURSORS}


# --- Strips ---------------------------------------------------------------------

def strips():
    """File name -> (canvas, image size)."""
    check_named_icons()
    result = {}
    for s, offset_scale in ((32, 2), (20, 1), (16, 1)):
        names = MULTI_LARGE if s == 32 else MULTI_SMALL
        images = []
        for name in names:
            images.extend(icon_states(glyph_image(LARGE[name], s, offset_scale)))
        result["icons.multi-%dx%d.png" % (s, s)] = (make_strip(images, s), s)
    result["icons.single-16x16.png"] = (
        make_strip([glyph_image(LARGE[SINGLE_LARGE_NAMES.get(n, n)], 16) for n in SINGLE], 16), 16)
    result["icons.single-13x13.png"] = (make_strip([glyph_image(SMALL[n], 13) for n in SINGLE], 13), 13)
    cursors = [cursor_image(n) for n in range(1, 60)]
    for i, a in enumerate(cursors):
        for j in range(i):
            if a.px == cursors[j].px:
                raise ValueError("cursors %d and %d look the same" % (j + 1, i + 1))
    result["cursors.32x32.png"] = (make_strip(cursors, 32), 32)
    return result


def enlarged(strip, size, factor, per_row):
    """The strip's images enlarged on a checkerboard, per_row images a row."""
    count = strip.w // size
    cell = size * factor + 4
    rows = (count + per_row - 1) // per_row
    out = Canvas(min(count, per_row) * cell, rows * cell)
    out.fill(0, 0, out.w, out.h, (255, 255, 255, 255))
    for i in range(count):
        left, top = (i % per_row) * cell + 2, (i // per_row) * cell + 2
        for y in range(size):
            for x in range(size):
                checker = (214, 214, 214, 255) if (x + y) % 2 else (240, 240, 240, 255)
                p = strip.px[y][i * size + x]
                a = p[3] / 255.0
                c = tuple(int(round(p[k] * a + checker[k] * (1 - a))) for k in range(3)) + (255,)
                out.fill(left + x * factor, top + y * factor, factor, factor, c)
    return out


def read_png_pixels(path):
    """The RGBA rows of a PNG file as this script writes it (8-bit RGBA, no filters)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            if depth != 8 or color != 6:
                return None
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + 4 * width
    rows = []
    for y in range(height):
        line = raw[y * stride:(y + 1) * stride]
        if line[0] != 0:
            return None
        rows.append([tuple(line[1 + 4 * x:5 + 4 * x]) for x in range(width)])
    return rows


def check(out):
    """True when every strip in data/ is exactly what this script draws."""
    same = True
    for name, (canvas, _) in strips().items():
        path = os.path.join(out, name)
        try:
            pixels = read_png_pixels(path)
        except (OSError, ValueError, struct.error, zlib.error):
            pixels = None
        if pixels != canvas.px:
            print("%s differs from what scripts/make-icons.py draws" % name)
            same = False
    return same


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
    preview = None
    if len(sys.argv) == 2 and sys.argv[1] == "--check":
        sys.exit(0 if check(out) else 1)
    if len(sys.argv) == 3 and sys.argv[1] == "--preview":
        preview = sys.argv[2]
        os.makedirs(preview, exist_ok=True)
    elif len(sys.argv) != 1:
        sys.exit("usage: make-icons.py [--check | --preview DIR]")
    for name, (canvas, size) in strips().items():
        if preview:
            per_row = 8 if "cursors" in name else (12 if "single" in name else 8)
            write_png(os.path.join(preview, name), enlarged(canvas, size, 8 if size <= 20 else 4, per_row))
        else:
            write_png(os.path.join(out, name), canvas)


if __name__ == "__main__":
    main()
