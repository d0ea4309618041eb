"""Textures of the gameplay scenes, drawn here so the scene data and its pictures change together.

The park-place marking: a faint white wash over the bay, an inner frame and a large "P" that
reads upright to a driver entering from the back of the place. The level manager tints the whole
marking (white while waiting, green while parked), so the picture is white with alpha only.
One picture per vehicle class keeps the letter's proportions on long bus and truck places.
"""

import math
import os

from assetgen import write_png

PX_PER_M = 40
SAMPLES = 3  # per pixel and axis, for smooth letter edges


def letter_p(x, y, h):
    """Inside the letter? x, y in metres from the letter's centre (y towards its top), h its height."""
    stroke = 0.17 * h
    left, bottom, top = -0.3 * h, -0.5 * h, 0.5 * h
    if left <= x <= left + stroke and bottom <= y <= top:
        return True
    # The bowl: a ring on the upper part, closed by the stem.
    r_out = 0.27 * h
    cx, cy = left + 0.28 * h, top - r_out
    if x >= cx:
        d = math.hypot(x - cx, y - cy)
        return r_out - stroke <= d <= r_out
    return (top - stroke <= y <= top or cy - r_out <= y <= cy - r_out + stroke) and left <= x <= cx


def park_mark(width_m, length_m):
    """RGBA rows; the first row lands at the place's back end (the renderer's v runs along +Z)."""
    w, h = max(8, round(width_m * PX_PER_M)), max(8, round(length_m * PX_PER_M))
    letter_h = min(0.62 * width_m, 0.42 * length_m, 2.2)
    inset, frame = 0.18, 0.09
    px = bytearray(w * h * 4)
    for j in range(h):
        for i in range(w):
            cover = 0.0
            for sj in range(SAMPLES):
                for si in range(SAMPLES):
                    # x across the place (left to right), y along it (from the centre towards the front).
                    x = ((i + (si + 0.5) / SAMPLES) / w - 0.5) * width_m
                    y = ((j + (sj + 0.5) / SAMPLES) / h - 0.5) * length_m
                    ex, ey = width_m / 2 - abs(x), length_m / 2 - abs(y)
                    in_frame = inset <= min(ex, ey) <= inset + frame
                    if in_frame or letter_p(x, y, letter_h):
                        cover += 1
            cover /= SAMPLES * SAMPLES
            alpha = 0.2 + 0.75 * cover
            px[(j * w + i) * 4:(j * w + i) * 4 + 4] = bytes((255, 255, 255, round(alpha * 255)))
    return w, h, px


def write_park_marks(textures_dir, footprints):
    """footprints: {"Car": {"place_w": .., "place_l": ..}, ...}; writes park_mark_<class>.png."""
    os.makedirs(textures_dir, exist_ok=True)
    names = {}
    for vclass, fp in footprints.items():
        name = "park_mark_" + vclass.lower()
        w, h, px = park_mark(fp["place_w"], fp["place_l"])
        write_png(os.path.join(textures_dir, name + ".png"), w, h, px)
        names[vclass] = name
    return names


def water_ripples(size=128):
    """A tileable sea surface: a deep blue with lighter wave crests, each wave a whole number of
    periods across the tile so the repeats meet without a seam."""
    px = bytearray(size * size * 4)
    waves = [(3, 1, 0.0, 0.5), (-2, 3, 1.7, 0.35), (5, -2, 0.6, 0.25), (1, 6, 2.9, 0.2)]
    for j in range(size):
        for i in range(size):
            u, v = i / size, j / size
            h = sum(a * math.sin(2 * math.pi * (kx * u + ky * v) + ph) for kx, ky, ph, a in waves)
            crest = max(0.0, h - 0.45) * 1.6  # sharp bright ridges, broad dark troughs
            r, g, b = 0.55 + 0.35 * crest + 0.08 * h, 0.8 + 0.2 * crest + 0.06 * h, 0.95 + 0.05 * crest
            px[(j * size + i) * 4:(j * size + i) * 4 + 4] = bytes(
                (min(255, round(255 * r * 0.85)), min(255, round(255 * g * 0.85)), min(255, round(255 * b * 0.9)), 255))
    return size, size, px


def chevron(x, y, cx, h):
    """Inside a chevron pointing along +x, its tip at cx? y from the centre line."""
    d = cx - abs(y) * 0.6
    return d - 0.16 * h <= x <= d and abs(y) <= 0.42 * h


SIGN_COLUMNS, SIGN_ROWS, SIGN_FRAMES = 4, 2, 8


def parking_sign_sheet(cell_w=96, cell_h=48):
    """The garage's lit sign, as a sprite sheet: a "P" and three chevrons that light one after
    another towards the way in, then all flash. Frames read left to right from the top row."""
    w, h = cell_w * SIGN_COLUMNS, cell_h * SIGN_ROWS
    px = bytearray(w * h * 4)
    on, off, back, rim = (120, 255, 140), (26, 60, 36), (10, 18, 22), (200, 205, 210)
    lit_per_frame = [0, 1, 2, 3, 3, 0, 3, 0]  # how many chevrons burn; the last frames flash
    for f in range(SIGN_FRAMES):
        ox, oy = (f % SIGN_COLUMNS) * cell_w, (f // SIGN_COLUMNS) * cell_h
        lit = lit_per_frame[f]
        for j in range(cell_h):
            for i in range(cell_w):
                # Metres-free units: the cell is 2 wide and 1 high, y up.
                x = (i + 0.5) / cell_w * 2
                y = 0.5 - (j + 0.5) / cell_h
                edge = min(i, j, cell_w - 1 - i, cell_h - 1 - j)
                col = rim if edge < 2 else back
                if letter_p(x - 0.42, y, 0.8):
                    col = (240, 245, 255)
                for k in range(3):
                    if chevron(x, y, 1.1 + 0.3 * k + 0.16, 0.7):
                        col = on if k < lit else off
                px[((oy + j) * w + ox + i) * 4:((oy + j) * w + ox + i) * 4 + 4] = bytes((*col, 255))
    return w, h, px


def flare_glow(size=64):
    """A lens flare's glow: white, its alpha a soft round falloff with a faint ring at the rim."""
    px = bytearray(size * size * 4)
    for j in range(size):
        for i in range(size):
            r = math.hypot((i + 0.5) / size * 2 - 1, (j + 0.5) / size * 2 - 1)
            core = max(0.0, 1 - r) ** 2.2
            ring = 0.25 * math.exp(-((r - 0.82) / 0.06) ** 2)
            a = min(1.0, core + ring) if r < 1 else 0.0
            px[(j * size + i) * 4:(j * size + i) * 4 + 4] = bytes((255, 255, 255, round(255 * a)))
    return size, size, px


def write_effect_textures(textures_dir):
    """The sea's ripples, the sign's sprite sheet and the flare's glow."""
    os.makedirs(textures_dir, exist_ok=True)
    for name, (w, h, px) in (("sea_ripples", water_ripples()), ("sign_parking", parking_sign_sheet()),
                             ("flare_glow", flare_glow())):
        write_png(os.path.join(textures_dir, name + ".png"), w, h, px)

