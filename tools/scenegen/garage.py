"""Geometry of the multi-storey garage shared by every gameplay scene.

Everything here is plain scene data (objects with meshes, colliders and lights); the level
rules are added by levels.py. Units are metres; +X right, +Y up, +Z forward.

Layout, seen from above (ground floor y = 0, upper deck y = DECK_Y):

    z = +24  +------------------------------------------+   upper deck over z in [DECK_Z0, 24]
             |  upper deck bays (parked cars)            |
    z = 4    +----------------------------+ ramp up ----+   ramp along x in [RAMP_X0, RAMP_X1]
             |  ground floor bays          |  |  /  |    |   from z = RAMP_Z0 (y 0) to DECK_Z0
    z = -24  +------------------------------------------+
           x = -32                                    x = +32
"""

import math

from assetgen import box_collider, cutaway, mesh_renderer, obj

HALF_X = 32.0
HALF_Z = 24.0
DECK_Y = 3.6
DECK_Z0 = 4.0
RAMP_X0, RAMP_X1 = 22.0, 29.0
RAMP_Z0 = -14.0
WALL_H = 1.2
SLAB = 0.4


def solid_box(name, position, size, material, rotation=(0, 0, 0), extra=None, tag=None):
    """A visible box with a matching collider (the Cube mesh is 1 m on a side)."""
    comps = [mesh_renderer("Cube", material), box_collider((1, 1, 1))]
    if extra:
        comps += extra
    return obj(name, position=position, rotation=rotation, scale=size, components=comps, tag=tag)


def framed_box(name, position, size, hole, material, tag=None):
    """A solid box whose top is drawn only outside `hole` (x, z sizes, centred): what lies on it
    there covers that part, and a software renderer pays for every hidden layer it rasterises.
    The collider is the whole box; four boxes in the box's own units draw the frame round the
    hole (their inner faces look into it and are never seen)."""
    hx, hz = hole[0] / size[0] / 2, hole[1] / size[2] / 2
    side_x, side_z = 0.5 - hx, 0.5 - hz
    pieces = [("North", (0, 0, 0.5 - side_z / 2), (1, 1, side_z)), ("South", (0, 0, -0.5 + side_z / 2), (1, 1, side_z)),
              ("East", (0.5 - side_x / 2, 0, 0), (side_x, 1, 2 * hz)), ("West", (-0.5 + side_x / 2, 0, 0), (side_x, 1, 2 * hz))]
    return obj(name, position=position, scale=size, components=[box_collider((1, 1, 1))], tag=tag,
               children=[obj(n, position=p, scale=sc, components=[mesh_renderer("Cube", material)]) for n, p, sc in pieces])


def flat(name, position, size_xz, material, rotation=(0, 0, 0)):
    """A painted quad lying on a floor (the Plane mesh is 1 m square in XZ, facing up)."""
    return obj(name, position=position, rotation=rotation, scale=(size_xz[0], 1, size_xz[1]), components=[mesh_renderer("Plane", material, False)])


def bay_lines(prefix, x0, z0, count, width, length, y, facing=1):
    """White separators for `count` bays side by side along +X, opening towards -Z*facing."""
    lines = []
    for i in range(count + 1):
        x = x0 + i * width
        lines.append(flat(f"{prefix}Line{i}", (x, y + 0.012, z0 + facing * length / 2), (0.12, length), "LineWhite"))
    lines.append(flat(f"{prefix}End", (x0 + count * width / 2, y + 0.012, z0 + facing * length),
                      (count * width, 0.12), "LineWhite"))
    return lines


def garage(night=False):
    """The building: floors, deck, ramp, pillars, walls, lamps, bay paint, sea and sun."""
    parts = []
    # Ground slab and surroundings.
    # Asphalt over the whole ground floor: under the deck too, where a pale floor would glare in
    # full sun whenever shadows are off (the low quality levels). The slab's top is drawn only
    # round it.
    asphalt = (2 * HALF_X - 1, 2 * HALF_Z - 1)
    parts.append(framed_box("GroundSlab", (0, -SLAB / 2, 0), (2 * HALF_X + 8, SLAB, 2 * HALF_Z + 8), asphalt, "Concrete",
                            tag="Road"))
    parts.append(flat("Asphalt", (0, 0.005, 0), asphalt, "Asphalt"))
    # Upper deck slab (a box collider under it keeps cars on it; the ramp meets its front edge).
    deck_depth = HALF_Z - DECK_Z0
    # The deck and all on it (and the lamps under it) are the storey above the ground floor: a view
    # from above cuts them away to look down on a vehicle under the deck.
    parts.append(solid_box("UpperDeck", (0, DECK_Y - SLAB / 2, DECK_Z0 + deck_depth / 2),
                           (2 * HALF_X, SLAB, deck_depth), "ConcreteDeck", tag="Road"))
    cutaway(parts[-1])
    # Ramp: a tilted slab from the ground (z = RAMP_Z0) to the deck edge.
    run = DECK_Z0 - RAMP_Z0
    length = math.hypot(run, DECK_Y)
    angle = math.degrees(math.atan2(DECK_Y, run))
    cx = (RAMP_X0 + RAMP_X1) / 2
    parts.append(solid_box("Ramp", (cx, DECK_Y / 2 - SLAB / 2 * math.cos(math.radians(angle)), RAMP_Z0 + run / 2),
                           (RAMP_X1 - RAMP_X0, SLAB, length + 0.3), "Ramp", rotation=(-angle, 0, 0), tag="Road"))
    # Ramp side walls (low kerbs) so a car cannot drop off the side.
    for side, x in (("L", RAMP_X0 - 0.2), ("R", RAMP_X1 + 0.2)):
        parts.append(solid_box(f"RampKerb{side}", (x, DECK_Y / 2 + 0.3, RAMP_Z0 + run / 2), (0.3, 0.6, length),
                               "Kerb", rotation=(-angle, 0, 0)))
    # The deck's open front edge gets a low parapet except where the ramp arrives.
    parts.append(cutaway(solid_box("DeckParapet", ((-HALF_X + RAMP_X0 - 0.4) / 2, DECK_Y + WALL_H / 2, DECK_Z0 + 0.15),
                                   (RAMP_X0 - 0.4 + HALF_X, WALL_H, 0.3), "Wall")))
    # Pillars under the deck and on it (holding a roof we leave open to the sky).
    pillar_x = [-28, -20, -12, -4, 4, 12, 20]
    for i, x in enumerate(pillar_x):
        for j, z in enumerate((DECK_Z0 + 0.4, 14.0, HALF_Z - 0.6)):
            parts.append(solid_box(f"Pillar{i}_{j}", (x, DECK_Y / 2 - SLAB / 2, z), (0.7, DECK_Y - SLAB, 0.7),
                                   "Pillar", extra=[{"type": "CollisionItem"}]))
    # Outer walls, with a gate on the -Z side.
    for name, pos, size in (
        ("WallWest", (-HALF_X - 0.2, WALL_H / 2, 0), (0.4, WALL_H, 2 * HALF_Z)),
        ("WallEast", (HALF_X + 0.2, WALL_H / 2, 0), (0.4, WALL_H, 2 * HALF_Z)),
        ("WallNorth", (0, WALL_H / 2, HALF_Z + 0.2), (2 * HALF_X + 0.8, WALL_H, 0.4)),
        ("WallSouthL", (-19, WALL_H / 2, -HALF_Z - 0.2), (26.8, WALL_H, 0.4)),
        ("WallSouthR", (19, WALL_H / 2, -HALF_Z - 0.2), (26.8, WALL_H, 0.4)),
        ("DeckWallWest", (-HALF_X - 0.2, DECK_Y + WALL_H / 2, DECK_Z0 + deck_depth / 2), (0.4, WALL_H, deck_depth)),
        ("DeckWallEast", (HALF_X + 0.2, DECK_Y + WALL_H / 2, DECK_Z0 + deck_depth / 2), (0.4, WALL_H, deck_depth)),
        ("DeckWallNorth", (0, DECK_Y + WALL_H / 2, HALF_Z + 0.2), (2 * HALF_X + 0.8, WALL_H, 0.4)),
    ):
        parts.append(solid_box(name, pos, size, "Wall"))
        if name.startswith("Deck"):
            cutaway(parts[-1])
    # Painted bays, two between each pair of pillars: under the deck (open towards the lane,
    # z = 5) and on the deck along the north wall. The levels' places sit on these bays.
    bays = []
    for p in (-28, -20, -12, -4, 4, 12):
        bays += bay_lines(f"G{p}", p + 1.1, DECK_Z0 + 1.0, 2, 2.9, 5.3, 0.0)
        bays += cutaway(bay_lines(f"D{p}", p + 1.1, HALF_Z - 0.6 - 5.3, 2, 2.9, 5.3, DECK_Y))
    parts.append(obj("Bays", children=bays))
    # Yellow-black stripes on the ramp foot and the gate.
    parts.append(flat("RampStripe", (cx, 0.013, RAMP_Z0 - 0.6), (RAMP_X1 - RAMP_X0, 0.5), "LineYellow"))
    parts.append(flat("GateStripe", (0, 0.013, -HALF_Z + 0.6), (11, 0.4), "LineYellow"))
    # Driving-lane arrows painted on the floor.
    for k, (x, z, yaw) in enumerate(((0, -18, 0), (-14, -4, 90), (14, -4, -90), (cx, -18, 0))):
        parts.append(obj(f"LaneArrow{k}", position=(x, 0.015, z), rotation=(0, yaw, 0), scale=(1.2, 1, 2.4), components=[mesh_renderer("Arrow", "LineWhite", False)]))
    # Lamps: a few real lights and many glowing fittings. Every light is paid for in every shaded
    # pixel on a software renderer, so by day only the three under the deck burn.
    lamps = []
    # Lens flares from quality 1 up, hidden by whatever collider stands between eye and lamp.
    flare = {"type": "LensFlare", "material": "FlareGlow", "color": [1, 0.93, 0.8, 0.7], "size": 0.3,
             "maxDistance": 35, "minQuality": 1}
    light_spots = [(-20, 10), (0, 10), (20, 10)]
    if night:
        light_spots += [(-20, -10), (0, -10), (20, -10)]
    for k, (x, z) in enumerate(light_spots):
        y = DECK_Y - SLAB - 0.1 if z > DECK_Z0 else 5.5
        lamps.append(obj(f"Lamp{k}", position=(x, y, z), components=[
            {"type": "Light", "lightType": "Point", "color": [1.0, 0.93, 0.8, 1], "intensity": 1.6 if night else 0.7,
             "range": 18}, flare], children=[obj("Fitting", position=(0, 0.05, 0), scale=(1.6, 0.08, 0.3),
                                          components=[mesh_renderer("Cube", "LampGlow", False)]),
                                      # A cone of lit dust from the lamp to the floor, fading as the
                                      # camera comes into it.
                                      obj("Shaft", position=(0, -y / 2, 0), scale=(3.4, y, 3.4), components=[
                                          mesh_renderer("Cone", "LightShaft", False),
                                          {"type": "LightShaft", "color": [1, 0.93, 0.78, 0.1 if night else 0.06],
                                           "fadeNear": 2.5, "fadeFar": 9, "minQuality": 1}])]))
    parts.append(cutaway(obj("Lamps", children=lamps)))
    fittings = []
    for i in range(-3, 4):
        for z in (-16, -2, 9, 19):
            y = DECK_Y - SLAB - 0.05 if z > DECK_Z0 else 4.0
            if z <= DECK_Z0:
                continue
            fittings.append(obj(f"Tube{i}_{z}", position=(i * 8 + 4, y, z), scale=(1.4, 0.06, 0.22),
                                components=[mesh_renderer("Cube", "LampGlow", False)]))
    parts.append(cutaway(obj("Fittings", children=fittings)))
    # By day, sunlight slants in through the gate: a sheet of light leaning into the garage.
    if not night:
        parts.append(obj("GateShaft", position=(0, 2.2, -HALF_Z + 2.0), rotation=(-35, 0, 0), scale=(10.6, 5.0, 1),
                         components=[mesh_renderer("Quad", "LightShaft", False),
                                     {"type": "LightShaft", "color": [1, 0.96, 0.85, 0.08], "fadeNear": 3,
                                      "fadeFar": 12, "minQuality": 1}]))
    # Sun and sky.
    sun_color = [0.45, 0.5, 0.75, 1] if night else [1.0, 0.96, 0.88, 1]
    parts.append(obj("Sun", rotation=(50, -35, 0), components=[
        {"type": "Light", "lightType": "Directional", "color": sun_color, "intensity": 0.25 if night else 1.1,
         "shadows": not night},
        {"type": "LensFlare", "material": "FlareGlow", "color": sun_color[:3] + [0.9 if not night else 0.3],
         "size": 0.45, "minQuality": 1}]))
    parts.append(obj("Look", components=[
        {"type": "RenderSettings", "ambient": [0.12, 0.13, 0.2, 1] if night else [0.42, 0.44, 0.5, 1],
         "fog": True, "fogColor": [0.05, 0.06, 0.12, 1] if night else [0.62, 0.72, 0.85, 1],
         "fogDensity": 0.006},
        {"type": "SceneReset", "key": "F5"}]))  # developers: F5 starts the level again
    # The cameras clear to a daylight blue; at night a dark dome of five quads hides it. They
    # sit inside the far plane and take the fog colour with distance.
    if night:
        sky = []
        for name, pos, rot in (("Top", (0, 180, 0), (180, 0, 0)),
                               ("North", (0, 0, 330), (-90, 0, 0)), ("South", (0, 0, -330), (90, 0, 0)),
                               ("East", (330, 0, 0), (0, 0, 90)), ("West", (-330, 0, 0), (0, 0, -90))):
            sky.append(obj(name, position=pos, rotation=rot, scale=(700, 1, 700), components=[mesh_renderer("Plane", "NightSky", False)]))
        parts.append(obj("NightSky", children=sky))
    # The sea all round the pier the garage stands on; its ripples drift with the current. At
    # the lowest quality it is drawn plain: the textured sea cost a weak machine 6% of a frame.
    parts.append(obj("Sea", position=(0, -1.2, 0), scale=(700, 1, 700), components=[
        mesh_renderer("Plane", "Sea", False), {"type": "TextureScroll", "speed": [0.03, 0.012], "minQuality": 1}]))
    # A lit sign over the gate, facing in: a "P" and chevrons running towards the way out, played
    # from a sprite sheet (textures.py). The quad is flipped over about x: it faces in, and the
    # picture (its top row at v = 0) reads upright.
    from textures import SIGN_COLUMNS, SIGN_FRAMES, SIGN_ROWS
    post = lambda name, pos, size: obj(name, position=pos, scale=size, components=[mesh_renderer("Cube", "SignPost", False)])
    parts.append(obj("GateSign", position=(0, 0, -HALF_Z - 0.2), children=[
        obj("Face", position=(0, 3.0, 0.07), rotation=(180, 0, 0), scale=(2.4, 1.2, 1), components=[
            mesh_renderer("Quad", "SignParking", False),
            {"type": "SpriteSheet", "columns": SIGN_COLUMNS, "rows": SIGN_ROWS, "frameCount": SIGN_FRAMES,
             "framesPerSecond": 4}]),
        post("Back", (0, 3.0, 0), (2.5, 1.3, 0.12)),
        post("Beam", (0, 3.75, 0), (12.0, 0.2, 0.2)),
        post("PostL", (-5.9, 1.875, 0), (0.2, 3.75, 0.2)),
        post("PostR", (5.9, 1.875, 0), (0.2, 3.75, 0.2))]))
    # The pier's top is hidden under the ground slab, so it is drawn only round it.
    parts.append(framed_box("Pier", (0, -0.8, 0), (2 * HALF_X + 30, 1.0, 2 * HALF_Z + 30), (2 * HALF_X + 8, 2 * HALF_Z + 8),
                            "Concrete"))
    return obj("Garage", children=parts)
