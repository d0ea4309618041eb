"""The menu's small pictures (assets/textures/ui_*.png), drawn here so they can be regenerated:
rounded panels and buttons, a coin, a padlock, a star, a gear, class silhouettes, the splash
gradient and the scrolling road strip. Written by make_menu_scenes.py as plain RGBA PNG; 4 x 4 supersampling."""

import math


def render(w, h, shade, ss=4):
    """shade(x, y) -> (r, g, b, a) in picture units (0..w, 0..h, y down); averaged over ss^2."""
    rows = []
    for j in range(h):
        row = []
        for i in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(ss):
                for si in range(ss):
                    r, g, b, a = shade(i + (si + 0.5) / ss, j + (sj + 0.5) / ss)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = ss * ss
            a = acc[3] / n
            row.append((acc[0] / acc[3] if acc[3] else 1, acc[1] / acc[3] if acc[3] else 1,
                        acc[2] / acc[3] if acc[3] else 1, a))
        rows.append(row)
    return rows


def rounded(x, y, w, h, r):
    dx = max(r - x, 0, x - (w - r))
    dy = max(r - y, 0, y - (h - r))
    return dx * dx + dy * dy <= r * r


def rounded_rect(w, h, r, border=0, top_light=0.0):
    def shade(x, y):
        if not rounded(x, y, w, h, r):
            return (1, 1, 1, 0)
        if border and not rounded(x - border, y - border, w - 2 * border, h - 2 * border, max(r - border, 1)):
            return (1, 1, 1, 1)
        v = 1.0 - top_light * (y / h)
        return (v, v, v, 1)
    return render(w, h, shade)


def circle_pic(size, rings):
    """rings: list of (radius fraction, colour) from outside in."""
    c = size / 2
    def shade(x, y):
        d = math.hypot(x - c, y - c) / c
        out = (1, 1, 1, 0)
        for frac, col in rings:
            if d <= frac:
                out = col
        return out
    return render(size, size, shade)


def star_points(cx, cy, ro, ri, n=5):
    pts = []
    for k in range(2 * n):
        a = -math.pi / 2 + k * math.pi / n
        r = ro if k % 2 == 0 else ri
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def inside_poly(x, y, pts):
    inside = False
    n = len(pts)
    for i in range(n):
        x1, y1 = pts[i]
        x2, y2 = pts[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            inside = not inside
    return inside


def star(size):
    pts = star_points(size / 2, size / 2 + size * 0.04, size * 0.48, size * 0.2)
    gold = (1.0, 0.8, 0.15, 1)
    return render(size, size, lambda x, y: gold if inside_poly(x, y, pts) else (1, 1, 1, 0))


def lock(size):
    s = size
    def shade(x, y):
        # body
        if rounded(x - 0.18 * s, y - 0.45 * s, 0.64 * s, 0.48 * s, 0.08 * s):
            kx, ky = x - 0.5 * s, y - 0.66 * s
            if kx * kx + ky * ky < (0.07 * s) ** 2 or (abs(kx) < 0.03 * s and 0 < ky < 0.15 * s):
                return (0.25, 0.25, 0.28, 1)
            return (1, 1, 1, 1)
        # shackle
        d = math.hypot(x - 0.5 * s, y - 0.45 * s)
        if y < 0.47 * s and 0.17 * s < d < 0.26 * s:
            return (1, 1, 1, 1)
        return (1, 1, 1, 0)
    return render(s, s, shade)


def gear(size):
    c = size / 2
    def shade(x, y):
        dx, dy = x - c, y - c
        d = math.hypot(dx, dy) / c
        a = math.atan2(dy, dx)
        tooth = 0.5 + 0.5 * math.cos(8 * a)
        outer = 0.72 + 0.22 * (1 if tooth > 0.5 else 0)
        if d <= outer and d >= 0.3:
            return (1, 1, 1, 1)
        return (1, 1, 1, 0)
    return render(size, size, shade)


def silhouette(kind, w=160, h=80):
    """Side views: a car, a bus, a truck with its trailer."""
    def wheel(x, y, cx, cy, r):
        d = math.hypot(x - cx, y - cy)
        if d <= r * 0.45:
            return (0.75, 0.75, 0.78, 1)
        if d <= r:
            return (0.1, 0.1, 0.12, 1)
        return None
    body_col = (1, 1, 1, 1)
    glass = (0.55, 0.75, 0.95, 1)
    def shade(x, y):
        if kind == "car":
            wheels = [(40, 62, 11), (120, 62, 11)]
            for cx, cy, r in wheels:
                c = wheel(x, y, cx, cy, r)
                if c:
                    return c
            if rounded(x - 14, y - 40, 132, 24, 9):
                return body_col
            if rounded(x - 44, y - 22, 70, 26, 10) and y < 44:
                if rounded(x - 50, y - 27, 26, 15, 4) or rounded(x - 80, y - 27, 26, 15, 4):
                    return glass
                return body_col
        elif kind == "bus":
            for cx, cy, r in [(36, 64, 10), (126, 64, 10)]:
                c = wheel(x, y, cx, cy, r)
                if c:
                    return c
            if rounded(x - 8, y - 14, 146, 50, 8):
                for k in range(6):
                    if rounded(x - (18 + k * 20), y - 20, 16, 14, 3):
                        return glass
                return body_col
        else:
            for cx, cy, r in [(26, 64, 10), (92, 64, 10), (122, 64, 10)]:
                c = wheel(x, y, cx, cy, r)
                if c:
                    return c
            if rounded(x - 6, y - 28, 38, 34, 6):
                if rounded(x - 10, y - 32, 18, 12, 3):
                    return glass
                return body_col
            if rounded(x - 40, y - 12, 114, 44, 4):
                return body_col
            if 30 <= x <= 42 and 48 <= y <= 56:
                return (0.85, 0.85, 0.85, 1)
        return (1, 1, 1, 0)
    return render(w, h, shade, ss=3)


def gradient(h, top, bottom):
    rows = []
    for j in range(h):
        t = j / (h - 1)
        c = tuple(top[k] * (1 - t) + bottom[k] * t for k in range(3)) + (1,)
        rows.append([c] * 4)
    return rows


def road(w=256, h=64):
    """A strip that repeats sideways: asphalt, kerbs and lane dashes."""
    def shade(x, y):
        if y < 6 or y > h - 6:
            return (0.85, 0.72, 0.2, 1) if (int(x) // 16) % 2 == 0 else (0.9, 0.9, 0.9, 1)
        if abs(y - h / 2) < 2.5 and (x % 64) < 36:
            return (0.95, 0.95, 0.92, 1)
        n = (math.sin(x * 12.9898 + y * 78.233) * 43758.5453) % 1.0
        v = 0.2 + 0.03 * n
        return (v, v, v + 0.01, 1)
    return render(w, h, shade, ss=2)


def skyline(w=512, h=128):
    """Garage and city shapes against a transparent sky, repeating sideways."""
    import random
    rnd = random.Random(7)
    blocks = []
    x = 0
    while x < w:
        bw = rnd.randint(24, 60)
        bh = rnd.randint(30, 110)
        blocks.append((x, bw, bh))
        x += bw + rnd.randint(2, 8)
    def shade(px, py):
        for bx, bw, bh in blocks:
            if bx <= px < bx + bw and py >= h - bh:
                lit = ((int(px - bx) // 8) % 2 == 0) and ((int(py) // 10) % 2 == 0) and (bx * 7 + int(py)) % 3 == 0
                if lit and px - bx > 4 and px - bx < bw - 4:
                    return (1.0, 0.85, 0.45, 0.9)
                return (0.1, 0.13, 0.22, 0.9)
        return (1, 1, 1, 0)
    return render(w, h, shade, ss=1)


def all_pictures():
    return {
        "ui_panel": (256, 256, rounded_rect(256, 256, 28)),
        "ui_button": (192, 64, rounded_rect(192, 64, 22, top_light=0.18)),
        "ui_pill": (256, 64, rounded_rect(256, 64, 31)),
        "ui_card": (128, 128, rounded_rect(128, 128, 18)),
        "ui_frame": (128, 128, rounded_rect(128, 128, 18, border=5)),
        "ui_coin": (64, 64, circle_pic(64, [(0.96, (0.75, 0.5, 0.05, 1)), (0.84, (1.0, 0.8, 0.2, 1)),
                                            (0.6, (0.95, 0.68, 0.1, 1))])),
        "ui_dot": (64, 64, circle_pic(64, [(0.96, (1, 1, 1, 1))])),
        "ui_star": (64, 64, star(64)),
        "ui_lock": (64, 64, lock(64)),
        "ui_gear": (64, 64, gear(64)),
        "ui_car": (160, 80, silhouette("car")),
        "ui_bus": (160, 80, silhouette("bus")),
        "ui_truck": (160, 80, silhouette("truck")),
        "ui_sky": (4, 256, gradient(256, (0.05, 0.09, 0.2), (0.22, 0.35, 0.6))),
        "ui_road": (256, 64, road()),
        "ui_skyline": (512, 128, skyline()),
    }
