#!/usr/bin/env python3
"""Draws the program's icon and cursor strips into data/.

Every picture is our own simple pixel art, drawn here from lines, boxes and
circles, and written as RGBA PNG files with nothing but the standard library.
Run it again after changing a glyph:  python3 scripts/make-icons.py

Strips:
  icons.multi-<n>x<n>.png   four images per icon: normal, hot, disabled, pressed
  icons.single-<n>x<n>.png  one image per icon
  cursors.32x32.png         59 cursors in the colour code of the cursor loader:
                            grey/transparent = transparent, white, black,
                            blue = inverted screen, and the marker colours
                            magenta/green/cyan/dark green for the hot spot.
"""

import os
import struct
import zlib

TRANSPARENT = (0, 0, 0, 0)
INK = (40, 44, 52, 255)
ACCENT = (38, 110, 200, 255)
RED = (200, 48, 40, 255)
GREEN = (40, 150, 70, 255)
YELLOW = (240, 190, 40, 255)
WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)
HOT_BACK = (196, 222, 250, 255)
PRESSED_BACK = (120, 168, 226, 255)
# Colours of the cursor code.
C_INVERT = (0, 0, 255, 255)
C_MARK_INVERT = (0, 255, 255, 255)
C_MARK_TRANSPARENT = (255, 0, 255, 255)
C_MARK_BLACK = (0, 128, 0, 255)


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

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def thick_line(self, x0, y0, x1, y1, c, t):
        for o in range(t):
            if abs(x1 - x0) >= abs(y1 - y0):
                self.line(x0, y0 + o, x1, y1 + o, c)
            else:
                self.line(x0 + o, y0, x1 + o, y1, c)

    def rect(self, x, y, w, h, c):
        for i in range(w):
            self.set(x + i, y, c)
            self.set(x + i, y + h - 1, c)
        for j in range(h):
            self.set(x, y + j, c)
            self.set(x + w - 1, y + j, c)

    def fill(self, x, y, w, h, c):
        for j in range(h):
            for i in range(w):
                self.set(x + i, y + j, c)

    def circle(self, cx, cy, r, c, filled=False):
        for y in range(cy - r - 1, cy + r + 2):
            for x in range(cx - r - 1, cx + r + 2):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if (filled and d <= r + 0.3) or (not filled and abs(d - r) < 0.55):
                    self.set(x, y, c)

    def outline(self, c):
        """Gives every drawn shape a one-pixel border of colour c."""
        marks = []
        for y in range(self.h):
            for x in range(self.w):
                if self.px[y][x][3] == 0:
                    for dy in (-1, 0, 1):
                        for dx in (-1, 0, 1):
                            n = self.get(x + dx, y + dy)
                            if n[3] != 0 and n != c:
                                marks.append((x, y))
        for x, y in marks:
            self.px[y][x] = c

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                p = other.px[y][x]
                if p[3]:
                    self.set(ox + x, oy + y, p)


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


# Glyphs: each draws into an s x s canvas in colour c, using positions
# relative to the size so that one drawing serves 13, 16, 20 and 32 pixels.

def p(s, f):
    return int(round(f * (s - 1)))


def g_plus(cv, s, c):
    t = max(1, s // 8)
    cv.fill(p(s, .2), s // 2 - t // 2, p(s, .6) + 1, t, c)
    cv.fill(s // 2 - t // 2, p(s, .2), t, p(s, .6) + 1, c)


def g_minus(cv, s, c):
    t = max(1, s // 8)
    cv.fill(p(s, .2), s // 2 - t // 2, p(s, .6) + 1, t, c)


def g_close(cv, s, c):
    t = max(1, s // 10)
    a, b = p(s, .25), p(s, .75)
    cv.thick_line(a, a, b, b, c, t)
    cv.thick_line(a, b, b, a, c, t)


def g_pin(cv, s, c):
    # A push pin seen from the side: round head, collar, needle.
    cv.circle(p(s, .5), p(s, .3), max(2, s // 6), c, filled=True)
    cv.fill(p(s, .3), p(s, .5), p(s, .4) + 1, max(1, s // 10), c)
    cv.line(p(s, .5), p(s, .55), p(s, .5), p(s, .95), c)


def g_options(cv, s, c):
    # Three short bars and a small down triangle: a menu.
    t = max(1, s // 12)
    for i, f in enumerate((.25, .45, .65)):
        cv.fill(p(s, .15), p(s, f), p(s, .45), t, c)
    for i in range(max(2, s // 6)):
        cv.line(p(s, .65) + i, p(s, .45) + i, p(s, .95) - i, p(s, .45) + i, c)


def g_arrow(direction):
    def draw(cv, s, c):
        n = max(3, s // 3)
        cx, cy = s // 2, s // 2
        for i in range(n):
            if direction == "up":
                cv.line(cx - i, cy - n // 2 + i, cx + i, cy - n // 2 + i, c)
            elif direction == "down":
                cv.line(cx - i, cy + n // 2 - i, cx + i, cy + n // 2 - i, c)
            elif direction == "left":
                cv.line(cx - n // 2 + i, cy - i, cx - n // 2 + i, cy + i, c)
            else:
                cv.line(cx + n // 2 - i, cy - i, cx + n // 2 - i, cy + i, c)
    return draw


def g_eye(cv, s, c):
    cv.circle(s // 2, s // 2, max(2, s // 3), c)
    cv.circle(s // 2, s // 2, max(1, s // 8), c, filled=True)


def g_lock(cv, s, c):
    cv.fill(p(s, .2), p(s, .45), p(s, .6) + 1, p(s, .45), c)
    cv.circle(s // 2, p(s, .4), max(2, s // 5), c)
    cv.fill(p(s, .2), p(s, .45), p(s, .6) + 1, p(s, .45), c)


def g_folder(cv, s, c):
    cv.fill(p(s, .1), p(s, .3), p(s, .8) + 1, p(s, .55), c)
    cv.fill(p(s, .1), p(s, .2), p(s, .35), p(s, .12) + 1, c)


def g_disk(cv, s, c):
    cv.fill(p(s, .15), p(s, .15), p(s, .7) + 1, p(s, .7) + 1, c)
    cv.fill(p(s, .3), p(s, .15), p(s, .4), p(s, .25), WHITE)
    cv.fill(p(s, .25), p(s, .6), p(s, .5), p(s, .2), WHITE)


def g_trash(cv, s, c):
    cv.fill(p(s, .2), p(s, .2), p(s, .6) + 1, max(1, s // 10), c)
    cv.rect(p(s, .3), p(s, .3), p(s, .4) + 1, p(s, .6), c)
    cv.line(s // 2, p(s, .4), s // 2, p(s, .8), c)


def g_play(cv, s, c):
    n = p(s, .6)
    for i in range(n // 2 + 1):
        cv.line(p(s, .3) + i, p(s, .2) + i, p(s, .3) + i, p(s, .2) + n - i, c)


def g_stop(cv, s, c):
    cv.fill(p(s, .25), p(s, .25), p(s, .5) + 1, p(s, .5) + 1, c)


def g_copy(cv, s, c):
    cv.rect(p(s, .1), p(s, .1), p(s, .55), p(s, .55), c)
    cv.fill(p(s, .35), p(s, .35), p(s, .55), p(s, .55), c)


def g_grid(cv, s, c):
    a, b = p(s, .15), p(s, .85)
    for f in (.15, .5, .85):
        cv.line(a, p(s, f), b, p(s, f), c)
        cv.line(p(s, f), a, p(s, f), b, c)


def g_warning(cv, s, c):
    # A yellow triangle with an ink exclamation mark.
    top, base = p(s, .08), p(s, .9)
    for y in range(top, base + 1):
        half = (y - top) * (s // 2) // max(1, base - top)
        cv.line(s // 2 - half, y, s // 2 + half, y, YELLOW)
    cv.line(s // 2, p(s, .35), s // 2, p(s, .65), INK)
    cv.set(s // 2, p(s, .8), INK)


def g_size(cv, s, c):
    cv.rect(p(s, .1), p(s, .1), p(s, .8) + 1, p(s, .8) + 1, c)
    cv.line(p(s, .3), p(s, .7), p(s, .7), p(s, .3), c)


def g_position(cv, s, c):
    cv.line(s // 2, p(s, .05), s // 2, p(s, .95), c)
    cv.line(p(s, .05), s // 2, p(s, .95), s // 2, c)
    cv.rect(s // 2 - 2, s // 2 - 2, 5, 5, c)


def g_start(cv, s, c):
    cv.circle(p(s, .3), s // 2, max(1, s // 6), GREEN, filled=True)
    cv.line(p(s, .3), s // 2, p(s, .95), s // 2, c)


def g_end(cv, s, c):
    cv.line(p(s, .05), s // 2, p(s, .7), s // 2, c)
    cv.circle(p(s, .7), s // 2, max(1, s // 6), RED, filled=True)


def g_angle(cv, s, c):
    cv.line(p(s, .1), p(s, .9), p(s, .95), p(s, .9), c)
    cv.line(p(s, .1), p(s, .9), p(s, .8), p(s, .15), c)
    cv.circle(p(s, .1), p(s, .9), max(2, s // 3), ACCENT)


def g_pencil(cv, s, c):
    t = max(2, s // 6)
    cv.thick_line(p(s, .25), p(s, .75), p(s, .85), p(s, .15), YELLOW, t)
    cv.line(p(s, .1), p(s, .9), p(s, .25), p(s, .75), c)


def g_bucket(cv, s, c):
    cv.rect(p(s, .2), p(s, .35), p(s, .5), p(s, .55), c)
    cv.fill(p(s, .2), p(s, .65), p(s, .5), p(s, .25), ACCENT)
    cv.line(p(s, .75), p(s, .5), p(s, .9), p(s, .85), ACCENT)


def g_layers(cv, s, c):
    for k, f in enumerate((.15, .35, .55)):
        cv.rect(p(s, .1) + k, p(s, f), p(s, .7), p(s, .3), c if k < 2 else ACCENT)


def g_palette(cv, s, c):
    q = max(2, s // 3)
    for j, row in enumerate(((RED, GREEN), (ACCENT, YELLOW))):
        for i, col in enumerate(row):
            cv.fill(p(s, .15) + i * q, p(s, .15) + j * q, q - 1, q - 1, col)


# The icons of each strip in order; the tool windows need pin, options and
# close as the tenth to twelfth icon (images 36, 40, 44) of the 16 x 16 multi strip.
MULTI_GLYPHS = [g_plus, g_minus, g_arrow("up"), g_arrow("down"), g_arrow("left"), g_arrow("right"),
                g_eye, g_lock, g_folder, g_pin, g_options, g_close, g_disk, g_trash, g_play, g_stop,
                g_copy, g_grid, g_pencil, g_bucket, g_layers, g_palette]
SINGLE_GLYPHS = [g_size, g_plus, g_minus, g_start, g_position, g_end, g_eye, g_lock, g_grid, g_warning,
                 g_angle, g_arrow("up"), g_arrow("down"), g_arrow("left"), g_arrow("right"), g_close,
                 g_pencil, g_bucket, g_layers, g_palette]


def icon_states(glyph, s):
    """The four images of a multi-strip icon."""
    normal = Canvas(s, s)
    glyph(normal, s, INK)
    hot = Canvas(s, s)
    hot.fill(0, 0, s, s, HOT_BACK)
    hot.rect(0, 0, s, s, ACCENT)
    hot.blit(normal, 0, 0)
    disabled = Canvas(s, s)
    for y in range(s):
        for x in range(s):
            r, g, b, a = normal.px[y][x]
            if a:
                grey = (r + g + b) // 3 + 120
                disabled.px[y][x] = (min(grey, 200), min(grey, 200), min(grey, 200), 160)
    pressed = Canvas(s, s)
    pressed.fill(0, 0, s, s, PRESSED_BACK)
    pressed.rect(0, 0, s, s, INK)
    pressed.blit(normal, 1, 1)
    return [normal, hot, disabled, pressed]


def make_strip(images, s):
    strip = Canvas(s * len(images), s)
    for i, image in enumerate(images):
        strip.blit(image, i * s, 0)
    return strip


# Cursors. Each has its hot spot where a crosshair meets (or at an arrow's
# tip) and a small picture of what it does, drawn in black with a white edge.

def crosshair(cv, x, y, arm=6, gap=2):
    for d in range(gap, gap + arm):
        for px, py in ((x - d, y), (x + d, y), (x, y - d), (x, y + d)):
            cv.set(px, py, C_INVERT)
    cv.set(x, y, C_MARK_TRANSPARENT)


def badge(cv, glyph, size=14):
    g = Canvas(size, size)
    glyph(g, size, BLACK)
    for y in range(size):
        for x in range(size):
            if g.px[y][x][3]:
                g.px[y][x] = BLACK
    g.outline(WHITE)
    cv.blit(g, 32 - size - 1, 32 - size - 1)


def arrow_cursor(cv):
    # A plain pointer with its tip as hot spot.
    for y in range(16):
        cv.line(1, 1 + y, 1 + y * 2 // 3, 1 + y, BLACK)
    cv.fill(5, 14, 3, 7, BLACK)
    cv.outline(WHITE)
    cv.set(1, 1, C_MARK_BLACK)


def g_magnify(cv, s, c):
    cv.circle(p(s, .4), p(s, .4), max(2, s // 4), c)
    cv.thick_line(p(s, .6), p(s, .6), p(s, .9), p(s, .9), c, 2)


def g_pipette(cv, s, c):
    cv.thick_line(p(s, .2), p(s, .8), p(s, .7), p(s, .3), c, 2)
    cv.fill(p(s, .65), p(s, .1), p(s, .25), p(s, .25), c)


def g_rect(cv, s, c):
    cv.rect(p(s, .1), p(s, .2), p(s, .8), p(s, .6), c)


def g_filled_rect(cv, s, c):
    cv.fill(p(s, .1), p(s, .2), p(s, .8), p(s, .6), c)


def g_oval(cv, s, c):
    cv.circle(s // 2, s // 2, p(s, .4), c)


def g_filled_oval(cv, s, c):
    cv.circle(s // 2, s // 2, p(s, .4), c, filled=True)


def g_line(cv, s, c):
    cv.thick_line(p(s, .1), p(s, .9), p(s, .9), p(s, .1), c, 2)


def g_polygon(cv, s, c):
    pts = [(.1, .8), (.4, .1), (.9, .35), (.7, .9)]
    for i in range(4):
        a, b = pts[i], pts[(i + 1) % 4]
        cv.line(p(s, a[0]), p(s, a[1]), p(s, b[0]), p(s, b[1]), c)


def g_filled_polygon(cv, s, c):
    g_polygon(cv, s, c)
    g_filled_oval(cv, s // 2 + 2, c)


def g_curve(cv, s, c):
    for i in range(s):
        t = i / (s - 1)
        y = (1 - t) ** 2 * .9 + 2 * t * (1 - t) * -.2 + t * t * .9
        cv.set(i, p(s, max(0.0, min(1.0, y))), c)


def g_move(cv, s, c):
    cv.line(s // 2, 1, s // 2, s - 2, c)
    cv.line(1, s // 2, s - 2, s // 2, c)
    for d in (1, 2):
        cv.line(s // 2 - d, 1 + d, s // 2 + d, 1 + d, c)
        cv.line(s // 2 - d, s - 2 - d, s // 2 + d, s - 2 - d, c)
        cv.line(1 + d, s // 2 - d, 1 + d, s // 2 + d, c)
        cv.line(s - 2 - d, s // 2 - d, s - 2 - d, s // 2 + d, c)


def g_forbidden(cv, s, c):
    cv.circle(s // 2, s // 2, p(s, .4), c)
    cv.line(p(s, .25), p(s, .25), p(s, .75), p(s, .75), c)


def g_hand(cv, s, c):
    for i in range(4):
        cv.fill(p(s, .2) + i * max(2, s // 6), p(s, .15) + (i % 2), max(1, s // 8), p(s, .5), c)
    cv.fill(p(s, .2), p(s, .55), p(s, .6), p(s, .35), c)


def g_select(cv, s, c):
    for i in range(0, s, 3):
        cv.set(p(s, .1) + i * 8 // 10, p(s, .15), c)
        cv.set(p(s, .1) + i * 8 // 10, p(s, .85), c)
        cv.set(p(s, .1), p(s, .15) + i * 7 // 10, c)
        cv.set(p(s, .9), p(s, .15) + i * 7 // 10, c)


def g_wait(cv, s, c):
    cv.line(p(s, .2), p(s, .1), p(s, .8), p(s, .1), c)
    cv.line(p(s, .2), p(s, .9), p(s, .8), p(s, .9), c)
    cv.line(p(s, .2), p(s, .1), p(s, .8), p(s, .9), c)
    cv.line(p(s, .8), p(s, .1), p(s, .2), p(s, .9), c)


def g_stamp(cv, s, c):
    cv.fill(p(s, .35), p(s, .1), p(s, .3), p(s, .45), c)
    cv.fill(p(s, .1), p(s, .55), p(s, .8), p(s, .2), c)
    cv.line(p(s, .1), p(s, .9), p(s, .9), p(s, .9), c)


def g_resize(cv, s, c):
    cv.rect(p(s, .1), p(s, .1), p(s, .5), p(s, .5), c)
    cv.line(p(s, .45), p(s, .45), p(s, .9), p(s, .9), c)


def g_bend(horizontal):
    def draw(cv, s, c):
        for i in range(s):
            off = int(round(2.5 * (1 - ((2 * i / (s - 1)) - 1) ** 2)))
            if horizontal:
                cv.set(i, p(s, .5) - off, c)
            else:
                cv.set(p(s, .5) - off, i, c)
    return draw


def g_rotate(cv, s, c):
    cv.circle(s // 2, s // 2, p(s, .35), c)
    cv.fill(p(s, .75), p(s, .4), 3, 3, WHITE)
    cv.line(p(s, .7), p(s, .35), p(s, .95), p(s, .35), c)


def g_spray(cv, s, c):
    for x, y in ((.2, .3), (.5, .2), (.7, .45), (.35, .6), (.6, .75), (.25, .85), (.8, .2), (.45, .4)):
        cv.set(p(s, x), p(s, y), c)
    cv.fill(p(s, .8), p(s, .6), 3, 4, c)


def g_wand(cv, s, c):
    cv.thick_line(p(s, .1), p(s, .9), p(s, .6), p(s, .4), c, 2)
    for dx, dy in ((0, -2), (0, 2), (-2, 0), (2, 0)):
        cv.set(p(s, .75) + dx, p(s, .25) + dy, c)


def g_crop(cv, s, c):
    cv.line(p(s, .25), p(s, .05), p(s, .25), p(s, .75), c)
    cv.line(p(s, .25), p(s, .75), p(s, .95), p(s, .75), c)
    cv.line(p(s, .05), p(s, .25), p(s, .75), p(s, .25), c)
    cv.line(p(s, .75), p(s, .25), p(s, .75), p(s, .95), c)


def g_tile(cv, s, c):
    h = s // 2
    cv.rect(1, 1, h, h, c)
    cv.fill(h, h, h - 1, h - 1, c)


def g_skew(cv, s, c):
    pts = [(.3, .15), (.95, .15), (.7, .85), (.05, .85)]
    for i in range(4):
        a, b = pts[i], pts[(i + 1) % 4]
        cv.line(p(s, a[0]), p(s, a[1]), p(s, b[0]), p(s, b[1]), c)


def g_dot(cv, s, c):
    cv.fill(s // 2 - 1, s // 2 - 1, 3, 3, c)


def g_stencil(cv, s, c):
    cv.rect(p(s, .1), p(s, .1), p(s, .8), p(s, .8), c)
    cv.circle(s // 2, s // 2, p(s, .2), c, filled=True)


def g_range(cv, s, c):
    for i in range(4):
        cv.fill(p(s, .05) + i * (s // 4), p(s, .35), s // 4 - 1, p(s, .3), c)
    cv.line(p(s, .05), p(s, .85), p(s, .95), p(s, .85), c)


def g_symmetry(cv, s, c):
    cv.line(s // 2, 0, s // 2, s - 1, c)
    cv.circle(p(s, .25), s // 2, 2, c, filled=True)
    cv.circle(p(s, .75), s // 2, 2, c, filled=True)


def g_handle(cv, s, c):
    cv.rect(p(s, .2), p(s, .2), p(s, .6), p(s, .6), c)
    cv.fill(s // 2 - 1, s // 2 - 1, 3, 3, c)


def g_layer_pick(cv, s, c):
    g_layers(cv, s, c)


def g_not_possible(cv, s, c):
    g_forbidden(cv, s, c)


# Cursor numbers 1 to 59 and their badges; None is a plain crosshair. Numbers
# whose use is known draw that use; the rest are distinct, simple tool marks.
CURSOR_BADGES = {
    1: g_dot, 2: g_pencil, 3: g_bucket, 4: g_rect, 5: g_magnify, 6: g_oval, 7: g_line, 8: g_spray,
    9: g_pencil, 10: g_filled_rect, 11: g_filled_oval, 12: g_resize, 13: g_bend(True), 14: g_bend(False),
    15: g_rotate, 16: g_skew, 17: g_polygon, 18: g_filled_polygon, 19: g_curve, 20: g_hand, 21: g_handle,
    22: g_symmetry, 23: g_wand, 24: g_move, 25: g_select, 26: g_move, 27: g_not_possible, 28: g_pipette,
    29: g_hand, 30: g_stencil, 31: g_dot, 32: g_crop, 33: g_select, 34: g_range, 35: g_wait,
    36: g_tile, 37: g_layer_pick, 38: g_rect, 39: g_oval, 40: g_polygon, 41: g_wand, 42: g_rotate,
    43: g_resize, 44: g_skew, 45: g_move, 46: g_stamp, 47: g_eye, 48: g_grid, 49: g_plus, 50: g_minus,
    51: g_copy, 52: g_lock, 53: g_arrow("up"), 54: g_arrow("down"), 55: g_arrow("left"),
    56: g_arrow("right"), 57: g_layers, 58: g_move, 59: g_stamp,
}
# Pointer-like cursors: hot spot at the tip instead of a crosshair.
ARROW_CURSORS = {20, 25, 26, 27, 29, 35, 58}


def cursor_image(n):
    cv = Canvas(32, 32)
    if n in ARROW_CURSORS:
        arrow_cursor(cv)
    else:
        crosshair(cv, 10, 10)
    glyph = CURSOR_BADGES.get(n)
    if glyph:
        badge(cv, glyph)
    return cv


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
    os.makedirs(out, exist_ok=True)
    for s in (32, 20, 16):
        images = []
        for glyph in MULTI_GLYPHS:
            images.extend(icon_states(glyph, s))
        write_png(os.path.join(out, "icons.multi-%dx%d.png" % (s, s)), make_strip(images, s))
    for s in (16, 13):
        images = []
        for glyph in SINGLE_GLYPHS:
            cv = Canvas(s, s)
            glyph(cv, s, INK)
            images.append(cv)
        write_png(os.path.join(out, "icons.single-%dx%d.png" % (s, s)), make_strip(images, s))
    write_png(os.path.join(out, "cursors.32x32.png"),
              make_strip([cursor_image(n) for n in range(1, 60)], 32))


if __name__ == "__main__":
    main()
