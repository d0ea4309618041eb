#!/usr/bin/env python3
"""Writes the vehicle templates (cars, buses, trucks with trailers), the skid mark, the driving
panel and the vehicle materials. Tuning lives in the tables at the top; run from the repo root:

    python3 game/vehicle/tools/make_vehicle_templates.py
"""
import math
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
from assetgen import box_collider, mesh_object, obj, rect, write_json  # noqa: E402

TEMPLATES = os.path.join(ROOT, "assets", "templates")
MATERIALS = os.path.join(ROOT, "assets", "materials")

# ---- tuning ------------------------------------------------------------------------------------
# length, width, height of the body box; wheel base (front to rear axle), track, wheel radius;
# mass; drive; torque; gear ratios; top speed (mph); steer limit at rest; helper; slip limit.
CARS = [
    dict(name="Car0", paint=[0.80, 0.10, 0.10, 1], length=4.1, width=1.78, height=1.42, cabin=(1.55, 0.5, 2.0, -0.15),
         base=2.55, track=1.52, radius=0.32, mass=1150, drive="FrontWheelDrive", torque=1700, topspeed=30,
         steer=36, helper=0.0, slip=0.35, style="hatch"),
    dict(name="Car1", paint=[0.10, 0.30, 0.80, 1], length=4.6, width=1.84, height=1.38, cabin=(1.6, 0.46, 2.3, -0.2),
         base=2.75, track=1.56, radius=0.33, mass=1350, drive="RearWheelDrive", torque=2000, topspeed=32,
         steer=38, helper=0.0, slip=0.35, style="saloon"),
    dict(name="Car2", paint=[0.95, 0.75, 0.10, 1], length=4.3, width=1.88, height=1.25, cabin=(1.5, 0.38, 1.7, -0.35),
         base=2.6, track=1.6, radius=0.33, mass=1250, drive="RearWheelDrive", torque=1900, topspeed=34,
         steer=36, helper=0.0, slip=0.35, style="coupe"),
    dict(name="Car3", paint=[0.15, 0.55, 0.25, 1], length=4.5, width=1.9, height=1.7, cabin=(1.7, 0.6, 2.5, -0.1),
         base=2.7, track=1.62, radius=0.36, mass=1600, drive="FourWheelDrive", torque=2400, topspeed=30,
         steer=38, helper=0.0, slip=0.35, style="suv"),
]
BUSES = [
    dict(name="Bus0", paint=[0.95, 0.60, 0.10, 1], length=10.5, width=2.5, height=3.0, base=5.6, track=2.1,
         radius=0.5, mass=9000, drive="RearWheelDrive", torque=12000, topspeed=20, steer=45, helper=0.0, slip=0.35),
    dict(name="Bus1", paint=[0.20, 0.45, 0.75, 1], length=9.0, width=2.45, height=3.2, base=4.8, track=2.05,
         radius=0.48, mass=8000, drive="RearWheelDrive", torque=10500, topspeed=20, steer=45, helper=0.0, slip=0.35),
]
TRUCKS = [
    dict(name="Truck0", paint=[0.85, 0.15, 0.12, 1], length=5.6, width=2.4, height=3.0, base=3.6, track=2.0,
         radius=0.5, mass=6000, drive="RearWheelDrive", torque=11000, topspeed=18, steer=45, helper=0.0, slip=0.35,
         trailer=dict(length=8.0, width=2.45, height=3.1, mass=2500, paint=[0.92, 0.92, 0.9, 1])),
    dict(name="Truck1", paint=[0.12, 0.35, 0.25, 1], length=6.0, width=2.45, height=3.2, base=3.9, track=2.0,
         radius=0.52, mass=6500, drive="FourWheelDrive", torque=12000, topspeed=18, steer=45, helper=0.0, slip=0.35,
         trailer=dict(length=9.0, width=2.5, height=3.0, mass=3000, paint=[0.55, 0.6, 0.65, 1])),
]
GEARS = [0.9, 0.85, 0.8, 0.75, 0.7]  # torque multiplier per gear: a gentle fall keeps parking smooth
# Buses and trucks pull hard in first gear (enough for the garage ramp) and gently above it, so
# they take 4-6 s to 20 km/h.
BUS_GEARS = [0.9, 0.45, 0.36, 0.34, 0.32]
TRUCK_GEARS = [0.9, 0.52, 0.42, 0.4, 0.38]  # the trailer's weight too
# Rim sets: material, mesh, radius as a share of the tyre's.
RIMS = [("RimSilver", "Cylinder", 0.66), ("RimBlack", "Cylinder", 0.78), ("RimGold", "Cylinder", 0.6),
        ("RimRed", "Cylinder", 0.72)]


def wheel_collider(radius, mass):
    # Spring and damper are recomputed every frame by EasySuspension from the sprung mass.
    return {"type": "WheelCollider", "radius": radius, "mass": max(20, round(mass * 0.02)),
            "suspensionDistance": 0.2, "forceAppPointDistance": 0.1,
            "suspensionSpring": {"spring": 35000, "damper": 4500, "targetPosition": 0.5},
            "forwardFriction": {"extremumSlip": 0.4, "extremumValue": 1.0, "asymptoteSlip": 0.8,
                                "asymptoteValue": 0.75, "stiffness": 1.5},
            "sidewaysFriction": {"extremumSlip": 0.2, "extremumValue": 1.0, "asymptoteSlip": 0.5,
                                 "asymptoteValue": 0.75, "stiffness": 1.0}}


WHEEL_KEYS = ["FL", "FR", "RL", "RR"]  # wheel order: front pair first
# A skid mark starts past the peak of the sideways friction curve (slip 0.2), where the tyre
# really slides, and ends back inside it: a tyre scrubbing at full lock at walking pace leaves none.
SKID_ON, SKID_OFF = 0.3, 0.2


def wheel_positions(v):
    half_base, half_track = v["base"] / 2, v["track"] / 2
    y = v["radius"] + 0.1
    return [(-half_track, y, half_base), (half_track, y, half_base), (-half_track, y, -half_base),
            (half_track, y, -half_base)]


def wheels(v, root, rims):
    """Colliders under Wheels/, meshes under WheelMeshes/ (each with its rim sets as children)."""
    colliders, meshes = [], []
    for key, p in zip(WHEEL_KEYS, wheel_positions(v)):
        colliders.append(obj("Wheel" + key, position=p, components=[wheel_collider(v["radius"], v["mass"]),
                                               {"type": "SkidMarks", "CorrespondingCollider": f"{root}/Wheels/Wheel{key}",
                                                "skidMarkTemplate": "CarSkidMark", "onSlip": SKID_ON, "offSlip": SKID_OFF},
                                               {"type": "GroundSampler", "wheel": f"{root}/Wheels/Wheel{key}"}]))
        r = v["radius"]
        side = -1 if key[1] == "L" else 1
        width = 0.24 if r < 0.45 else 0.34
        rim_children = []
        if rims:
            # Each rim stands a centimetre proud of the tyre's outer face, so it shows.
            for s, (mat, m, share) in enumerate(RIMS):
                rim_children.append(mesh_object(f"Rim{s}", m, mat, position=(side * (width / 2 + 0.01 - 0.05), 0, 0),
                                         scale=(2 * share * r, 0.1, 2 * share * r), rotation=[0, 0, 90],
                                         shadows=False) | ({"active": False} if s else {}))
        tyre = mesh_object("Tyre", "Cylinder", "Tyre", position=(0, 0, 0), scale=(2 * r, width, 2 * r), rotation=[0, 0, 90])
        meshes.append(obj("Mesh" + key, position=p, children=[tyre] + rim_children))
    return obj("Wheels", children=colliders), obj("WheelMeshes", children=meshes)


def lamps(v, root, bus=False, y=None):
    L, W = v["length"], v["width"]
    if y is None:
        y = 0.75 if not bus else 1.0
    back_glow = [mesh_object(f"BackLamp{i}", "Cube", "RearLampGlow", position=(s * (W / 2 - 0.2), y, -L / 2 - 0.01), scale=(0.32, 0.14, 0.04),
                      shadows=False) | {"active": False} for i, s in enumerate((-1, 1))]
    back_lights = [obj(f"BackLight{i}", position=(s * (W / 2 - 0.2), y, -L / 2 - 0.2),
                       components=[{"type": "Light", "color": [1, 0.05, 0.02, 1], "intensity": 0, "range": 4}])
                   for i, s in enumerate((-1, 1))]
    rear_lamps = [mesh_object(f"RearLamp{i}", "Cube", "RearLamp", position=(s * (W / 2 - 0.2), y, -L / 2), scale=(0.34, 0.16, 0.04),
                       shadows=False) for i, s in enumerate((-1, 1))]
    head = [mesh_object(f"HeadLamp{i}", "Cube", "HeadLamp", position=(s * (W / 2 - 0.25), y, L / 2), scale=(0.36, 0.16, 0.04),
                 shadows=False) for i, s in enumerate((-1, 1))]
    beams = [obj(f"Beam{i}", position=(s * (W / 2 - 0.25), y, L / 2 + 0.1),
                 components=[{"type": "Light", "lightType": "Spot", "color": [1, 0.96, 0.85, 1], "intensity": 1.6, "range": 18,
                   "spotAngle": 50}], rotation=[8, 0, 0]) for i, s in enumerate((-1, 1))]
    night = obj("NightLights", children=beams)
    return rear_lamps + head + back_glow + back_lights, night


# The Front / Back markers: small solid boxes just inside the bumpers, on the vehicle's axis. The
# park place's end volumes look for their tags; being narrow, they tell where the nose and the tail
# stand, so the pair bounds the heading and how far the body reaches beyond the paint.
MARKER = (0.1, 0.3, 0.2)


def markers(v, root):
    L = v["length"]
    # A truck's back marker sits at its rear, on the hitch: with the front one it bounds the
    # tractor's heading; the place's back sub-areas bound the trailer.
    out = [obj("Front", position=(0, 0.6, L / 2 - 0.12), components=[box_collider(MARKER)], tag="Front"),
           obj("Back", position=(0, 0.6, -L / 2 + 0.12), components=[box_collider(MARKER)], tag="Back")]
    return out


def helper(v):
    # Reversing guide: two lines on the ground behind the vehicle, the width of the vehicle.
    L, W = v["length"], v["width"]
    return obj("ParkingHelper", children=[
        mesh_object("GuideL", "Cube", "HelperGuide", position=(-W / 2, 0.02, -L / 2 - 1.5), scale=(0.06, 0.02, 3.0), shadows=False),
        mesh_object("GuideR", "Cube", "HelperGuide", position=(W / 2, 0.02, -L / 2 - 1.5), scale=(0.06, 0.02, 3.0), shadows=False),
        mesh_object("GuideStop", "Cube", "HelperStop", position=(0, 0.02, -L / 2 - 0.6), scale=(W, 0.02, 0.06), shadows=False)])


def steering_wheel(position):
    # The pivot turns about its forward axis; the rim mesh is tilted inside it.
    return obj("SteeringWheel", position=position, children=[
        mesh_object("Rim", "Cylinder", "SteeringWheel", position=(0, 0, 0), scale=(0.38, 0.03, 0.38), rotation=[90, 0, 0], shadows=False),
        mesh_object("Spoke", "Cube", "SteeringWheel", position=(0, 0, 0.01), scale=(0.34, 0.04, 0.02), shadows=False)])


def sounds():
    return [obj("ReverseAlarm", components=[{"type": "AudioSource", "clip": "reverse_alarm", "loop": True,
                                             "playOnAwake": False, "volume": 0.7}]),
            obj("CrashSound", components=[{"type": "AudioSource", "clip": "crash", "loop": False,
                                           "playOnAwake": False, "volume": 1.0}])]


def controller(v, root, com, brake=0):
    gears = {"Car": GEARS, "Bus": BUS_GEARS, "Tru": TRUCK_GEARS}[v["name"][:3]]
    n = len(gears)
    return {"type": "CarController",
            "m_CarDriveType": v["drive"],
            "Wheel_Colliders": [f"{root}/Wheels/Wheel{k}" for k in WHEEL_KEYS],
            "Wheel_Transforms": [f"{root}/WheelMeshes/Mesh{k}" for k in WHEEL_KEYS],
            "CentreOfMass": f"{root}/CentreOfMass",
            "MaxSteerInput": v["steer"],
            "m_SteerHelper": v["helper"],
            "EngineTorque": v["torque"],
            "ReverseTorque": round(v["torque"] * 0.12),
            "m_Downforce": 50,
            "m_SpeedType": "MPH",
            "m_Topspeed": v["topspeed"],
            "m_RevRangeBoundary": 1,
            "m_SlipLimit": v["slip"],
            "m_BrakeTorque": brake,
            "backLights": [f"{root}/BackLight0", f"{root}/BackLight1"],
            "_backlight": [f"{root}/BackLamp0", f"{root}/BackLamp1"],
            "carBackLightMaterial": "RearLamp",
            "SteeringWheelTransform": f"{root}/SteeringWheel",
            "gearRatio": gears[:n],
            "helper": f"{root}/ParkingHelper",
            "nightLights": f"{root}/NightLights"}


def common(v, root, body_parts, com, steer_pos, rims, bus=False, extra_children=(), lamp_y=None, boxes=None):
    wheel_obj, mesh_obj = wheels(v, root, rims)
    lamp_objs, night = lamps(v, root, bus, lamp_y)
    L, W, H = v["length"], v["width"], v["height"]
    clearance = 0.25 if not bus else 0.35
    comps = [
        {"type": "Rigidbody", "mass": v["mass"], "drag": 0.05, "angularDrag": 0.5, "interpolate": True},
        *(boxes or [box_collider((W, H - clearance, L), (0, clearance + (H - clearance) / 2, 0))]),
        {"type": "CarAudio", "EngineSound": "engine_loop", "reverseAlarm": f"{root}/ReverseAlarm",
         "pitchMultiplier": 1, "PitchMin": 1, "PitchMax": 2.4 if not bus else 1.8, "crashVelocity": 4,
         "crashSound": f"{root}/CrashSound"},
        controller(v, root, com),
        # The tyres squeal or drum by the ground the wheels sample (asphalt, paint, kerb).
        {"type": "TyreAudio", "samplers": [f"{root}/Wheels/Wheel{key}" for key in WHEEL_KEYS],
         "asphaltSkid": "skid_asphalt", "paintSkid": "skid_paint", "kerbRumble": "kerb_rumble",
         "onSlip": SKID_ON, "fullSlip": 0.7, "volume": 0.8},
        # From quality 3 the paint and glass reflect the garage: a small probe over the roof,
        # one face redrawn a frame.
        {"type": "ReflectionProbe", "resolution": 32, "offset": [0, round(H + 0.3, 3), 0], "nearClip": 0.3,
         "farClip": 120, "minQuality": 3, "reflectivity": 0.3,
         "materials": [v["name"] + "Body", "Glass", "DoorGlass"]},
        {"type": "EasySuspension", "naturalFrequency": 10, "dampingRatio": 0.8, "forceShift": 0.03,
         "setSuspensionDistance": True},
    ]
    children = [obj("CentreOfMass", position=com)] + body_parts + [wheel_obj, mesh_obj] + lamp_objs + [night] + \
        markers(v, root) + [helper(v), steering_wheel(steer_pos)] + sounds() + list(extra_children) + \
        [{"template": "VehicleCameras"}]
    return obj(root, tag="Player", components=comps, children=children)


# ---- the visible bodies -------------------------------------------------------------------------
# Only meshes: the colliders, wheels, markers and lamps above are laid down by the tuning tables.
# Unit meshes are scaled to size and placed at their centres ("Arch" at its axle), so the camera
# rig can read a part's extent from its transform.


def part(name, mesh_name, material, lo, hi, rotation=None, shadows=True):
    """A unit mesh filling the box between two corners (x, y, z)."""
    centre = [(a + b) / 2 for a, b in zip(lo, hi)]
    size = [abs(b - a) for a, b in zip(lo, hi)]
    return mesh_object(name, mesh_name, material, position=centre, scale=size, rotation=rotation, shadows=shadows)


def both_sides(name, mesh_name, material, x0, x1, y0, y1, z0, z1, shadows=False):
    """A pair of parts mirrored across the vehicle: name + "L" at -x, name + "R" at +x."""
    return [part(name + "L", mesh_name, material, (-x1, y0, z0), (-x0, y1, z1), shadows=shadows),
            part(name + "R", mesh_name, material, (x0, y0, z0), (x1, y1, z1), shadows=shadows)]


# The views that show the side mirrors' pictures: chase, dashboard, front (its insets).
SIDE_MIRROR_VIEWS = ["MainCamera", "Camera1", "Camera3"]


def mirror_glasses(x0, x1, y0, y1, z0):
    """The glass on the back of each side mirror: a picture of what lies behind at the higher
    quality levels (PlanarMirror), a plain sky colour below."""
    out = []
    for side, sx in (("L", -1), ("R", 1)):
        out.append(mesh_object("MirrorGlass" + side, "Quad", "Glass", position=(sx * (x0 + x1) / 2, (y0 + y1) / 2, z0 - 0.006),
                               scale=((x1 - x0) * 0.85, (y1 - y0) * 0.8, 1), shadows=False,
                               # Seen from the chase and dashboard views, and read by the front
                               # view's insets; from above and the orbit a few pixels or edge-on.
                               components=[{"type": "PlanarMirror", "shownBy": SIDE_MIRROR_VIEWS}]))
    return out


def interior_mirror(y_top, z_front, tail):
    """The rear-view mirror under the roof's front edge, in the middle: a dark housing with its
    front face `z_front` and top `y_top`, and a glass facing the driver that shows what lies
    behind the vehicle. Its camera starts past the vehicle's `tail` (z), so the cabin's back and
    the boot are not in the picture."""
    w, h, d = 0.27, 0.075, 0.035
    y0, z0 = y_top - h, z_front - d
    glass_z = z0 - 0.006
    return [part("InteriorMirror", "RoundedBox", "Trim", (-w / 2, y0, z0), (w / 2, y_top, z_front), shadows=False),
            mesh_object("InteriorMirrorGlass", "Quad", "Glass", position=(0, round(y0 + h / 2, 3), round(glass_z, 3)),
                        scale=(w * 0.92, h * 0.8, 1), shadows=False,
                        components=[{"type": "PlanarMirror", "width": 192, "height": 48, "fieldOfView": 22,
                                     "nearClip": round(glass_z - tail + 0.1, 3),
                                     # Seen only from the cabin (the dashboard view).
                                     "shownBy": ["Camera1"]}])]


def arch_radii(r):
    """Inner and outer radius of the arch over a wheel of radius r: the tyre clears the inner one
    both hanging free and compressed on the ground."""
    inner = r + 0.06
    return inner, inner * 0.5 / 0.38


def running_gear(v, paint, bottom, sill_top, wheel_zs, z_front, z_back, arch_material=None, core_width=None):
    """The lower body between `bottom` and `sill_top`: side skirts broken at each wheel, an arch
    over each wheel and a dark floor pan between the wheels that fills the wheel wells."""
    W, r = v["width"], v["radius"]
    wy = r + 0.05  # between the hanging and the settled wheel
    inner, outer = arch_radii(r)
    tyre = 0.24 if r < 0.45 else 0.34
    core = core_width or min(W - 0.1, v["track"] - tyre - 0.1)
    out = [part("Underbody", "Cube", "WheelWell", (-core / 2, bottom - 0.03, z_back + 0.05),
                (core / 2, sill_top + 0.02, z_front - 0.05), shadows=False)]
    # Skirt pieces between the wheel openings (z runs front to back).
    cuts = sorted(wheel_zs, reverse=True)
    edges = [z_front]
    for z in cuts:
        edges += [z + inner, z - inner]
    edges.append(z_back)
    for i in range(0, len(edges), 2):
        z0, z1 = edges[i + 1], edges[i]
        if z1 - z0 > 0.02:
            out.append(part(f"Skirt{i // 2}", "Cube", paint, (-W / 2, bottom, z0), (W / 2, sill_top, z1)))
    for i, z in enumerate(cuts):
        out.append(mesh_object(f"Arch{i}", "Arch", arch_material or paint, position=(0, wy, z), scale=(W + 0.04, 2 * outer, 2 * outer)))
    return out


def door_lines(W, y0, y1, zs, handles=()):
    """Shut lines on both flanks at the given lengths, and door handles (z, y)."""
    out = []
    for i, z in enumerate(zs):
        out += both_sides(f"DoorLine{i}", "Cube", "ShutLine", W / 2 - 0.01, W / 2 + 0.006, y0, y1, z - 0.012, z + 0.012)
    for i, (z, y) in enumerate(handles):
        out += both_sides(f"Handle{i}", "Cube", "Chrome", W / 2 - 0.01, W / 2 + 0.02, y - 0.02, y + 0.02, z - 0.09, z + 0.09)
    return out


# Per car style: where the glass ends at the back, how the boot is shaped, door count.
STYLES = {
    "hatch": dict(glass_back=-1.78, boot_glass=0.0, doors=2),
    "saloon": dict(glass_back=-1.2, boot_glass=0.5, doors=4),
    "coupe": dict(glass_back=-0.9, boot_glass=0.85, doors=2),
    "suv": dict(glass_back=-1.95, boot_glass=0.0, doors=4),
}


def car_body(v):
    L, W, H, r = v["length"], v["width"], v["height"], v["radius"]
    cw, ch, cl, cz = v["cabin"]
    st = STYLES[v["style"]]
    paint = v["name"] + "Body"
    lower = H - ch                       # the waist: top of the bonnet, boot and doors
    bottom = 0.25                        # the body collider's floor
    wy = r + 0.05
    inner = arch_radii(r)[0]
    sill_top = wy + 0.8 * inner          # the arches' crowns stand just above the skirts
    zf, zr = v["base"] / 2, -v["base"] / 2
    parts = running_gear(v, paint, bottom, sill_top, [zf, zr], L / 2 - 0.02, -L / 2 + 0.02,
                         arch_material="Trim" if v["style"] == "suv" else None)
    # The painted shell over the wheels: bonnet falling to the nose, a shorter fall to the boot.
    parts.insert(0, part("Body", "CarBody", paint, (-W / 2, sill_top - 0.02, -L / 2), (W / 2, lower, L / 2)))

    # Glasshouse: windscreen foot where the cabin starts, roof on top, a pillar between the doors.
    # The windscreen's foot and the roof's top are where the camera rig has always found them.
    g_front, g_back = cz + 0.46 * cl, st["glass_back"] if st["glass_back"] > -L / 2 else -L / 2 + 0.3
    roof = H - 0.02
    g_len = g_front - g_back
    g_top = roof - 0.05
    g_mid = (g_front + g_back) / 2
    parts.append(part("Glass", "Glasshouse", "Glass", (-cw / 2, lower - 0.01, g_back), (cw / 2, g_top, g_front)))
    roof_back, roof_front = g_mid - 0.42 * g_len, g_mid + 0.1 * g_len
    parts.append(part("Cabin", "Cube", paint, (-0.4 * cw - 0.02, g_top - 0.02, roof_back - 0.03),
                      (0.4 * cw + 0.02, roof, roof_front + 0.03)))
    b_pillar = roof_front - 0.45 * (roof_front - roof_back) if st["doors"] == 4 else roof_back + 0.25 * (roof_front - roof_back)
    parts.append(part("Pillar", "Glasshouse", paint, (-cw / 2 - 0.02, lower - 0.01, b_pillar - 0.05),
                      (cw / 2 + 0.02, g_top, b_pillar + 0.05), shadows=False))
    # Pillars along the glass edges: the windscreen's (A) and, on the upright tails, the rear (C).
    edges = [("APillar", g_front, roof_front, 0.07)]
    if st["boot_glass"] == 0:
        edges.append(("CPillar", g_back, roof_back, 0.16))
    for name, z_foot, z_head, thick in edges:
        for side, sx in (("L", -1), ("R", 1)):
            foot, head = (sx * cw / 2, lower - 0.01, z_foot), (sx * 0.4 * cw, g_top, z_head)
            d = [h - f for h, f in zip(head, foot)]
            n = math.sqrt(sum(c * c for c in d))
            # Z turns the bar in towards the roof, then X leans it along the glass.
            roll = math.degrees(math.asin(-d[0] / n))
            pitch = math.degrees(math.atan2(d[2], d[1]))
            inward = 0.5 * thick * (1 if z_head < z_foot else -1)  # keep the bar on the glass, not ahead of it
            centre = [(h + f) / 2 for h, f in zip(head, foot)]
            centre[0] += sx * 0.012
            centre[2] -= inward * 0.3
            parts.append(mesh_object(f"{name}{side}", "Cube", paint, position=centre, scale=(0.05, n + 0.04, thick),
                              rotation=[round(pitch, 3), 0, round(roll, 3)], shadows=False))
    if st["boot_glass"] > 0:
        # Saloon and coupe: the rear screen runs down to the boot lid.
        parts.append(part("RearScreen", "Wedge", "Glass", (-cw * 0.45, lower - 0.01, g_back - st["boot_glass"]),
                          (cw * 0.45, g_top - 0.02, g_back + 0.05), rotation=[0, 180, 0]))
    # Mirrors at the windscreen's foot, large enough to read from the dashboard view.
    parts += both_sides("Mirror", "RoundedBox", paint, W / 2 - 0.08, W / 2 + 0.15, lower + 0.02, lower + 0.18,
                        g_front - 0.4, g_front - 0.28, shadows=True)
    parts += mirror_glasses(W / 2 - 0.08, W / 2 + 0.15, lower + 0.02, lower + 0.18, g_front - 0.4)
    # The rear-view mirror hangs just inside the windscreen's top, under the roof's front edge.
    m_top = g_top - 0.03
    screen_z = roof_front + (g_front - roof_front) * (g_top - m_top) / (g_top - lower + 0.01)
    parts += interior_mirror(m_top, screen_z - 0.02, -L / 2 - 0.06)

    # Doors: shut lines from the sill to the waist, handles under the waist.
    front_door = zf - inner - 0.06
    if st["doors"] == 4:
        rear_door = zr + inner + 0.04
        mid = b_pillar
        lines = [front_door, mid, rear_door] if rear_door < mid - 0.5 else [front_door, mid]
        handles = [(mid + 0.15, lower - 0.09), (rear_door + 0.15, lower - 0.09)]
    else:
        mid = b_pillar - 0.02
        lines = [front_door, mid]
        handles = [(mid + 0.15, lower - 0.09)]
    parts += door_lines(W, bottom + 0.08, lower - 0.02, lines, handles)

    # Bumpers front and back, a grille between the head lamps, number plates.
    # Lamp tops stay under the nose's fall (the body outline turns at 45% of its height).
    nose_top = sill_top - 0.02 + 0.45 * (lower - sill_top + 0.02)
    lamp_y = min(sill_top + 0.03, nose_top - 0.09)
    bumper = (bottom + 0.04, bottom + 0.24)
    parts.append(part("FrontBumper", "RoundedBox", "Bumper", (-W / 2 - 0.01, bumper[0], L / 2 - 0.2),
                      (W / 2 + 0.01, bumper[1], L / 2 + 0.05)))
    parts.append(part("RearBumper", "RoundedBox", "Bumper", (-W / 2 - 0.01, bumper[0], -L / 2 - 0.05),
                      (W / 2 + 0.01, bumper[1], -L / 2 + 0.2)))
    parts.append(part("Grille", "Cube", "Grille", (-W / 2 + 0.5, lamp_y - 0.09, L / 2 - 0.05),
                      (W / 2 - 0.5, lamp_y + 0.05, L / 2 + 0.012), shadows=False))
    parts.append(part("FrontPlate", "Cube", "Plate", (-0.26, bumper[0] + 0.04, L / 2 + 0.04),
                      (0.26, bumper[1] - 0.05, L / 2 + 0.065), shadows=False))
    parts.append(part("RearPlate", "Cube", "Plate", (-0.26, lamp_y - 0.07, -L / 2 - 0.012),
                      (0.26, lamp_y + 0.04, -L / 2 + 0.01), shadows=False))

    style = v["style"]
    if style == "suv":
        parts += both_sides("RoofRail", "Cube", "Trim", 0.3 * cw, 0.34 * cw, roof, roof + 0.06, roof_back + 0.05,
                            roof_front - 0.05, shadows=True)
        parts.append(part("SkidPlate", "Cube", "Chrome", (-W / 2 + 0.3, bottom - 0.02, L / 2 - 0.1),
                          (W / 2 - 0.3, bottom + 0.06, L / 2 + 0.06), shadows=False))
    if style == "coupe":
        parts.append(part("Spoiler", "Cube", "Trim", (-W * 0.4, lower + 0.07, -L / 2 + 0.06),
                          (W * 0.4, lower + 0.11, -L / 2 + 0.34)))
        parts += both_sides("SpoilerPost", "Cube", "Trim", W * 0.3, W * 0.3 + 0.05, lower - 0.01, lower + 0.08,
                            -L / 2 + 0.14, -L / 2 + 0.22)
    if style == "hatch":
        parts.append(part("RoofLip", "Cube", paint, (-0.36 * cw, roof - 0.04, roof_back - 0.12),
                          (0.36 * cw, roof - 0.01, roof_back + 0.02), shadows=False))
    return parts, lower, lamp_y


def car(v):
    root = v["name"]
    cl, cz = v["cabin"][2:]
    parts, lower, lamp_y = car_body(v)
    com = (0, 0.4, 0.1)
    steer_pos = (-0.38, lower + 0.15, cz + cl / 2 - 0.45)
    out = common(v, root, parts, com, steer_pos, rims=True, lamp_y=lamp_y)
    # The rim shop switches whole sets: entry i of set s is rim s on wheel i.
    rings = {"type": "CarRings", "carID": int(root[3:])}
    for s_ in range(len(RIMS)):
        rings[f"rings_{s_}"] = [f"{root}/WheelMeshes/Mesh{k}/Rim{s_}" for k in WHEEL_KEYS]
    out["components"].append(rings)
    # The player's own picture on both plates, from the folder the paint panel names.
    out["components"].append({"type": "PlateLoader", "target1": f"{root}/FrontPlate", "target2": f"{root}/RearPlate",
                              "FileIndex": 0, "path": "{data}/Plate/"})
    return out


def bus_body(v):
    L, W, H, r = v["length"], v["width"], v["height"], v["radius"]
    paint = v["name"] + "Body"
    bottom = 0.35
    wy = r + 0.05
    inner = arch_radii(r)[0]
    sill_top = wy + 0.8 * inner
    zf, zr = v["base"] / 2, -v["base"] / 2
    parts = [part("Body", "RoundedBox", paint, (-W / 2, sill_top - 0.05, -L / 2), (W / 2, H, L / 2))]
    parts += running_gear(v, paint, bottom, sill_top, [zf, zr], L / 2 - 0.05, -L / 2 + 0.05)

    # Window band: panes with body-coloured pillars between them, both flanks.
    w0, w1 = H * 0.56, H * 0.88
    front_door = (L / 2 - 1.45, L / 2 - 0.35)           # ahead of the front axle, on the kerb side (+x)
    mid_door = (0.25, 1.45) if L > 10 else (-0.35, 0.85)  # between the axles
    z_start, z_end = -L / 2 + 0.45, L / 2 - 0.45
    panes = max(4, int((z_end - z_start) / 1.25))
    pitch = (z_end - z_start) / panes
    for i in range(panes):
        z0, z1 = z_start + i * pitch + 0.06, z_start + (i + 1) * pitch - 0.06
        for side, sx in (("L", -1), ("R", 1)):
            # The kerb side's panes stop at the doors.
            if sx > 0 and any(z1 > d[0] - 0.05 and z0 < d[1] + 0.05 for d in (front_door, mid_door)):
                continue
            x0, x1 = W / 2 - 0.02, W / 2 + 0.012
            lo, hi = ((-x1, w0, z0), (-x0, w1, z1)) if sx < 0 else ((x0, w0, z0), (x1, w1, z1))
            parts.append(part(f"Window{side}{i}", "Cube", "Glass", lo, hi, shadows=False))
    # Doors: two glazed leaves each, down to the step.
    for d, (z0, z1) in (("FrontDoor", front_door), ("MidDoor", mid_door)):
        zm = (z0 + z1) / 2
        parts.append(part(d, "Cube", "DoorGlass", (W / 2 - 0.02, bottom + 0.1, z0), (W / 2 + 0.014, w1, z1),
                          shadows=False))
        parts.append(part(d + "Seam", "Cube", "ShutLine", (W / 2 - 0.02, bottom + 0.1, zm - 0.02),
                          (W / 2 + 0.02, w1, zm + 0.02), shadows=False))
        parts.append(part(d + "Frame", "Cube", "Trim", (W / 2 - 0.02, w1, z0 - 0.04), (W / 2 + 0.02, w1 + 0.06, z1 + 0.04),
                          shadows=False))
    parts.append(part("Windscreen", "Cube", "Glass", (-W * 0.46, H * 0.36, L / 2 - 0.005), (W * 0.46, H * 0.86, L / 2 + 0.015),
                      shadows=False))
    parts.append(part("Destination", "Cube", "BusSign", (-W * 0.36, H * 0.88, L / 2 - 0.02),
                      (W * 0.36, H * 0.96, L / 2 + 0.012), shadows=False))
    parts.append(part("RearWindow", "Cube", "Glass", (-W * 0.4, H * 0.6, -L / 2 - 0.012), (W * 0.4, H * 0.86, -L / 2 + 0.02),
                      shadows=False))
    parts.append(part("Stripe", "Cube", "Trim", (-W / 2 - 0.015, w0 - 0.2, -L / 2 + 0.05), (W / 2 + 0.015, w0 - 0.1, L / 2 - 0.05)))
    parts.append(part("FrontBumper", "RoundedBox", "Bumper", (-W / 2 - 0.02, bottom, L / 2 - 0.15), (W / 2 + 0.02, bottom + 0.35, L / 2 + 0.08)))
    parts.append(part("RearBumper", "RoundedBox", "Bumper", (-W / 2 - 0.02, bottom, -L / 2 - 0.08), (W / 2 + 0.02, bottom + 0.35, -L / 2 + 0.15)))
    parts.append(part("Grille", "Cube", "Grille", (-W / 2 + 0.55, 0.82, L / 2 - 0.05), (W / 2 - 0.55, 1.12, L / 2 + 0.012), shadows=False))
    parts.append(part("RoofUnit", "RoundedBox", "Trim", (-W * 0.3, H - 0.05, -L * 0.15), (W * 0.3, H + 0.22, L * 0.1)))
    # Mirrors on arms ahead of the windscreen's corners.
    parts += both_sides("MirrorArm", "Cube", "Trim", W / 2 - 0.05, W / 2 + 0.2, H * 0.8, H * 0.82, L / 2 - 0.1, L / 2 - 0.05)
    parts += both_sides("Mirror", "RoundedBox", "Trim", W / 2 + 0.15, W / 2 + 0.25, H * 0.62, H * 0.82, L / 2 + 0.0, L / 2 + 0.1,
                        shadows=True)
    parts += mirror_glasses(W / 2 + 0.15, W / 2 + 0.25, H * 0.62, H * 0.82, L / 2 + 0.0)
    return parts


def bus(v):
    root, L = v["name"], v["length"]
    parts = bus_body(v)
    com = (0, 0.7, 0.3)
    steer_pos = (-0.7, 1.3, L / 2 - 0.7)
    return common(v, root, parts, com, steer_pos, rims=False, bus=True)


def trailer(v, root):
    t = v["trailer"]
    L, W, H = t["length"], t["width"], t["height"]
    name = "Trailer"
    path = f"{root}/{name}"
    gap = 0.6
    z = -(v["length"] / 2 + gap + L / 2)  # centre behind the cab
    wr = v["radius"]
    wz = [-L / 2 + 1.2, -L / 2 + 2.4]
    wps = [(-v["track"] / 2, wr + 0.1, wz[1]), (v["track"] / 2, wr + 0.1, wz[1]),
           (-v["track"] / 2, wr + 0.1, wz[0]), (v["track"] / 2, wr + 0.1, wz[0])]
    colliders, meshes = [], []
    for i, p in enumerate(wps):
        # Rolling resistance holds the standing trailer against its own wheels' nudge.
        colliders.append(obj(f"Wheel{i}", position=p, components=[wheel_collider(wr, t["mass"]) | {"rollingResistance": 0.015}]))
        meshes.append(obj(f"Mesh{i}", position=p, children=[
            mesh_object("Tyre", "Cylinder", "Tyre", position=(0, 0, 0), scale=(2 * wr, 0.34, 2 * wr), rotation=[0, 0, 90]),
            mesh_object("Hub", "Cylinder", "Hub", position=(-0.12 if p[0] < 0 else 0.12, 0, 0), scale=(1.1 * wr, 0.12, 1.1 * wr),
                 rotation=[0, 0, 90], shadows=False)]))
    mat = root + "Trailer"
    clearance = 0.9
    comps = [
        {"type": "Rigidbody", "mass": t["mass"], "drag": 0.05, "angularDrag": 0.5, "interpolate": True},
        box_collider((W, H - clearance, L), (0, clearance + (H - clearance) / 2, 0)),
        # The hitch swings 75 degrees either way and tips a little; the trailer meets the cab.
        {"type": "Joint", "connectedBody": root, "anchor": [0, 1.0, L / 2 + gap], "axis": [0, 1, 0],
         "kind": "Ball", "useLimits": True, "angularLimits": [15, 75, 8], "enableCollision": True},
        {"type": "Trailer", "Wheel_Colliders": [f"{path}/Wheels/Wheel{i}" for i in range(4)],
         "Wheel_Transforms": [f"{path}/WheelMeshes/Mesh{i}" for i in range(4)], "centerOfMass": [0, 1.0, 0]},
        # From quality 3 the paint and glass reflect the garage: a small probe over the roof,
        # one face redrawn a frame.
        {"type": "ReflectionProbe", "resolution": 32, "offset": [0, round(H + 0.3, 3), 0], "nearClip": 0.3,
         "farClip": 120, "minQuality": 3, "reflectivity": 0.3,
         "materials": [v["name"] + "Body", "Glass", "DoorGlass"]},
        {"type": "EasySuspension", "naturalFrequency": 10, "dampingRatio": 0.8, "forceShift": 0.03,
         "setSuspensionDistance": True},
    ]
    # The box sits on its floor above the tyres; the chassis rails and skirts fill the collider's
    # lower edge, so what the vehicle touches is what is drawn.
    floor = 2 * wr + 0.22
    box_parts = [part("Box", "Cube", mat, (-W / 2, floor, -L / 2), (W / 2, H, L / 2)),
                 part("Floor", "Cube", "Trim", (-W / 2, floor - 0.12, -L / 2), (W / 2, floor, L / 2)),
                 part("Chassis", "Cube", "Trim", (-W * 0.4, clearance - 0.2, -L / 2), (W * 0.4, floor - 0.1, L / 2)),
                 part("Drawbar", "Cube", "Trim", (-0.1, 0.92, L / 2 - 0.1), (0.1, 1.08, L / 2 + gap + 0.1)),
                 ]
    box_parts += both_sides("RoofRail", "Cube", "Trim", W / 2 - 0.04, W / 2 + 0.015, H - 0.1, H + 0.015, -L / 2 - 0.01,
                            L / 2 + 0.01)
    # Side skirts ahead of the wheels, mudguards over them, ribs along the flanks.
    axle_front = wz[1] + wr + 0.15
    box_parts += both_sides("SideSkirt", "Cube", "Trim", W / 2 - 0.05, W / 2, clearance, floor - 0.1, axle_front,
                            L / 2 - 1.6)
    box_parts += both_sides("Mudguard", "Cube", "Trim", W / 2 - 0.42, W / 2 - 0.02, floor - 0.14, floor - 0.1,
                            wz[0] - wr - 0.15, wz[1] + wr + 0.15)
    ribs = max(4, int(L / 1.2))
    for i in range(1, ribs):
        zr = -L / 2 + i * L / ribs
        box_parts += both_sides(f"Rib{i}", "Cube", "Trim", W / 2 - 0.01, W / 2 + 0.02, floor, H - 0.08, zr - 0.03,
                                zr + 0.03)
    # Rear doors: a seam, locking bars and a guard bar under them.
    box_parts += [part("DoorSeam", "Cube", "ShutLine", (-0.015, floor + 0.05, -L / 2 - 0.012), (0.015, H - 0.1, -L / 2 + 0.01),
                       shadows=False),
                  part("RearGuard", "Cube", "Trim", (-W / 2 + 0.15, 0.4, -L / 2 + 0.05), (W / 2 - 0.15, 0.55, -L / 2 + 0.2)),
                  part("GuardPosts", "Cube", "Trim", (-W / 2 + 0.5, 0.5, -L / 2 + 0.08), (W / 2 - 0.5, floor - 0.1, -L / 2 + 0.16),
                       shadows=False)]
    for i, x in enumerate((-W * 0.3, -W * 0.12, W * 0.12, W * 0.3)):
        box_parts.append(part(f"LockBar{i}", "Cube", "Trim", (x - 0.02, floor + 0.1, -L / 2 - 0.03),
                              (x + 0.02, H - 0.15, -L / 2 - 0.005), shadows=False))
    children = box_parts + [
        obj("Wheels", children=colliders), obj("WheelMeshes", children=meshes),
        mesh_object("RearLamps", "Cube", "RearLamp", position=(0, floor - 0.05, -L / 2 - 0.01), scale=(W * 0.9, 0.12, 0.04), shadows=False)]
    return obj(name, position=(0, 0, z), components=comps, children=children, tag="Trailer")


CAB_LENGTH = 2.2  # a truck's cab, from its front bumper back


def truck_body(v):
    L, W, H, r = v["length"], v["width"], v["height"], v["radius"]
    paint = v["name"] + "Body"
    cab_back = L / 2 - CAB_LENGTH
    bottom = 0.4
    wy = r + 0.05
    inner = arch_radii(r)[0]
    sill_top = wy + 0.8 * inner
    zf, zr = v["base"] / 2, -v["base"] / 2
    roof = H - 0.45  # the cab's roof; the wind deflector rises to the full height
    parts = [part("Cab", "RoundedBox", paint, (-W / 2, sill_top - 0.08, cab_back), (W / 2, roof, L / 2))]
    gear = running_gear(v, paint, bottom, sill_top, [zf], L / 2 - 0.02, cab_back + 0.02)
    parts += gear
    parts.append(part("Deflector", "Wedge", paint, (-W / 2 + 0.08, roof - 0.05, cab_back + 0.05),
                      (W / 2 - 0.08, H, L / 2 - 0.5)))
    # Glass: the windscreen over the grille, side windows in the doors.
    parts.append(part("Windscreen", "Cube", "Glass", (-W * 0.45, H * 0.52, L / 2 - 0.02), (W * 0.45, roof - 0.12, L / 2 + 0.015),
                      shadows=False))
    parts += both_sides("SideWindow", "Cube", "Glass", W / 2 - 0.02, W / 2 + 0.012, H * 0.55, roof - 0.15,
                        L / 2 - 1.2, L / 2 - 0.2)
    parts += door_lines(W, sill_top + 0.02, roof - 0.1, [L / 2 - 1.3, L / 2 - 0.12], [(L / 2 - 1.15, H * 0.5)])
    parts.append(part("Grille", "Cube", "Grille", (-W * 0.36, 0.85, L / 2 - 0.02), (W * 0.36, H * 0.48, L / 2 + 0.02),
                      shadows=False))
    for i in range(4):
        y = 0.92 + i * (H * 0.48 - 0.98) / 3
        parts.append(part(f"GrilleBar{i}", "Cube", "Chrome", (-W * 0.36, y, L / 2 + 0.015), (W * 0.36, y + 0.05, L / 2 + 0.035),
                          shadows=False))
    parts.append(part("FrontBumper", "RoundedBox", "Bumper", (-W / 2 - 0.02, bottom, L / 2 - 0.2), (W / 2 + 0.02, bottom + 0.38, L / 2 + 0.1)))
    parts += both_sides("Step", "Cube", "Trim", W / 2 - 0.1, W / 2 + 0.03, 0.5, 0.58, L / 2 - 1.25, L / 2 - 0.65)
    parts += both_sides("MirrorArm", "Cube", "Trim", W / 2 - 0.05, W / 2 + 0.22, H * 0.72, H * 0.74, L / 2 - 0.3, L / 2 - 0.25)
    parts += both_sides("Mirror", "RoundedBox", "Trim", W / 2 + 0.16, W / 2 + 0.26, H * 0.55, H * 0.75, L / 2 - 0.32, L / 2 - 0.22,
                        shadows=True)
    parts += mirror_glasses(W / 2 + 0.16, W / 2 + 0.26, H * 0.55, H * 0.75, L / 2 - 0.32)
    # Behind the cab: chassis, fuel tanks, the coupling and mudguards over the driven wheels.
    parts.append(part("Chassis", "Cube", "Trim", (-W * 0.425, 0.55, -L / 2 + 0.05), (W * 0.425, 0.85, cab_back + 0.2)))
    parts.append(mesh_object("Fifth", "Cylinder", "Trim", position=(0, 0.95, -L / 2 + 0.8), scale=(1.0, 0.1, 1.0)))
    tank_len = max(0.5, cab_back - (zr + r + 0.25))
    parts += [mesh_object(f"Tank{s}", "Cylinder", "Hub", position=(x * (W / 2 - 0.3), 0.7, zr + r + 0.2 + tank_len / 2), scale=(0.5, tank_len, 0.5),
                   rotation=[90, 0, 0]) for s, x in (("L", -1), ("R", 1))]
    parts += both_sides("RearMudguard", "Cube", "Trim", W / 2 - 0.45, W / 2 + 0.02, 2 * r + 0.2, 2 * r + 0.24,
                        zr - r - 0.15, zr + r + 0.15)
    parts.append(part("RearGuard", "Cube", "Trim", (-W / 2 + 0.2, 0.45, -L / 2 - 0.05), (W / 2 - 0.2, 0.6, -L / 2 + 0.1)))
    return parts


def truck(v):
    root, L = v["name"], v["length"]
    parts = truck_body(v)
    com = (0, 0.8, 0.4)
    steer_pos = (-0.6, 1.9, L / 2 - 0.8)
    v = dict(v)
    t = trailer(v, root)
    # The cab at full height and the chassis behind it low enough for the trailer's nose to
    # swing over it: the trailer collides with the cab, never with the air behind it.
    W, H, cab_back, clearance, deck = v["width"], v["height"], L / 2 - CAB_LENGTH, 0.35, 0.8
    boxes = [box_collider((W, H - clearance, L / 2 - cab_back), (0, clearance + (H - clearance) / 2, (L / 2 + cab_back) / 2)),
             box_collider((W, deck - clearance, cab_back + L / 2), (0, clearance + (deck - clearance) / 2, (cab_back - L / 2) / 2))]
    return common(v, root, parts, com, steer_pos, rims=False, bus=True, extra_children=[t], boxes=boxes)


def skid_mark():
    # Marks clean themselves up, so a long skid session does not pile up objects to draw.
    return obj("CarSkidMark", components=[{"type": "SelfDestruct", "delay": 20}], children=[
        mesh_object("Mark", "Cube", "SkidMark", position=(0, 0.005, 0), scale=(0.22, 0.005, 0.6), shadows=False)])


# ---- the driving panel ---------------------------------------------------------------------------

PANEL = "Drive"


def stretch():
    return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}


def call(component, op, arg=None, target=PANEL):
    e = {"target": target, "component": component, "op": op}
    if arg is not None:
        e["arg"] = arg
    return e


def label(text, size, font=26, colour=(1, 1, 1, 1)):
    return obj("Label", components=[rect((0.5, 0.5), (0, 0), size),
                                    {"type": "Text", "text": text, "fontSize": font, "color": list(colour),
                                     "alignment": "MiddleCenter", "bold": True, "wrap": False}])


def ui_button(name, anchor, pos, size, text, colour, click=None, down=None, up=None, active=None, extra=(),
              children=()):
    b = {"type": "Button"}
    if click:
        b["onClick"] = click
    if down:
        b["onPointerDown"] = down
    if up:
        b["onPointerUp"] = up
    comps = [rect(anchor, pos, size), {"type": "Image", "color": list(colour)}, b] + list(extra)
    kids = ([label(text, size)] if text else []) + list(children)
    return obj(name, components=comps, children=kids, active=active)


def driving_panel():
    dark = (0.08, 0.09, 0.11, 0.78)
    go = (0.18, 0.7, 0.32, 0.92)
    stop = (0.8, 0.2, 0.18, 0.92)
    amber = (1.0, 0.74, 0.12, 0.95)
    sec = "Start_Stop_Engine_Sounds"
    ci = "CarInput"
    pulse = {"type": "Animator", "enabled": False,
             "states": [{"name": "Pulse", "tracks": [{"property": "scale", "from": [1, 1, 1, 1],
                                                      "to": [1.12, 1.12, 1, 1], "period": 0.8}]}]}
    # The belt button is a word, drawn (and pressable) only while the sequence enables its text:
    # a label on a child would stay on screen when the button is switched off.
    seat_belt = obj("SeatBelt", components=[
        rect((0.5, 0), (0, 190), (560, 84)),
        {"type": "Text", "enabled": False, "text": "FASTEN SEAT BELT", "fontSize": 40, "color": list(amber),
         "alignment": "MiddleCenter", "bold": True, "wrap": False, "raycastTarget": True},
        {"type": "Button", "onClick": [call(sec, "OnWear_SeatBelt")]}, pulse])

    arrows = obj("Arrows", components=[stretch()], children=[
        ui_button("Left", (0, 0), (110, 110), (150, 150), "<", dark,
                  down=[call(ci, "Steer", True)], up=[call(ci, "SteerRelease")]),
        ui_button("Right", (0, 0), (280, 110), (150, 150), ">", dark,
                  down=[call(ci, "Steer", False)], up=[call(ci, "SteerRelease")])])
    wheel = obj("Wheel", components=[stretch()], active=False, children=[
        obj("Graphic", components=[rect((0, 0), (190, 170), (260, 260)),
                                   {"type": "Image", "color": [0.15, 0.16, 0.18, 0.9]},
                                   {"type": "SteeringWheel", "UI_Element": f"{PANEL}/Controls/Wheel/Graphic"}],
            children=[obj("Bar", components=[rect((0.5, 0.5), (0, 0), (240, 36)),
                                             {"type": "Image", "color": [0.85, 0.87, 0.9, 0.9],
                                              "raycastTarget": False}]),
                      obj("Top", components=[rect((0.5, 0.5), (0, 104), (36, 44)),
                                             {"type": "Image", "color": list(amber), "raycastTarget": False}])])])
    controls = obj("Controls", components=[stretch()], active=False, children=[
        arrows, wheel,
        ui_button("Brake", (1, 0), (-330, 110), (150, 150), "BRAKE", stop,
                  down=[call(ci, "Brake", True)], up=[call(ci, "Brake", False)]),
        ui_button("HandBrake", (1, 0), (-330, 280), (150, 80), "HAND", dark,
                  down=[call(ci, "HandBrake", True)], up=[call(ci, "HandBrake", False)]),
        # The face in the corner shows the gear: a gear wheel for drive, a dot for reverse.
        ui_button("Reverse", (1, 0), (-130, 290), (110, 90), "D / R", dark, click=[call(ci, "ToggleReverse")],
                  children=[obj("Face", components=[rect((1, 1), (-16, -16), (28, 28)),
                                                    {"type": "Image", "sprite": "ui_gear", "color": list(amber),
                                                     "raycastTarget": False}])]),
        ui_button("Helper", (0, 1), (90, -130), (130, 64), "GUIDE", dark, click=[call(ci, "ToggleHelper")])])
    throttle = ui_button("Throttle", (1, 0), (-130, 130), (150, 200), "GO", go, active=False,
                         down=[call(ci, "Throttle"), call(ci, "startsound")],
                         up=[call(ci, "ThrottleRalease"), call(ci, "stopsound")])
    throttle_off = obj("ThrottleOff", components=[rect((1, 0), (-130, 130), (150, 200)),
                                                 {"type": "Image", "color": [0.4, 0.42, 0.45, 0.6],
                                                  "raycastTarget": False}],
                       children=[label("GO", (150, 200), colour=(0.75, 0.75, 0.75, 1))])
    help_text = obj("Help", components=[rect((0.5, 0), (0, 280), (720, 50)),
                                        {"type": "Text", "text": "Start the engine, then fasten your seat belt",
                                         "fontSize": 26, "color": [1, 1, 1, 1], "alignment": "MiddleCenter"}])

    def sound(name, clip, loop=False, volume=1.0):
        return obj(name, components=[{"type": "AudioSource", "clip": clip, "loop": loop, "playOnAwake": False,
                                      "volume": volume}])

    sounds = obj("Sounds", children=[sound("Starter", "starter"), sound("Delayed", "engine_loop", True, 0.5),
                                     sound("Beep", "seatbelt_beep"),
                                     sound("Accelerator", "accelerator", True, 0.0),
                                     sound("SensorBeep", "sensor_beep", volume=0.7),
                                     sound("SensorTone", "sensor_tone", True, 0.6),
                                     sound("Touch", "touch_knock", volume=0.8)])
    aids, aids_component = driver_aids(dark, amber)
    insets, insets_component = mirror_insets()
    # Keyboard stand-ins: a key works its control as a finger would, so hidden controls ignore it.
    # Starting and stopping the engine take two keys: one key on both buttons would restart the
    # engine in the same frame it stopped it (the other button appears at once).
    keys = [("W", "Throttle", "hold"), ("Up", "Throttle", "hold"),
            ("A", "Controls/Arrows/Left", "hold"), ("Left", "Controls/Arrows/Left", "hold"),
            ("D", "Controls/Arrows/Right", "hold"), ("Right", "Controls/Arrows/Right", "hold"),
            ("S", "Controls/Brake", "hold"), ("Down", "Controls/Brake", "hold"),
            ("Space", "Controls/HandBrake", "hold"), ("R", "Controls/Reverse", "click"),
            ("H", "Controls/Helper", "click"), ("E", "StartEngine", "click"), ("Q", "StopEngine", "click"),
            ("B", "SeatBelt", "click"), ("C", "View", "click"), ("P", "Pause", "click"),
            ("Escape", "Pause", "click"),
            # A game pad: one press of A stops a running engine or starts a stopped one.
            ("Pad A", "StopEngine", "click"), ("Pad A", "StartEngine", "click"), ("Pad B", "SeatBelt", "click"),
            ("Pad X", "Controls/HandBrake", "hold"), ("Pad Y", "Controls/Reverse", "click"),
            ("Pad RightShoulder", "View", "click"), ("Pad Start", "Pause", "click"),
            ("Pad RightTrigger", "Throttle", "hold"), ("Pad LeftTrigger", "Controls/Brake", "hold")]
    root_components = [
        stretch(),
        {"type": "KeyBinding", "entries": [{"key": k, "target": f"{PANEL}/{t}", "action": a} for k, t, a in keys]},
        {"type": "CarInput", "SW": f"{PANEL}/Controls/Wheel/Graphic", "ReverseSprite_D": "ui_gear",
         "ReverseSprite_R": "ui_dot", "ReverseTarget": f"{PANEL}/Controls/Reverse/Face",
         "arrowControlls": f"{PANEL}/Controls/Arrows", "steeringWheelControll": f"{PANEL}/Controls/Wheel",
         "acc_sound": f"{PANEL}/Sounds/Accelerator"},
        {"type": sec, "start_engine_btn": f"{PANEL}/StartEngine", "stop_engine_btn": f"{PANEL}/StopEngine",
         "wearseatbelt_btn": f"{PANEL}/SeatBelt", "start_sound": f"{PANEL}/Sounds/Starter",
         "delayed_sound": f"{PANEL}/Sounds/Delayed", "help": f"{PANEL}/Help",
         "throttle_image": f"{PANEL}/ThrottleOff", "throttle": f"{PANEL}/Throttle",
         "controls": f"{PANEL}/Controls", "beepsnd": f"{PANEL}/Sounds/Beep"},
    ]
    children = [
        ui_button("StartEngine", (0.5, 0), (-110, 64), (210, 76), "START ENGINE", go,
                  click=[call(sec, "OnStart_Engine")]),
        ui_button("StopEngine", (0.5, 0), (-110, 64), (210, 76), "STOP ENGINE", stop, active=False,
                  click=[call(sec, "OnStop_Engine")]),
        seat_belt, help_text, throttle_off, throttle, controls,
        # Wired by the scene: the camera switcher and the pause screen live outside this panel.
        ui_button("View", (1, 1), (-190, -120), (130, 64), "VIEW", dark),
        ui_button("Pause", (1, 1), (-70, -120), (80, 64), "II", dark),
        sounds,
    ] + aids + insets
    root_components.append(aids_component)
    root_components.append(insets_component)
    return obj(PANEL, components=root_components, children=children)


def mirror_insets():
    """The side mirrors' pictures at the top of the screen, for the front view (its camera sits
    over the bumper with both mirrors behind it): left mirror left of the middle, right mirror
    right, clear of the hit counter and the view buttons, framed as the rear view is. Shown by
    MirrorInsets."""
    w, h = 208, 104
    border = (0.9, 0.92, 0.95, 0.9)

    def bar(name, anchor, pos, size):
        return obj(name, components=[rect(anchor, pos, size), {"type": "Image", "color": list(border),
                                                              "raycastTarget": False}])
    out = []
    for side, sx in (("L", -1), ("R", 1)):
        out.append(obj("Mirror" + side, components=[rect((0.5, 1), (sx * 250, -20 - h / 2), (w, h)),
                                                     {"type": "Image", "color": [1, 1, 1, 1], "raycastTarget": False}],
                       active=False, children=[
            bar("Top", (0.5, 1), (0, -1.5), (w, 3)), bar("Bottom", (0.5, 0), (0, 1.5), (w, 3)),
            bar("Left", (0, 0.5), (1.5, 0), (3, h)), bar("Right", (1, 0.5), (-1.5, 0), (3, h))]))
    component = {"type": "MirrorInsets", "cameraTag": "Camera3", "vehicleTag": "Player",
                 "mirrors": ["MirrorGlassL", "MirrorGlassR"], "insets": [f"{PANEL}/MirrorL", f"{PANEL}/MirrorR"]}
    return out, component


SENSOR_SEGMENTS = 8


def driver_aids(dark, amber):
    """The aids' own parts of the panel: a speedometer with the gear letter under the view and
    pause buttons, the sensor bar at the top centre and the red screen-edge flash of a hit."""
    def text_part(name, pos, size, text, font, colour, align="MiddleCenter"):
        return obj(name, components=[rect((0.5, 0.5), pos, size),
                                     {"type": "Text", "text": text, "fontSize": font, "color": list(colour),
                                      "alignment": align, "bold": True, "wrap": False, "raycastTarget": False}])

    def plain(name, anchor, pos, size, colour, children=(), active=None, pivot=None):
        return obj(name, components=[rect(anchor, pos, size, pivot),
                                     {"type": "Image", "color": list(colour), "raycastTarget": False}],
                   children=list(children), active=active)

    speedo = plain("Speedo", (1, 1), (-140, -200), (230, 70), dark, children=[
        text_part("Speed", (-42, 0), (150, 60), "0 km/h", 30, (1, 1, 1, 1), "MiddleRight"),
        plain("GearBox", (0.5, 0.5), (80, 0), (54, 54), (0.16, 0.18, 0.22, 0.95), children=[
            text_part("Gear", (0, 0), (54, 54), "N", 36, amber)])])
    seg_w, gap = 38, 6
    span = SENSOR_SEGMENTS * seg_w + (SENSOR_SEGMENTS - 1) * gap
    segments = [plain(f"S{i}", (0.5, 0.5), (-span / 2 + seg_w / 2 + i * (seg_w + gap), -8), (seg_w, 22),
                      (0.2, 0.22, 0.26, 0.6)) for i in range(SENSOR_SEGMENTS)]
    bar = plain("Sensors", (0.5, 1), (0, -186), (span + 30, 62), dark, active=False,
                children=[text_part("Which", (0, 17), (200, 24), "REAR", 18, (0.8, 0.85, 0.9, 1))] + segments)
    edge = (0.9, 0.08, 0.06, 0.7)
    thick = 36
    flash = obj("HitFlash", components=[stretch()], active=False, children=[
        obj("Top", components=[{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
                                "sizeDelta": [0, thick], "anchoredPosition": [0, -thick / 2]},
                               {"type": "Image", "color": list(edge), "raycastTarget": False}]),
        obj("Bottom", components=[{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0],
                                   "sizeDelta": [0, thick], "anchoredPosition": [0, thick / 2]},
                                  {"type": "Image", "color": list(edge), "raycastTarget": False}]),
        obj("Left", components=[{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 1],
                                 "sizeDelta": [thick, 0], "anchoredPosition": [thick / 2, 0]},
                                {"type": "Image", "color": list(edge), "raycastTarget": False}]),
        obj("Right", components=[{"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 1],
                                  "sizeDelta": [thick, 0], "anchoredPosition": [-thick / 2, 0]},
                                 {"type": "Image", "color": list(edge), "raycastTarget": False}])])
    # The rear view's frame and guide lines over its camera's picture: bars marking about 0.5 m, 1 m and 2 m behind the bumper.
    w, h = 356, 200
    border = (0.9, 0.92, 0.95, 0.9)
    guides = []
    for name, y, width, colour in (("Near", -62, 250, (0.95, 0.25, 0.2, 0.9)), ("Mid", -20, 200, (1.0, 0.74, 0.12, 0.9)),
                                   ("Far", 18, 160, (0.2, 0.9, 0.35, 0.9))):
        guides.append(plain(name, (0.5, 0.5), (0, y), (width, 4), colour))
        for side in (-1, 1):
            guides.append(plain(f"{name}{'L' if side < 0 else 'R'}", (0.5, 0.5), (side * width / 2, y + 9), (4, 22), colour))
    # The rear camera's picture is put inside the frame by the renderer, under the frame and guide lines.
    rear_view = obj("RearView", components=[rect((0.5, 0), (0, 115 + h / 2), (w, h))], active=False, children=[
        plain("Top", (0.5, 1), (0, -1.5), (w, 3), border), plain("Bottom", (0.5, 0), (0, 1.5), (w, 3), border),
        plain("Left", (0, 0.5), (1.5, 0), (3, h), border), plain("Right", (1, 0.5), (-1.5, 0), (3, h), border),
        text_part("Caption", (0, h / 2 - 16), (200, 24), "REAR VIEW", 16, (1, 1, 1, 0.9))] + guides)
    component = {"type": "DriverAids", "speedText": f"{PANEL}/Speedo/Speed",
                 "gearText": f"{PANEL}/Speedo/GearBox/Gear", "throttle": f"{PANEL}/Throttle",
                 "speedo": f"{PANEL}/Speedo", "sensorBar": f"{PANEL}/Sensors",
                 "sensorSegments": [f"{PANEL}/Sensors/S{i}" for i in range(SENSOR_SEGMENTS)],
                 "sensorLabel": f"{PANEL}/Sensors/Which", "beep": f"{PANEL}/Sounds/SensorBeep",
                 "tone": f"{PANEL}/Sounds/SensorTone", "hitFlash": f"{PANEL}/HitFlash",
                 "hitEdges": [f"{PANEL}/HitFlash/{n}" for n in ("Top", "Bottom", "Left", "Right")],
                 "touchSound": f"{PANEL}/Sounds/Touch", "rearView": f"{PANEL}/RearView"}
    return [speedo, bar, flash, rear_view], component


def materials():
    m = {
        "Tyre": {"shader": "Standard", "color": [0.06, 0.06, 0.07, 1]},
        "Glass": {"shader": "Standard", "color": [0.08, 0.11, 0.15, 0.9], "transparent": True,
                  "floats": {"_Glossiness": 0.8}},
        "Trim": {"shader": "Standard", "color": [0.15, 0.15, 0.16, 1]},
        "SteeringWheel": {"shader": "Standard", "color": [0.08, 0.08, 0.08, 1]},
        "RearLamp": {"shader": "Emissive", "color": [0.75, 0.05, 0.03, 1], "floats": {"_Intensity": 0.1}},
        "RearLampGlow": {"shader": "Emissive", "color": [1.0, 0.1, 0.05, 1], "floats": {"_Intensity": 1.0}},
        "HeadLamp": {"shader": "Emissive", "color": [1.0, 0.97, 0.85, 1], "floats": {"_Intensity": 0.8}},
        "HelperGuide": {"shader": "Unlit", "color": [0.2, 0.95, 0.3, 0.7], "transparent": True},
        "HelperStop": {"shader": "Unlit", "color": [0.95, 0.25, 0.2, 0.7], "transparent": True},
        "SkidMark": {"shader": "Unlit", "color": [0.05, 0.05, 0.05, 0.6], "transparent": True},
        "RimSilver": {"shader": "Standard", "color": [0.78, 0.8, 0.82, 1]},
        "RimBlack": {"shader": "Standard", "color": [0.12, 0.12, 0.13, 1]},
        "RimGold": {"shader": "Standard", "color": [0.85, 0.65, 0.2, 1]},
        "RimRed": {"shader": "Standard", "color": [0.8, 0.12, 0.1, 1]},
        "WheelWell": {"shader": "Standard", "color": [0.03, 0.03, 0.035, 1], "floats": {"_Glossiness": 0}},
        "ShutLine": {"shader": "Unlit", "color": [0.04, 0.04, 0.05, 1]},
        "Bumper": {"shader": "Standard", "color": [0.1, 0.1, 0.11, 1], "floats": {"_Glossiness": 0.15}},
        "Grille": {"shader": "Standard", "color": [0.04, 0.04, 0.05, 1], "floats": {"_Glossiness": 0.1}},
        "Chrome": {"shader": "Standard", "color": [0.75, 0.77, 0.8, 1], "floats": {"_Glossiness": 0.9}},
        "Plate": {"shader": "Standard", "color": [0.92, 0.92, 0.88, 1]},
        "Hub": {"shader": "Standard", "color": [0.55, 0.56, 0.58, 1]},
        "DoorGlass": {"shader": "Standard", "color": [0.08, 0.12, 0.16, 0.9], "transparent": True,
                      "floats": {"_Glossiness": 0.8}},
        "BusSign": {"shader": "Emissive", "color": [1.0, 0.62, 0.1, 1], "floats": {"_Intensity": 0.9}},
    }
    for v in CARS + BUSES + TRUCKS:
        m[v["name"] + "Body"] = {"shader": "Standard", "color": v["paint"]}
    for v in TRUCKS:
        m[v["name"] + "Trailer"] = {"shader": "Standard", "color": v["trailer"]["paint"]}
    return m


def write(name, root):
    write_json(os.path.join(TEMPLATES, name + ".json"), {"objects": [root]})


def main():
    for v in CARS:
        write(v["name"], car(v))
    for v in BUSES:
        write(v["name"], bus(v))
    for v in TRUCKS:
        write(v["name"], truck(v))
    write("CarSkidMark", skid_mark())
    write("DrivingPanel", driving_panel())
    write_json(os.path.join(MATERIALS, "vehicles.json"), materials())


if __name__ == "__main__":
    main()
