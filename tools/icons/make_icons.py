#!/usr/bin/env python3
"""Draws the game's small UI icons (star, coin) as PNG files into assets/textures/.
Pure standard library: shapes are sampled 4x4 per pixel for smooth edges."""

import math
import os
import struct
import zlib

OUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "textures"))


def write_png(path, w, h, rgba):
    raw = b"".join(b"\x00" + bytes(rgba[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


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


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, fn in (("star", star), ("coin", coin)):
        write_png(os.path.join(OUT, name + ".png"), 96, 96, render(96, fn))
    print("wrote star.png, coin.png to", OUT)


if __name__ == "__main__":
    main()
