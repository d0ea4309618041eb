"""The levels of each vehicle class: where the vehicle starts, where it must park, and what stands
in its way. Each level becomes an inactive object under "Levels"; the level loader activates the
one the player chose.

A place is given by its centre (x, z), the floor height y and its heading: the heading a vehicle
has when it stands in the place the right way round. The place's front volume lies at the far end
of that heading, so a place whose heading points out of a bay must be reversed into.
"""

import math

from assetgen import box_collider, cutaway, mesh_renderer, obj
from garage import DECK_Y, DECK_Z0

# Footprints of each class's place, measured from the vehicle templates by make_gameplay.py
# (see footprint()): place width and length, depth of the front and back volumes, and where the
# vehicle's origin stands (along the place, from its centre) when it is parked right.
CAR = dict(place_w=2.9, place_l=5.3, end_front=1.15, end_back=1.15, stand=0.0)
BUS = dict(place_w=3.6, place_l=11.2, end_front=1.65, end_back=1.65, stand=0.0)
TRUCK = dict(place_w=3.6, place_l=16.3, end_front=1.1, end_back=1.1, stand=4.8)
MARGIN = 0.45  # how far a well-parked vehicle may stand off centre, each way
# "Parked" means standing in the paint: no part of the body more than OUTSIDE metres beyond the
# painted rectangle, and the heading within MAX_TURN degrees of the place's.
OUTSIDE = 0.25
MAX_TURN = {"Car": 12.0, "Bus": 8.0, "Truck": 8.0}
SLACK = 0.02  # kept off every limit, for the physics' contact margins
FRONT_SHARE = 2 / 3  # of a tractor's sideways allowance, its nose's (the rest is its hitch's)


def footprint(markers, width, body_w, marker, tip, trailers, max_turn):
    """markers: (front z, back z) of each vehicle of the class, relative to its origin; width: the
    widest vehicle's body (the place is painted for it); body_w: the widest body part (a trailer
    may be wider than its tractor); marker: the Front / Back marker boxes' size; tip: from a
    marker's centre to the bumper; trailers: for an articulated class, each vehicle's trailer
    (see trailer_probes()); max_turn: the heading limit in degrees.

    The end volumes are where the markers' centres may be. Both markers at once inside them
    bound the heading (across the shortest vehicle's marker spacing) and, with the body's width
    and the reach from a marker to the bumper's corners, how far the body can stand beyond the
    paint at the sides and the ends. A tractor carries both its markers (its back marker on the
    hitch), so the back volume lies where the hitch stands; the trailer's tail is bounded by the
    back sub-areas instead."""
    ends = [b if not trailers else t["tail"] for (_, b), t in zip(markers, trailers or markers)]
    front = max(f for f, _ in markers) + MARGIN
    back = min(ends) - MARGIN
    spread_f = max(f for f, _ in markers) - min(f for f, _ in markers)
    spread_b = max(b for _, b in markers) - min(b for _, b in markers)
    place_w, place_l = round(width + 1.1, 2), round(front - back, 3)
    sn, cs = math.sin(math.radians(max_turn)), math.cos(math.radians(max_turn))
    mx, mz = marker[0] / 2, marker[2] / 2
    spacing = min(f - b for f, b in markers)
    # Sideways: the markers' centres may be off the place's axis by `side` at most; across the
    # shortest spacing that allows no more than the heading limit, and with the body's half width
    # and the bumper's reach no more than OUTSIDE beyond the side lines. A tractor's nose may
    # stand further off than its hitch (FRONT_SHARE of what the heading limit leaves).
    paint = place_w / 2 + OUTSIDE - max(body_w / 2, body_w / 2 * cs + tip * sn)
    share = FRONT_SHARE if trailers else 0.5
    side_f = min(spacing * sn * share, paint)
    side_b = min(spacing * sn * (1 - share), paint)
    # Lengthwise: a marker still touching the volume's outer face leaves its bumper's corners no
    # more than OUTSIDE beyond the end line, turned as far as allowed.
    reach = max(tip + mz, (tip + mz) * cs + (body_w / 2 + mx) * sn)
    outer = place_l / 2 + OUTSIDE - reach - SLACK
    end_w = lambda side: round(2 * (side - max(mx, mx * cs + mz * sn) - SLACK), 3)
    fp = dict(place_w=place_w, place_l=place_l,
              end_front=round(max(0.9, spread_f + 2 * MARGIN), 3),
              end_back=round(max(0.9, spread_b + 2 * MARGIN), 3),
              stand=round(-(front + back) / 2, 3),
              end_w=end_w(side_f), end_w_back=end_w(side_b), end_outer=round(outer, 3))
    if trailers:
        # The back volume: round the hitch markers where they stand, as deep as the front one.
        hitch = fp["stand"] + (max(b for _, b in markers) + min(b for _, b in markers)) / 2
        fp["back_z"] = (round(hitch - fp["end_back"] / 2, 3), round(hitch + fp["end_back"] / 2, 3))
        trailer_probes(fp, markers, trailers, marker, side_b, max_turn)
    return fp


def trailer_probes(fp, markers, trailers, marker, side_b, max_turn):
    """The trailer swings about the hitch: the back sub-areas become two probes at the place's
    sides, across every trailer's tail whatever the play along the place, and high enough that
    only a trailer reaches them. Touching both, the trailer stands within `m` of the axis there;
    `m` keeps its tail's corners within OUTSIDE of the paint and its heading within the limit.
    trailers: each vehicle's trailer tail z, width and the bottom and top of its body."""
    mz = marker[2] / 2
    turn = math.radians(max_turn)
    lo, hi = fp["back_z"][0] - mz, fp["back_z"][1] + mz  # where a hitch marker's centre may be
    # Each trailer's tail, from its hitch marker, and where the tails may stand.
    tails = [t["tail"] - b for (_, b), t in zip(markers, trailers)]
    z0 = max(hi + d for d in tails) + 0.2
    z1 = z0 + 0.1
    rearmost = min(lo + d for d in tails)
    w_min, w_max = min(t["width"] for t in trailers), max(t["width"] for t in trailers)
    # The touch may be this far ahead of the tail, the tail's corners swing out as far again.
    ahead = z1 - rearmost
    m = (fp["place_w"] / 2 + OUTSIDE - (w_max - w_min) / 2 - w_max / 2 * math.cos(turn) - ahead * math.sin(turn)
         - 2 * SLACK)
    near = (lo - z1)  # from the nearest hitch to the probes
    assert (side_b + m + (w_max - w_min) / 2) / near < math.sin(turn), "the trailer's heading is not bounded"
    assert all(z1 < lo + d + t["length"] for d, t in zip(tails, trailers)), "the probes miss a trailer"
    assert rearmost - 0.12 > -fp["place_l"] / 2 - OUTSIDE, "a trailer's tail may stand over the end line"
    fp["probe"] = dict(x_in=round(w_min / 2 - m, 3), z0=round(z0, 3), z1=round(z1, 3),
                       y0=round(max(t["bottom"] for t in trailers) + 0.3, 3),
                       y1=round(min(t["top"] for t in trailers) - 0.3, 3))


def rot_xz(x, z, yaw):
    """Rotate a local offset (x right, z forward) by a heading in degrees."""
    r = math.radians(yaw)
    return (x * math.cos(r) + z * math.sin(r), -x * math.sin(r) + z * math.cos(r))


def park_place(level_path, fp, x, y, z, yaw):
    """The marked place: painted marking, four sub-area volumes and the front and back volumes."""
    w, l = fp["place_w"], fp["place_l"]
    ef, eb = fp["end_front"], fp["end_back"]
    manager = f"{level_path}/Manager"
    children = [
        obj("Mark", position=(0, 0.02, 0), scale=(w, 1, l), components=[mesh_renderer("Plane", fp.get("mark", "ParkMark"), False)]),
        obj("LineL", position=(-w / 2, 0.025, 0), scale=(0.14, 1, l), components=[mesh_renderer("Plane", "LineYellow", False)]),
        obj("LineR", position=(w / 2, 0.025, 0), scale=(0.14, 1, l), components=[mesh_renderer("Plane", "LineYellow", False)]),
        obj("LineEnd", position=(0, 0.025, l / 2), scale=(w, 1, 0.14), components=[mesh_renderer("Plane", "LineYellow", False)]),
    ]
    # Sub-areas 1 to 4: left-back, right-back, left-front, right-front quarters, kept inside the
    # lines so the body must be well inside to cover all four.
    z0, z1 = -l / 2 + eb + 0.2, l / 2 - ef - 0.2
    zm, qw = (z0 + z1) / 2, w / 2 - 0.35
    probe = fp.get("probe")
    for n, (sx, back) in enumerate(((-1, True), (1, True), (-1, False), (1, False)), start=1):
        za, zb = (z0, zm) if back else (zm, z1)
        centre, size = (sx * (qw / 2 + 0.05), 0.8, (za + zb) / 2), (qw, 1.6, zb - za - 0.1)
        if probe and back:
            # An articulated vehicle's back sub-areas: the probes its trailer's tail must reach.
            centre = (sx * (probe["x_in"] + 0.2), (probe["y0"] + probe["y1"]) / 2, (probe["z0"] + probe["z1"]) / 2)
            size = (0.4, probe["y1"] - probe["y0"], probe["z1"] - probe["z0"])
        children.append(obj(f"Area{n}", position=centre, components=[
            box_collider(size, trigger=True), {"type": "ParkingTrigger", "tNum": n, "tManager": manager}]))
    # The end volumes reach from `depth` inside the end line out to `end_outer` from the centre,
    # `end_w` wide (see footprint()): the markers must both be in them.
    outer = fp.get("end_outer", l / 2)
    for name, kind, depth, sz, wide in (("FrontVolume", "Front", ef, 1, "end_w"), ("BackVolume", "Back", eb, -1, "end_w_back")):
        inner = l / 2 - depth
        za, zb = sz * inner, sz * outer
        if kind == "Back" and "back_z" in fp:
            za, zb = fp["back_z"]  # round a tractor's hitch
        children.append(obj(name, position=(0, 0.8, (za + zb) / 2), components=[
            box_collider((fp.get(wide, w - 0.2), 1.6, abs(zb - za)), trigger=True),
            {"type": "TriggerFrontBack", "manager": manager, "triggerType": kind}]))
    # Where the vehicle's origin stands when it is parked right (scenarios place it here).
    children.append(obj("Stand", position=(0, 0, fp["stand"]), tag="Stand"))
    # A place on the deck is part of the storey a view from above cuts away over the ground floor.
    cutaway(children)
    return obj("ParkPlace", position=(x, y, z), rotation=(0, yaw, 0), tag="ParkPlace", children=children)


def parked_car(name, x, y, z, yaw, colour):
    """One of the ParkedCar0.. templates: a player car's shape in the parked colour `colour`."""
    return {"template": f"ParkedCar{PARKED_COLOURS.index(colour)}", "name": name, "position": [x, y, z],
            "rotation": [0, yaw, 0]}


def cone(name, x, y, z):
    return {"template": "Cone", "name": name, "position": [x, y, z]}


def barrier(name, x, y, z, yaw):
    return {"template": "Barrier", "name": name, "position": [x, y, z], "rotation": [0, yaw, 0]}


PARKED_COLOURS = ["ParkedRed", "ParkedBlue", "ParkedSilver", "ParkedGreen", "ParkedWhite", "ParkedBlack"]


def level_object(index, vclass, level, templates, arrow):
    """One level: manager, place, spawn with the vehicle loader, guide arrow, obstacles, props."""
    fp = {"Car": CAR, "Bus": BUS, "Truck": TRUCK}[vclass]
    path = f"Levels/Level{index}"
    px, py, pz, pyaw = level["place"]
    sx, sy, sz, syaw = level["spawn"]
    ax, ay, az = arrow["offset"]
    minutes, seconds = level["time"]
    children = [
        obj("Manager", tag="Manager", components=[
            {"type": "_ParkingManager",
             "FinishMenu": "Canvas/Finish", "TimerCountMen": "Canvas/Confirm", "Controller": "Canvas/Drive",
             "FailedMenu": "Canvas/Failed", "CountDownText": "Canvas/Confirm/Count",
             "CollistionCountText": "Canvas/HUD/Hits/Value", "FinishScoreText": "Canvas/Finish/Award",
             "ParkRenderer": f"{path}/ParkPlace/Mark", "Helper": f"{path}/Arrow",
             "AlarmSound": f"{path}/Manager/Alarm",
             "star1": "Canvas/Finish/Stars/One", "star2": "Canvas/Finish/Stars/Two",
             "star3": "Canvas/Finish/Stars/Three", "clipSucces": "success", "clipLost": "lost",
             "TimeDownMenu": "Canvas/HUD/Clock", "bestTime": "Canvas/Finish/Best",
             "currentTime": "Canvas/Finish/Current", "vType": vclass, "seatbelt_btn": "Canvas/Drive/SeatBelt",
             "_text": "Canvas/HUD/Clock/Text", "seconds": seconds, "minutes": minutes}],
            children=[obj("Alarm", components=[
                {"type": "AudioSource", "clip": "alarm", "playOnAwake": False, "volume": 0.6}])]),
        park_place(path, fp, px, py, pz, pyaw),
        obj("Spawn", position=(sx, sy + 0.35, sz), rotation=(0, syaw, 0), components=[
            {"type": "CarLoader", "Car": templates}]),
        # The guide arrow rides above the vehicle's bonnet (arrow["offset"], in the vehicle's
        # level frame), where the chase view sees it, and hides within arrow["hide"] of the place.
        obj("Arrow", position=(sx + rot_xz(ax, az, syaw)[0], sy + ay, sz + rot_xz(ax, az, syaw)[1]), tag="Helper",
            components=[{"type": "Helper", "DistanceToHide": arrow["hide"], "Offset": [ax, ay, az]}],
            children=[obj("Shape", scale=(0.9, 0.9, 1.6), components=[mesh_renderer("Arrow3D", "GuideArrow", False)])]),
    ]
    obstacles = []
    for k, (x, y, z, yaw) in enumerate(level.get("parked", [])):
        obstacles.append(parked_car(f"Parked{k}", x, y, z, yaw, PARKED_COLOURS[(index + k) % len(PARKED_COLOURS)]))
    for k, (x, y, z) in enumerate(level.get("cones", [])):
        obstacles.append(cone(f"Cone{k}", x, y, z))
    for k, (x, y, z, yaw) in enumerate(level.get("barriers", [])):
        obstacles.append(barrier(f"Barrier{k}", x, y, z, yaw))
    if obstacles:
        children.append(obj("Obstacles", children=obstacles))
    for prop in level.get("props", []):
        children.append(prop(path, level))
    return obj(f"Level{index}", active=False, children=children)


# ---- bay positions -----------------------------------------------------------------------------

G = 0.0           # ground floor
D = DECK_Y        # upper deck
NORTH_Z = DECK_Z0 + 1.0 + CAR["place_l"] / 2    # ground bays under the deck, nose towards +Z
DECK_Z = 24.0 - 0.6 - CAR["place_l"] / 2        # deck bays along the north wall


def bay_x(pillar, k):
    """Centre of bay k (0 or 1) between pillar x and the next one 8 m on."""
    return pillar + 2.55 + k * 2.9


def neighbours(x, y, z, yaw, left=True, right=True, step=2.9):
    out = []
    if left:
        out.append((x - step, y, z, yaw))
    if right:
        out.append((x + step, y, z, yaw))
    return out


def car_levels():
    L = []
    # Straight in, nose first: the first level is an empty bay dead ahead, the second has a
    # neighbour, the third starts a lane over so the driver must steer across before the bays.
    L.append(dict(spawn=(bay_x(-4, 0), G, -12, 0), place=(bay_x(-4, 0), G, NORTH_Z, 0), time=(1, 30)))
    L.append(dict(spawn=(bay_x(-20, 1), G, -14, 0), place=(bay_x(-20, 1), G, NORTH_Z, 0), time=(1, 20),
                  parked=[(bay_x(-20, 0), G, NORTH_Z, 0)]))
    L.append(dict(spawn=(bay_x(-12, 0) + 2.5, G, -14, 0), place=(bay_x(-12, 0), G, NORTH_Z, 0), time=(1, 20),
                  parked=[(bay_x(-12, 1), G, NORTH_Z, 0)],
                  cones=[(bay_x(-12, 0) - 2.2, G, -1.0), (bay_x(-12, 0) + 4.6, G, -1.0)]))
    # Reversing in: the place faces out of the bay.
    L.append(dict(spawn=(bay_x(4, 0) + 5, G, -2, -90), place=(bay_x(4, 0), G, NORTH_Z, 180), time=(1, 40),
                  props=[reverse_notice]))
    L.append(dict(spawn=(-24, G, -6, 90), place=(bay_x(-28, 1), G, NORTH_Z, 180), time=(1, 40),
                  parked=[(bay_x(-28, 0), G, NORTH_Z, 180)], props=[reverse_notice]))
    L.append(dict(spawn=(0, G, -16, 0), place=(bay_x(12, 0), G, NORTH_Z, 180), time=(1, 40),
                  parked=[(bay_x(12, 1), G, NORTH_Z, 0), (bay_x(4, 1), G, NORTH_Z, 0)], props=[reverse_notice]))
    # Between parked cars.
    for k, p in enumerate((-20, -4, 12, -28)):
        bx = bay_x(p, 1 if k % 2 else 0)
        other = bay_x(p, 0 if k % 2 else 1)
        nb = [(other, G, NORTH_Z, 0), (bx + (2.9 if k % 2 == 0 else -2.9) + (0 if p != -28 else 0), G, NORTH_Z, 180)]
        L.append(dict(spawn=(p + 4 + (6 if k % 2 else -6), G, -12, 0 if k % 2 else 20), place=(bx, G, NORTH_Z, 0),
                      time=(1, 15), parked=[nb[0]], cones=[(p + 4, G, -1.5), (p + 4, G, 0.5)]))
    # Parallel parking along the middle island (place heading along +X).
    island_z = -6.0
    for k, x in enumerate((-18.0, -6.0, 6.0, 12.0)):
        L.append(dict(spawn=(x - 14 if x - 14 > -28 else -27, G, island_z - 3.2, 90),
                      place=(x, G, island_z - 0.1, 90), time=(1, 30),
                      parked=[(x - 6.6, G, island_z - 0.1, 90), (x + 6.6, G, island_z - 0.1, 90)],
                      # Along the island, parallel to the place and clear of its paint.
                      barriers=[(x, G, island_z + 2.2, 0)]))
    # Up the ramp to the deck, with the props of the deck.
    for k, p in enumerate((-28, -20, -12, -4, 4, 12)):
        bx = bay_x(p, k % 2)
        level = dict(spawn=(25.5, G, -20, 0), place=(bx, D, DECK_Z, 0), time=(2, 0),
                    parked=[(bay_x(p, 1 - k % 2), D, DECK_Z, 0)] + ([(bx - 5.8, D, DECK_Z, 0)] if k > 2 else []),
                    cones=[(18, D, 10), (18, D, 13)] if k % 3 == 1 else [])
        if k == 0:
            # The neighbouring bay is the free replacement of the reserved one.
            level["parked"] = [(bay_x(p + 8, 0), D, DECK_Z, 0)]
            level["props"] = [reserved_place]
        elif k == 2:
            level["props"] = [deck_arrow]
        elif k == 4:
            level["props"] = [prop_car]
        elif k == 5:
            level["props"] = [container]
        L.append(level)
    return L


def big_levels(fp):
    """Bus and truck levels on the open ground floor. Every start leaves room behind the vehicle
    for a truck's trailer (its tail about 11.5 m behind the cab's origin) inside the walls and
    clear of the ramp's kerb at x = 21.8."""
    L = []
    south_z = -24 + 0.6 + fp["place_l"] / 2
    w = fp["place_w"]
    # Nose first into a south bay from the lane along z = -2.
    for x, sx, syaw in ((-24.0, 6.0, 270), (-16.0, 9.0, 270), (16.0, -6.0, 90), (-8.0, 8.0, 270)):
        L.append(dict(spawn=(sx, G, -1.5, syaw), place=(x, G, south_z, 180), time=(2, 0),
                      parked=[(x + w + 0.6, G, south_z + fp["place_l"] / 2 - 2.5, 180)] if x > -20 else []))
    # Reversing into a south bay: drive past it, then back in.
    for x, sx, syaw in ((-20.0, -6.0, 270), (8.0, -4.0, 90)):
        L.append(dict(spawn=(sx, G, -1.5, syaw), place=(x, G, south_z, 0), time=(2, 20),
                      cones=[(x + w / 2 + 1.2, G, south_z + fp["place_l"] / 2 + 0.8),
                             (x - w / 2 - 1.2, G, south_z + fp["place_l"] / 2 + 0.8)],
                      props=[reverse_notice]))
    # Into the lane along z = -6, between cones.
    for x, sx in ((-14.0, -12.0), (1.0, 3.0)):
        L.append(dict(spawn=(sx, G, -16.5, 90), place=(x + fp["place_l"] / 2, G, -5.5, 90), time=(2, 0),
                      cones=[(x - 1.5, G, -5.5), (x + fp["place_l"] + 1.5, G, -5.5)]))
    # Between two parked neighbours, tight.
    for x, sx, syaw in ((-2.0, 9.0, 270), (12.0, 0.0, 90)):
        L.append(dict(spawn=(sx, G, -1.5, syaw), place=(x, G, south_z, 180), time=(2, 30),
                      parked=[(x - w / 2 - 1.3, G, south_z + fp["place_l"] / 2 - 2.5, 180),
                              (x + w / 2 + 1.3, G, south_z + fp["place_l"] / 2 - 2.5, 180)]))
    return L


# ---- props of the garage ---------------------------------------------------------------------

def reverse_notice(level_path, level):
    return obj("ReverseNotice", components=[{"type": "Reverse_Park_notify", "reverse_object": "Canvas/HUD/ReverseHint"}])


def reserved_place(level_path, level):
    """The first place turns out to be reserved: driving up to it shows a notice, and its OK swaps
    the level's place (volumes, marking, stand point) for the free bay next to it, with an arrow
    over it. The red sign stays on the reserved bay."""
    px, py, pz, pyaw = level["place"]
    x2 = px + CAR["place_w"] - 0.1  # the next painted bay
    replacement = park_place(level_path, CAR, x2, py, pz, pyaw)
    replacement["active"] = False
    return obj("Reserved", children=[
        obj("Sensor", position=(px, py + 1, pz - 6), components=[
            box_collider((6, 2, 3), trigger=True),
            {"type": "Reserved_Collider", "reserverd_park_notify": "Canvas/ReservedNotice",
             "park_first": f"{level_path}/ParkPlace", "park_end": f"{level_path}/Reserved/ParkPlace",
             "parkplace": f"{level_path}/Reserved/SecondArrow"}]),
        cutaway(obj("FirstSign", position=(px, py + 0.035, pz), scale=(2.6, 1, 2.6), components=[mesh_renderer("Plane", "ReservedSign", False)])),
        replacement,
        obj("SecondArrow", position=(x2, py + 2.6, pz - 1), rotation=(90, 0, 0), active=False,
            components=[mesh_renderer("Arrow3D", "GuideArrow", False)]),
    ])


def deck_arrow(level_path, level):
    px, py, pz, pyaw = level["place"]
    return obj("DeckArrow", children=[
        obj("Sensor", position=(px, py + 1, pz), components=[box_collider((8, 2, 8), trigger=True),
                                                    {"type": "arrow_blink", "arrow_parked_area": f"{level_path}/DeckArrow/Arrow"}]),
        obj("Arrow", position=(px, py + 3.0, pz), rotation=(90, 0, 0), components=[mesh_renderer("Arrow3D", "GuideArrow", False)]),
    ])


def container(level_path, level):
    """The last car level parks inside a shipping container standing over the bay, open towards
    the lane; its lining turns green once the car is in. Its walls count as obstacles."""
    px, py, pz, pyaw = level["place"]
    inner_w, inner_l, height, wall = 3.4, 6.0, 2.6, 0.1
    # The container's back wall sits at the bay's far end, whichever way the place faces.
    back = CAR["place_l"] / 2 + 0.25
    cz = back - inner_l / 2
    solid = lambda name, pos, size: obj(name, position=pos, scale=size, components=[
        mesh_renderer("Cube", "ContainerSteel"), box_collider((1, 1, 1)), {"type": "CollisionItem"}])
    lining = lambda name, pos, size: obj(name, position=pos, scale=size, components=[mesh_renderer("Cube", "ContainerInner", False)])
    half = inner_w / 2 + wall / 2
    # All cutaway scenery: a view from above cuts the roof away over a car inside, and the whole
    # container with the deck over the ground floor.
    return cutaway(obj("Container", position=(px, py, pz), rotation=(0, pyaw, 0), children=[
        solid("WallL", (-half, height / 2, cz), (wall, height, inner_l)),
        solid("WallR", (half, height / 2, cz), (wall, height, inner_l)),
        solid("WallBack", (0, height / 2, back + wall / 2), (inner_w + 2 * wall, height, wall)),
        # Solid too, so that the cameras keep under it rather than look down on its lid.
        obj("Roof", position=(0, height + wall / 2, cz + wall / 2), scale=(inner_w + 2 * wall, wall, inner_l + wall),
            components=[mesh_renderer("Cube", "ContainerSteel"), box_collider((1, 1, 1))]),
        lining("LiningL", (-inner_w / 2 + 0.01, height / 2, cz), (0.02, height - 0.05, inner_l - 0.05)),
        lining("LiningR", (inner_w / 2 - 0.01, height / 2, cz), (0.02, height - 0.05, inner_l - 0.05)),
        lining("LiningBack", (0, height / 2, back - 0.01), (inner_w - 0.05, height - 0.05, 0.02)),
        obj("Inside", position=(0, 0.8, cz + 0.5), components=[
            box_collider((inner_w - 0.4, 1.6, inner_l - 1.5), trigger=True),
            {"type": "container_inner", "mat": "ContainerInner"}]),
    ]))


def prop_car(level_path, level):
    """A car that pulls out across the deck when the player comes up the ramp."""
    px, py, pz, pyaw = level["place"]
    return obj("PropCar", children=[
        obj("Trigger", position=(25.5, DECK_Y + 1, 6), components=[
            box_collider((7, 2, 3), trigger=True),
            {"type": "start_dummy_car", "area_taker": f"{level_path}/PropCar/Car"}]),
        obj("Target", position=(px + 9, py, pz - 12)),
        {"template": "PropCar", "name": "Car", "position": [px + 9, py, pz - 3], "rotation": [0, 180, 0],
         "overrides": [{"path": "", "component": "Move_Object_Reserved",
                        "fields": {"target": f"{level_path}/PropCar/Target"}}]},
    ])
