#!/usr/bin/env python3
"""Writes the vehicle templates (cars, buses, trucks with trailers), the skid mark, the driving
panel and the vehicle materials. Tuning lives in the tables at the top; run from the repo root:

    python3 game/vehicle/tools/make_vehicle_templates.py
"""
import json
import os

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "..")
TEMPLATES = os.path.join(ROOT, "assets", "templates")
MATERIALS = os.path.join(ROOT, "assets", "materials")

# ---- tuning ------------------------------------------------------------------------------------
# length, width, height of the body box; wheel base (front to rear axle), track, wheel radius;
# mass; drive; torque; gear ratios; top speed (mph); steer limit at rest; helper; slip limit.
CARS = [
    dict(name="Car0", paint=[0.80, 0.10, 0.10, 1], length=4.1, width=1.78, height=1.42, cabin=(1.55, 0.5, 2.0, -0.15),
         base=2.55, track=1.52, radius=0.32, mass=1150, drive="FrontWheelDrive", torque=1700, topspeed=30,
         steer=36, helper=0.6, slip=0.35, style="hatch"),
    dict(name="Car1", paint=[0.10, 0.30, 0.80, 1], length=4.6, width=1.84, height=1.38, cabin=(1.6, 0.46, 2.3, -0.2),
         base=2.75, track=1.56, radius=0.33, mass=1350, drive="RearWheelDrive", torque=2000, topspeed=32,
         steer=38, helper=0.6, slip=0.35, style="saloon"),
    dict(name="Car2", paint=[0.95, 0.75, 0.10, 1], length=4.3, width=1.88, height=1.25, cabin=(1.5, 0.38, 1.7, -0.35),
         base=2.6, track=1.6, radius=0.33, mass=1250, drive="RearWheelDrive", torque=1900, topspeed=34,
         steer=36, helper=0.6, slip=0.35, style="coupe"),
    dict(name="Car3", paint=[0.15, 0.55, 0.25, 1], length=4.5, width=1.9, height=1.7, cabin=(1.7, 0.6, 2.5, -0.1),
         base=2.7, track=1.62, radius=0.36, mass=1600, drive="FourWheelDrive", torque=2400, topspeed=30,
         steer=38, helper=0.6, slip=0.35, style="suv"),
]
BUSES = [
    dict(name="Bus0", paint=[0.95, 0.60, 0.10, 1], length=10.5, width=2.5, height=3.0, base=5.6, track=2.1,
         radius=0.5, mass=9000, drive="RearWheelDrive", torque=12000, topspeed=20, steer=45, helper=0.6, slip=0.35),
    dict(name="Bus1", paint=[0.20, 0.45, 0.75, 1], length=9.0, width=2.45, height=3.2, base=4.8, track=2.05,
         radius=0.48, mass=8000, drive="RearWheelDrive", torque=10500, topspeed=20, steer=45, helper=0.6, slip=0.35),
]
TRUCKS = [
    dict(name="Truck0", paint=[0.85, 0.15, 0.12, 1], length=5.6, width=2.4, height=3.0, base=3.6, track=2.0,
         radius=0.5, mass=6000, drive="RearWheelDrive", torque=11000, topspeed=18, steer=45, helper=0.6, slip=0.35,
         trailer=dict(length=8.0, width=2.45, height=3.1, mass=2500, paint=[0.92, 0.92, 0.9, 1])),
    dict(name="Truck1", paint=[0.12, 0.35, 0.25, 1], length=6.0, width=2.45, height=3.2, base=3.9, track=2.0,
         radius=0.52, mass=6500, drive="FourWheelDrive", torque=12000, topspeed=18, steer=45, helper=0.6, slip=0.35,
         trailer=dict(length=9.0, width=2.5, height=3.0, mass=3000, paint=[0.55, 0.6, 0.65, 1])),
]
GEARS = [0.9, 0.85, 0.8, 0.75, 0.7]  # torque multiplier per gear: a gentle fall keeps parking smooth
# Rim sets: material, mesh, radius as a share of the tyre's.
RIMS = [("RimSilver", "Cylinder", 0.66), ("RimBlack", "Cylinder", 0.78), ("RimGold", "Cylinder", 0.6),
        ("RimRed", "Cylinder", 0.72)]


def obj(name, position=None, components=None, children=None, tag=None, active=None, rotation=None, scale=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if active is not None:
        o["active"] = active
    if position is not None:
        o["position"] = [round(v, 4) for v in position]
    if rotation is not None:
        o["rotation"] = rotation
    if scale is not None:
        o["scale"] = [round(v, 4) for v in scale]
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def mesh(name, mesh_name, material, position, scale, rotation=None, shadows=True):
    comp = {"type": "MeshRenderer", "mesh": mesh_name, "materials": [material]}
    if not shadows:
        comp["castShadows"] = False
    return obj(name, position, [comp], rotation=rotation, scale=scale)


def box(size, center=(0, 0, 0), trigger=False):
    c = {"type": "BoxCollider", "size": [round(v, 4) for v in size], "center": [round(v, 4) for v in center]}
    if trigger:
        c["isTrigger"] = True
    return c


def wheel_collider(radius, mass):
    # Spring and damper are recomputed every frame by EasySuspension from the sprung mass.
    return {"type": "WheelCollider", "radius": radius, "mass": max(20, round(mass * 0.02)),
            "suspensionDistance": 0.2, "forceAppPointDistance": 0.1,
            "suspensionSpring": {"spring": 35000, "damper": 4500, "targetPosition": 0.5},
            "forwardFriction": {"extremumSlip": 0.4, "extremumValue": 1.0, "asymptoteSlip": 0.8,
                                "asymptoteValue": 0.75, "stiffness": 1.5},
            "sidewaysFriction": {"extremumSlip": 0.2, "extremumValue": 1.0, "asymptoteSlip": 0.5,
                                 "asymptoteValue": 0.75, "stiffness": 1.5}}


WHEEL_KEYS = ["FL", "FR", "RL", "RR"]  # wheel order: front pair first


def wheel_positions(v):
    half_base, half_track = v["base"] / 2, v["track"] / 2
    y = v["radius"] + 0.1
    return [(-half_track, y, half_base), (half_track, y, half_base), (-half_track, y, -half_base),
            (half_track, y, -half_base)]


def wheels(v, root, rims):
    """Colliders under Wheels/, meshes under WheelMeshes/ (each with its rim sets as children)."""
    colliders, meshes = [], []
    for key, p in zip(WHEEL_KEYS, wheel_positions(v)):
        colliders.append(obj("Wheel" + key, p, [wheel_collider(v["radius"], v["mass"]),
                                               {"type": "SkidMarks", "CorrespondingCollider": f"{root}/Wheels/Wheel{key}",
                                                "skidMarkTemplate": "CarSkidMark"}]))
        r = v["radius"]
        side = -1 if key[1] == "L" else 1
        width = 0.24 if r < 0.45 else 0.34
        rim_children = []
        if rims:
            # Each rim stands a centimetre proud of the tyre's outer face, so it shows.
            for s, (mat, m, share) in enumerate(RIMS):
                rim_children.append(mesh(f"Rim{s}", m, mat, (side * (width / 2 + 0.01 - 0.05), 0, 0),
                                         (2 * share * r, 0.1, 2 * share * r), rotation=[0, 0, 90],
                                         shadows=False) | ({"active": False} if s else {}))
        tyre = mesh("Tyre", "Cylinder", "Tyre", (0, 0, 0), (2 * r, width, 2 * r), rotation=[0, 0, 90])
        meshes.append(obj("Mesh" + key, p, children=[tyre] + rim_children))
    return obj("Wheels", children=colliders), obj("WheelMeshes", children=meshes)


def lamps(v, root, bus=False):
    L, W = v["length"], v["width"]
    y = 0.75 if not bus else 1.0
    back_glow = [mesh(f"BackLamp{i}", "Cube", "RearLampGlow", (s * (W / 2 - 0.2), y, -L / 2 - 0.01), (0.32, 0.14, 0.04),
                      shadows=False) | {"active": False} for i, s in enumerate((-1, 1))]
    back_lights = [obj(f"BackLight{i}", (s * (W / 2 - 0.2), y, -L / 2 - 0.2),
                       [{"type": "Light", "color": [1, 0.05, 0.02, 1], "intensity": 0, "range": 4}])
                   for i, s in enumerate((-1, 1))]
    rear_lamps = [mesh(f"RearLamp{i}", "Cube", "RearLamp", (s * (W / 2 - 0.2), y, -L / 2), (0.34, 0.16, 0.04),
                       shadows=False) for i, s in enumerate((-1, 1))]
    head = [mesh(f"HeadLamp{i}", "Cube", "HeadLamp", (s * (W / 2 - 0.25), y, L / 2), (0.36, 0.16, 0.04),
                 shadows=False) for i, s in enumerate((-1, 1))]
    beams = [obj(f"Beam{i}", (s * (W / 2 - 0.25), y, L / 2 + 0.1),
                 [{"type": "Light", "lightType": "Spot", "color": [1, 0.96, 0.85, 1], "intensity": 1.6, "range": 18,
                   "spotAngle": 50}], rotation=[8, 0, 0]) for i, s in enumerate((-1, 1))]
    night = obj("NightLights", children=beams)
    return rear_lamps + head + back_glow + back_lights, night


def markers(v, root):
    L, W = v["length"], v["width"]
    # Small solid boxes just inside the bumpers: the park place's volumes look for their tags.
    # A truck's back marker sits on its trailer, so only one "Back" ever enters the back volume.
    out = [obj("Front", (0, 0.6, L / 2 - 0.12), [box((W * 0.5, 0.3, 0.2))], tag="Front")]
    if "trailer" not in v:
        out.append(obj("Back", (0, 0.6, -L / 2 + 0.12), [box((W * 0.5, 0.3, 0.2))], tag="Back"))
    return out


def helper(v):
    # Reversing guide: two lines on the ground behind the vehicle, the width of the vehicle.
    L, W = v["length"], v["width"]
    return obj("ParkingHelper", children=[
        mesh("GuideL", "Cube", "HelperGuide", (-W / 2, 0.02, -L / 2 - 1.5), (0.06, 0.02, 3.0), shadows=False),
        mesh("GuideR", "Cube", "HelperGuide", (W / 2, 0.02, -L / 2 - 1.5), (0.06, 0.02, 3.0), shadows=False),
        mesh("GuideStop", "Cube", "HelperStop", (0, 0.02, -L / 2 - 0.6), (W, 0.02, 0.06), shadows=False)])


def steering_wheel(position):
    # The pivot turns about its forward axis; the rim mesh is tilted inside it.
    return obj("SteeringWheel", position, children=[
        mesh("Rim", "Cylinder", "SteeringWheel", (0, 0, 0), (0.38, 0.03, 0.38), rotation=[90, 0, 0], shadows=False),
        mesh("Spoke", "Cube", "SteeringWheel", (0, 0, 0.01), (0.34, 0.04, 0.02), shadows=False)])


def sounds():
    return [obj("ReverseAlarm", components=[{"type": "AudioSource", "clip": "reverse_alarm", "loop": True,
                                             "playOnAwake": False, "volume": 0.7}]),
            obj("CrashSound", components=[{"type": "AudioSource", "clip": "crash", "loop": False,
                                           "playOnAwake": False, "volume": 1.0}])]


def controller(v, root, com, brake=0):
    n = len(GEARS)
    return {"type": "CarController",
            "m_CarDriveType": v["drive"],
            "Wheel_Colliders": [f"{root}/Wheels/Wheel{k}" for k in WHEEL_KEYS],
            "Wheel_Transforms": [f"{root}/WheelMeshes/Mesh{k}" for k in WHEEL_KEYS],
            "CentreOfMass": f"{root}/CentreOfMass",
            "MaxSteerInput": v["steer"],
            "m_SteerHelper": v["helper"],
            "EngineTorque": v["torque"],
            "ReverseTorque": round(v["torque"] * 0.12),
            "m_Downforce": 100,
            "m_SpeedType": "MPH",
            "m_Topspeed": v["topspeed"],
            "m_RevRangeBoundary": 1,
            "m_SlipLimit": v["slip"],
            "m_BrakeTorque": brake,
            "backLights": [f"{root}/BackLight0", f"{root}/BackLight1"],
            "_backlight": [f"{root}/BackLamp0", f"{root}/BackLamp1"],
            "carBackLightMaterial": "RearLamp",
            "SteeringWheelTransform": f"{root}/SteeringWheel",
            "gearRatio": GEARS[:n],
            "helper": f"{root}/ParkingHelper",
            "nightLights": f"{root}/NightLights"}


def common(v, root, body_parts, com, steer_pos, rims, bus=False, extra_children=()):
    wheel_obj, mesh_obj = wheels(v, root, rims)
    lamp_objs, night = lamps(v, root, bus)
    L, W, H = v["length"], v["width"], v["height"]
    clearance = 0.25 if not bus else 0.35
    comps = [
        {"type": "Rigidbody", "mass": v["mass"], "drag": 0.05, "angularDrag": 0.5, "interpolate": True},
        box((W, H - clearance, L), (0, clearance + (H - clearance) / 2, 0)),
        {"type": "CarAudio", "EngineSound": "engine_loop", "reverseAlarm": f"{root}/ReverseAlarm",
         "pitchMultiplier": 1, "PitchMin": 1, "PitchMax": 2.4 if not bus else 1.8, "crashVelocity": 4,
         "crashSound": f"{root}/CrashSound"},
        controller(v, root, com),
        {"type": "EasySuspension", "naturalFrequency": 10, "dampingRatio": 0.8, "forceShift": 0.03,
         "setSuspensionDistance": True},
    ]
    children = [obj("CentreOfMass", com)] + body_parts + [wheel_obj, mesh_obj] + lamp_objs + [night] + \
        markers(v, root) + [helper(v), steering_wheel(steer_pos)] + sounds() + list(extra_children) + \
        [{"template": "VehicleCameras"}]
    return obj(root, tag="Player", components=comps, children=children)


def car(v):
    root, L, W, H = v["name"], v["length"], v["width"], v["height"]
    body_mat = root + "Body"
    cw, ch, cl, cz = v["cabin"]
    lower = H - ch
    parts = [mesh("Body", "RoundedBox", body_mat, (0, 0.25 + (lower - 0.25) / 2, 0), (W, lower - 0.25, L)),
             mesh("Cabin", "RoundedBox", body_mat, (0, lower + ch / 2 - 0.02, cz), (cw, ch, cl)),
             mesh("Glass", "RoundedBox", "Glass", (0, lower + ch / 2 - 0.02, cz), (cw + 0.02, ch * 0.72, cl * 0.92))]
    if v["style"] == "suv":
        parts.append(mesh("RoofRack", "Cube", "Trim", (0, H + 0.04, cz), (cw * 0.8, 0.05, cl * 0.7)))
    if v["style"] == "coupe":
        parts.append(mesh("Spoiler", "Cube", "Trim", (0, lower + 0.1, -L / 2 + 0.2), (W * 0.8, 0.05, 0.3)))
    parts.append(mesh("Bumpers", "Cube", "Trim", (0, 0.42, 0), (W * 0.98, 0.18, L + 0.06)))
    com = (0, 0.4, 0.1)
    steer_pos = (-0.38, lower + 0.15, cz + cl / 2 - 0.45)
    out = common(v, root, parts, com, steer_pos, rims=True)
    # The rim shop switches whole sets: entry i of set s is rim s on wheel i.
    rings = {"type": "CarRings", "carID": int(root[3:])}
    for s_ in range(len(RIMS)):
        rings[f"rings_{s_}"] = [f"{root}/WheelMeshes/Mesh{k}/Rim{s_}" for k in WHEEL_KEYS]
    out["components"].append(rings)
    return out


def bus(v):
    root, L, W, H = v["name"], v["length"], v["width"], v["height"]
    mat = root + "Body"
    parts = [mesh("Body", "RoundedBox", mat, (0, 0.35 + (H - 0.35) / 2, 0), (W, H - 0.35, L)),
             mesh("Windows", "Cube", "Glass", (0, H * 0.68, 0.1), (W + 0.02, H * 0.3, L * 0.86)),
             mesh("Windscreen", "Cube", "Glass", (0, H * 0.6, L / 2 + 0.005), (W * 0.9, H * 0.45, 0.02)),
             mesh("Stripe", "Cube", "Trim", (0, H * 0.42, 0), (W + 0.03, 0.12, L * 0.98))]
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
        colliders.append(obj(f"Wheel{i}", p, [wheel_collider(wr, t["mass"])]))
        meshes.append(obj(f"Mesh{i}", p, children=[
            mesh("Tyre", "Cylinder", "Tyre", (0, 0, 0), (2 * wr, 0.34, 2 * wr), rotation=[0, 0, 90])]))
    mat = root + "Trailer"
    clearance = 0.9
    comps = [
        {"type": "Rigidbody", "mass": t["mass"], "drag": 0.05, "angularDrag": 0.5, "interpolate": True},
        box((W, H - clearance, L), (0, clearance + (H - clearance) / 2, 0)),
        {"type": "Joint", "connectedBody": root, "anchor": [0, 1.0, L / 2 + gap], "axis": [0, 1, 0],
         "kind": "Ball"},
        {"type": "Trailer", "Wheel_Colliders": [f"{path}/Wheels/Wheel{i}" for i in range(4)],
         "Wheel_Transforms": [f"{path}/WheelMeshes/Mesh{i}" for i in range(4)], "centerOfMass": [0, 1.0, 0]},
        {"type": "EasySuspension", "naturalFrequency": 10, "dampingRatio": 0.8, "forceShift": 0.03,
         "setSuspensionDistance": True},
    ]
    children = [mesh("Box", "RoundedBox", mat, (0, clearance + (H - clearance) / 2, 0), (W, H - clearance, L)),
                mesh("Chassis", "Cube", "Trim", (0, clearance - 0.1, 0), (W * 0.8, 0.2, L)),
                mesh("Drawbar", "Cube", "Trim", (0, 1.0, L / 2 + gap / 2), (0.2, 0.15, gap + 0.2)),
                obj("Wheels", children=colliders), obj("WheelMeshes", children=meshes),
                obj("Back", (0, 0.6 + clearance / 2, -L / 2 + 0.12), [box((W * 0.5, 0.3, 0.2))], tag="Back"),
                mesh("RearLamps", "Cube", "RearLamp", (0, 1.0, -L / 2 - 0.01), (W * 0.9, 0.12, 0.04), shadows=False)]
    return obj(name, (0, 0, z), comps, children, tag="Trailer")


def truck(v):
    root, L, W, H = v["name"], v["length"], v["width"], v["height"]
    mat = root + "Body"
    cab_len = 2.2
    parts = [mesh("Cab", "RoundedBox", mat, (0, 0.4 + (H - 0.4) / 2, L / 2 - cab_len / 2), (W, H - 0.4, cab_len)),
             mesh("Windscreen", "Cube", "Glass", (0, H * 0.68, L / 2 + 0.005), (W * 0.9, H * 0.3, 0.02)),
             mesh("Chassis", "Cube", "Trim", (0, 0.7, -cab_len / 2 + 0.2), (W * 0.85, 0.3, L - cab_len + 0.4)),
             mesh("Fifth", "Cylinder", "Trim", (0, 0.95, -L / 2 + 0.8), (1.0, 0.1, 1.0))]
    com = (0, 0.8, 0.4)
    steer_pos = (-0.6, 1.9, L / 2 - 0.8)
    v = dict(v)
    t = trailer(v, root)
    return common(v, root, parts, com, steer_pos, rims=False, bus=True, extra_children=[t])


def skid_mark():
    return obj("CarSkidMark", components=[], children=[
        mesh("Mark", "Cube", "SkidMark", (0, 0.005, 0), (0.22, 0.005, 0.6), shadows=False)])


# ---- the driving panel ---------------------------------------------------------------------------

PANEL = "Drive"


def rect(anchor, pos, size, pivot=None):
    r = {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor),
         "anchoredPosition": list(pos), "sizeDelta": list(size)}
    if pivot:
        r["pivot"] = list(pivot)
    return r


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
                                     sound("Accelerator", "accelerator", True, 0.0)])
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
            ("Escape", "Pause", "click")]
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
    ]
    return obj(PANEL, components=root_components, children=children)


def materials():
    m = {
        "Tyre": {"shader": "Standard", "color": [0.06, 0.06, 0.07, 1]},
        "Glass": {"shader": "Standard", "color": [0.12, 0.18, 0.24, 0.85], "transparent": True},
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
    }
    for v in CARS + BUSES + TRUCKS:
        m[v["name"] + "Body"] = {"shader": "Standard", "color": v["paint"]}
    for v in TRUCKS:
        m[v["name"] + "Trailer"] = {"shader": "Standard", "color": v["trailer"]["paint"]}
    return m


def write(name, root):
    with open(os.path.join(TEMPLATES, name + ".json"), "w") as f:
        json.dump({"objects": [root]}, f, indent=1)
        f.write("\n")


def main():
    for v in CARS:
        write(v["name"], car(v))
    for v in BUSES:
        write(v["name"], bus(v))
    for v in TRUCKS:
        write(v["name"], truck(v))
    write("CarSkidMark", skid_mark())
    write("DrivingPanel", driving_panel())
    with open(os.path.join(MATERIALS, "vehicles.json"), "w") as f:
        json.dump(materials(), f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
