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
