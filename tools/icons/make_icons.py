#!/usr/bin/env python3
"""Draws the game's small UI icons (star, coin) as PNG files into assets/textures/, and the
application icon (a parking sign) at the desktop's usual sizes into packaging/icons/.
Pure standard library: shapes are sampled 4x4 per pixel for smooth edges."""

import math
import os
import sys

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(TOP, "assets", "textures")
APP_ICON_OUT = os.path.join(TOP, "packaging", "icons")
APP_ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)

sys.path.insert(0, os.path.join(TOP, "tools"))
from assetgen import write_png  # noqa: E402


def render(size, shade):
    """shade(x, y) -> (r, g, b, a) in 0..1 for x, y in -1..1 (y up)."""
    px = []
    n = 4
    for j in range(size):
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(n):
                for si in range(n):
                    x = ((i + (si + 0.5) / n) / size) * 2 - 1
                    y = 1 - ((j + (sj + 0.5) / n) / size) * 2
                    r, g, b, a = shade(x, y)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3] / (n * n)
            if a > 0:
                px += [int(255 * acc[0] / acc[3]), int(255 * acc[1] / acc[3]), int(255 * acc[2] / acc[3]), int(255 * a)]
            else:
                px += [0, 0, 0, 0]
    return px


def in_star(x, y, outer=0.95, inner=0.42):
    ang = math.atan2(x, y)
    r = math.hypot(x, y)
    seg = math.pi / 5
    k = (ang + 2 * math.pi) % (2 * seg)
    t = abs(k - seg) / seg  # 1 at a tip, 0 between tips
    # Edge of the star between a tip (outer) and a notch (inner), straight in polar-ish form.
    edge = inner + (outer - inner) * t ** 1.6
    return r <= edge


def star(x, y):
    if not in_star(x, y):
        return (0, 0, 0, 0)
    if not in_star(x, y, 0.8, 0.34):
        return (0.85, 0.5, 0.05, 1)  # rim
    return (1.0, 0.85 - 0.2 * y, 0.2, 1)


def coin(x, y):
    r = math.hypot(x, y)
    if r > 0.95:
        return (0, 0, 0, 0)
    if r > 0.78:
        return (0.8, 0.55, 0.08, 1)
    shine = 0.15 * max(0.0, 1 - math.hypot(x + 0.35, y - 0.35) * 1.6)
    if abs(x) < 0.12 and abs(y) < 0.45:
        return (0.85, 0.6, 0.1, 1)  # the slot mark
    return (min(1, 1.0 + shine), min(1, 0.8 + shine), 0.2 + shine, 1)


def in_rounded_square(x, y, half, radius):
    dx = max(abs(x) - (half - radius), 0.0)
    dy = max(abs(y) - (half - radius), 0.0)
    return math.hypot(dx, dy) <= radius


def in_letter_p(x, y):
    """A bold P: a stem on the left and a bowl on its upper half."""
    if -0.46 <= x <= -0.18 and -0.66 <= y <= 0.66:
        return True
    cx, cy = 0.02, 0.25

    def bowl(r):
        if x <= cx:
            return -0.18 <= x and abs(y - cy) <= r
        return math.hypot(x - cx, y - cy) <= r

    return bowl(0.41) and not bowl(0.15)


def app_icon(x, y):
    """The blue road sign for parking: white rim, blue face, white P."""
    if not in_rounded_square(x, y, 0.96, 0.26):
        return (0, 0, 0, 0)
    if not in_rounded_square(x, y, 0.86, 0.19):
        return (0.97, 0.97, 0.97, 1)
    if in_letter_p(x, y):
        return (1, 1, 1, 1)
    return (0.05, 0.33 - 0.05 * y, 0.72 - 0.06 * y, 1)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, fn in (("star", star), ("coin", coin)):
        write_png(os.path.join(OUT, name + ".png"), 96, 96, render(96, fn))
    print("wrote star.png, coin.png to", OUT)
    os.makedirs(APP_ICON_OUT, exist_ok=True)
    for size in APP_ICON_SIZES:
        write_png(os.path.join(APP_ICON_OUT, "parking-%d.png" % size), size, size, render(size, app_icon))
    print("wrote parking-{%s}.png to" % ",".join(map(str, APP_ICON_SIZES)), APP_ICON_OUT)


if __name__ == "__main__":
    main()
