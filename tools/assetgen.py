"""What the asset generators share: scene objects and components spelled as the scene files want
them (docs/scene-format.md), and JSON and PNG writers that give the same bytes on every run.

A generator adds this folder to its path and imports what it needs:

    sys.path.insert(0, os.path.join(TOP, "tools"))
    from assetgen import obj, mesh_renderer, write_json  # noqa: E402
"""
import json
import os
import struct
import zlib


def _numbers(values):
    """Four decimals: enough for a scene, and the files do not change with float noise."""
    return [round(v, 4) for v in values]


def obj(name, *, position=None, rotation=None, scale=None, components=None, children=None, tag=None,
        active=True):
    """A scene object; a field is written only when it differs from the loader's default."""
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if active is not None and not active:
        o["active"] = False
    if position is not None and any(position):
        o["position"] = _numbers(position)
    if rotation is not None and any(rotation):
        o["rotation"] = _numbers(rotation)
    if scale is not None and tuple(scale) != (1, 1, 1):
        o["scale"] = _numbers(scale)
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def mesh_renderer(mesh, material, shadows=True):
    c = {"type": "MeshRenderer", "mesh": mesh, "materials": [material]}
    if not shadows:
        c["castShadows"] = False
    return c


def cutaway(tree):
    """Marks every renderer in an object tree (or a template's object list) as scenery a view
    from above may cut away to look into the storey under it; returns the tree."""
    for o in tree if isinstance(tree, list) else [tree]:
        for c in o.get("components", []):
            if c.get("type") == "MeshRenderer":
                c["cutaway"] = True
        cutaway(o.get("children", []))
    return tree


def mesh_object(name, mesh, material, *, position=None, scale=None, rotation=None, shadows=True, components=(),
                tag=None, active=True):
    """An object that draws one mesh (plus any further components)."""
    return obj(name, components=[mesh_renderer(mesh, material, shadows)] + list(components), position=position,
               rotation=rotation, scale=scale, tag=tag, active=active)


def box_collider(size, center=None, trigger=False):
    c = {"type": "BoxCollider", "size": _numbers(size)}
    if center is not None and any(center):
        c["center"] = _numbers(center)
    if trigger:
        c["isTrigger"] = True
    return c


def rect(anchor=(0.5, 0.5), pos=(0, 0), size=(100, 100), pivot=None, stretch=False, amin=None, amax=None):
    """A RectTransform: anchored at one point, stretched over the parent, or between amin and amax."""
    r = {"type": "RectTransform"}
    if stretch:
        r.update(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])
    elif amin is not None:
        r.update(anchorMin=list(amin), anchorMax=list(amax), sizeDelta=list(size))
    else:
        r.update(anchorMin=list(anchor), anchorMax=list(anchor), sizeDelta=list(size))
    if any(pos):
        r["anchoredPosition"] = list(pos)
    if pivot:
        r["pivot"] = list(pivot)
    return r


def write_json(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def rgba_from_rows(rows):
    """Rows of (r, g, b, a) floats in 0..1, top row first, as the bytes write_png takes."""
    out = bytearray()
    for row in rows:
        for pixel in row:
            out += bytes(max(0, min(255, int(round(c * 255)))) for c in pixel)
    return bytes(out)


def write_png(path, w, h, rgba):
    """An 8-bit RGBA PNG from w * h * 4 bytes (or 0..255 ints), top row first."""
    raw = b"".join(b"\x00" + bytes(rgba[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)
