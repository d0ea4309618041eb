#!/usr/bin/env python3
"""Writes the gameplay scenes (three vehicle classes, day and night), the garage's templates and
its materials into assets/. Run from anywhere: tools/scenegen/make_gameplay.py

The output is committed; edit the level tables in levels.py and run this again."""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

sys.path.insert(0, os.path.join(HERE, ".."))
from assetgen import box_collider, cutaway, mesh_renderer, obj, rect, write_json  # noqa: E402
from garage import garage  # noqa: E402
from hud import hud, ui  # noqa: E402
import levels  # noqa: E402
import textures  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
ASSETS = os.path.join(ROOT, "assets")

# The menu's paint palette, so a car keeps its paint in the levels.
sys.path.insert(0, os.path.join(HERE, "..", "..", "game", "frontend", "tools"))
from make_menu_scenes import PALETTE  # noqa: E402

CHASE_CAMERA = {"Car": "ChaseCamera", "Bus": "ChaseCameraBus", "Truck": "ChaseCameraTruck"}

# The guide arrow: where it rides over each class's vehicle (above the bonnet, clear of the roof,
# in the chase view) and how near the place it hides (the bay is then plainly in that view).
ARROW = {
    "Car": {"offset": [0, 2.1, 0.9], "hide": 7.0},
    "Bus": {"offset": [0, 3.9, 3.2], "hide": 13.0},
    "Truck": {"offset": [0, 3.9, 1.0], "hide": 16.0},
}

CLASSES = {
    # class: (day scene, night scene, vehicle templates, level table)
    "Car": ("MainLevel", "MainLevelNight", ["Car0", "Car1", "Car2", "Car3"], levels.car_levels),
    "Bus": ("BusLevel", "BusLevelNight", ["Bus0", "Bus1"], lambda: levels.big_levels(levels.BUS)),
    "Truck": ("TruckLevel", "TruckLevelNight", ["Truck0", "Truck1"], lambda: levels.big_levels(levels.TRUCK)),
}

MATERIALS = {
    "Concrete": {"shader": "Standard", "color": [0.55, 0.55, 0.56, 1]},
    "ConcreteDeck": {"shader": "Standard", "color": [0.5, 0.5, 0.52, 1]},
    "Asphalt": {"shader": "Standard", "color": [0.22, 0.23, 0.25, 1]},
    "Ramp": {"shader": "Standard", "color": [0.42, 0.44, 0.47, 1]},
    "Kerb": {"shader": "Standard", "color": [0.85, 0.75, 0.2, 1]},
    "Wall": {"shader": "Standard", "color": [0.74, 0.72, 0.68, 1]},
    "Pillar": {"shader": "Standard", "color": [0.8, 0.78, 0.74, 1]},
    "LineWhite": {"shader": "Unlit", "color": [0.92, 0.92, 0.9, 1]},
    "LineYellow": {"shader": "Unlit", "color": [0.95, 0.78, 0.15, 1]},
    "ParkMark": {"shader": "Unlit", "color": [1, 1, 1, 1], "transparent": True},
    "ParkLetter": {"shader": "Unlit", "color": [0.2, 0.5, 1.0, 0.8], "transparent": True},
    "ReservedSign": {"shader": "Unlit", "color": [0.9, 0.2, 0.2, 0.8], "transparent": True},
    "GuideArrow": {"shader": "Emissive", "color": [0.2, 1.0, 0.4, 1], "colors": {"_EmissionColor": [0.1, 0.8, 0.3, 1]}},
    "LampGlow": {"shader": "Emissive", "color": [1, 0.97, 0.88, 1], "colors": {"_EmissionColor": [1, 0.95, 0.85, 1]}},
    "NightSky": {"shader": "Unlit", "color": [0.03, 0.04, 0.09, 1]},
    # The ripple picture repeats every 8 m over the 700 m sea.
    "Sea": {"shader": "Water", "color": [0.17, 0.44, 0.6, 1], "texture": "sea_ripples", "scale": [87.5, 87.5]},
    # Mirrored: the sign's quad is seen from the side its u runs right to left.
    "SignParking": {"shader": "Unlit", "color": [1, 1, 1, 1], "texture": "sign_parking", "scale": [-1, 1],
                    "offset": [1, 0]},
    "FlareGlow": {"shader": "Unlit", "color": [1, 1, 1, 1], "texture": "flare_glow", "transparent": True, "additive": True},
    "LightShaft": {"shader": "Unlit", "color": [1, 1, 1, 0.1], "transparent": True, "additive": True},
    "SignPost": {"shader": "Standard", "color": [0.3, 0.32, 0.35, 1]},
    "ConeOrange": {"shader": "Standard", "color": [1.0, 0.42, 0.08, 1]},
    "BarrierStripe": {"shader": "Standard", "color": [0.9, 0.15, 0.12, 1]},
    "Rubber": {"shader": "Standard", "color": [0.08, 0.08, 0.09, 1]},
    # Opaque: the prop car's cabin (the vehicles' own "Glass" is see-through and glossy).
    "CabinGlass": {"shader": "Standard", "color": [0.12, 0.16, 0.2, 1]},
    # The parked cars' windows: opaque (nothing inside to see) and glossy, a dark sky tint of their
    # own; the player's "Glass" carries the player's reflection picture, which is wrong on them.
    "ParkedGlass": {"shader": "Standard", "color": [0.13, 0.17, 0.22, 1], "floats": {"_Glossiness": 0.8}},
    "AlarmAmber": {"shader": "Emissive", "color": [1, 0.6, 0.1, 1], "colors": {"_EmissionColor": [1, 0.5, 0.05, 1]}},
    "ParkedRed": {"shader": "Standard", "color": [0.7, 0.1, 0.1, 1]},
    "ParkedBlue": {"shader": "Standard", "color": [0.12, 0.25, 0.65, 1]},
    "ParkedSilver": {"shader": "Standard", "color": [0.7, 0.72, 0.75, 1]},
    "ParkedGreen": {"shader": "Standard", "color": [0.15, 0.45, 0.25, 1]},
    "ParkedWhite": {"shader": "Standard", "color": [0.92, 0.92, 0.92, 1]},
    "ParkedBlack": {"shader": "Standard", "color": [0.1, 0.1, 0.12, 1]},
    "ContainerInner": {"shader": "Standard", "color": [0.6, 0.6, 0.6, 1]},
    "ContainerSteel": {"shader": "Standard", "color": [0.15, 0.35, 0.6, 1]},
}


def parked_car_template():
    """A parked car: a solid body that counts hits, sounds its alarm and blinks its lamps."""
    wheels = []
    for k, (x, z) in enumerate(((-0.82, 1.35), (0.82, 1.35), (-0.82, -1.35), (0.82, -1.35))):
        # The pivot's X axis is the axle, so a prop car's spin turns the tyre the right way.
        wheels.append(obj(f"Wheel{k}", position=(x, 0.34, z), children=[
            obj("Tyre", rotation=(0, 0, 90), scale=(0.68, 0.24, 0.68), components=[mesh_renderer("Cylinder", "Rubber")])]))
    lamps = []
    for k, x in enumerate((-0.7, 0.7)):
        lamps.append(obj(f"Blinker{k}", position=(x, 0.75, 2.18), components=[
            {"type": "Light", "lightType": "Point", "color": [1, 0.6, 0.1, 1], "intensity": 2, "range": 5},
            mesh_renderer("Sphere", "AlarmAmber", False)], scale=(0.18, 0.12, 0.08)))
    root = obj("ParkedCar", components=[
        box_collider((1.84, 1.35, 4.3), center=(0, 0.75, 0)),
        {"type": "AudioSource", "clip": "alarm", "playOnAwake": False, "loop": False, "spatialBlend": 1,
         "volume": 0.8},
        {"type": "CollisionItemCar", "AlarmLights": ["ParkedCar/Blinker0", "ParkedCar/Blinker1"], "AlarmDelay": 0.5},
    ], children=[
        obj("Body", position=(0, 0.72, 0), scale=(1.84, 0.72, 4.3), components=[mesh_renderer("RoundedBox", "ParkedRed")]),
        obj("Cabin", position=(0, 1.25, -0.2), scale=(1.6, 0.55, 2.3), components=[mesh_renderer("RoundedBox", "CabinGlass")]),
    ] + wheels + lamps)
    # Lamps are dark until the alarm goes off.
    for l in lamps:
        l["components"][0]["enabled"] = False
    return {"objects": [root]}


PARKED_SKIP = {"Wheels", "NightLights", "ParkingHelper", "SteeringWheel", "CentreOfMass", "Front", "Back",
               "BackLight0", "BackLight1", "BackLamp0", "BackLamp1", "ReverseAlarm", "CrashSound"}


def parked_car_variant(index):
    """Parked car `index`: the shape of one of the player's cars in a parked colour, resting on
    its wheels; solid, it counts hits, sounds its alarm and blinks its head lamps."""
    shape = f"Car{index % 4}"
    colour = levels.PARKED_COLOURS[index % len(levels.PARKED_COLOURS)]
    name = f"ParkedCar{index}"
    with open(os.path.join(ASSETS, "templates", shape + ".json")) as f:
        src = json.load(f)["objects"][0]
    paint = shape + "Body"
    swap = {paint: colour, "Glass": "ParkedGlass", "DoorGlass": "ParkedGlass"}

    def recolour(o):
        o = json.loads(json.dumps(o))
        for c in o.get("components", []):
            if c["type"] == "MeshRenderer":
                c["materials"] = [swap.get(m, m) for m in c.get("materials", [])]
        o["children"] = [recolour(ch) for ch in o.get("children", []) if ch.get("active", True)]
        if not o["children"]:
            del o["children"]
        return o

    radius = next(c["radius"] for w in next(ch for ch in src["children"] if ch.get("name") == "Wheels")["children"]
                  for c in w["components"] if c["type"] == "WheelCollider")
    parts, lamp_pos = [], []
    for ch in src["children"]:
        n = ch.get("name")
        if n is None or n in PARKED_SKIP:
            continue
        if n == "WheelMeshes":
            wheels = recolour(ch)
            for w in wheels["children"]:
                w["position"][1] = radius  # standing on the floor, springs settled
            parts.append(wheels)
        elif ch.get("components") and all(c["type"] == "MeshRenderer" for c in ch["components"]):
            parts.append(recolour(ch))
            if n.startswith("HeadLamp"):
                lamp_pos.append(ch["position"])
    body = next(c for c in src["components"] if c["type"] == "BoxCollider")
    lamps = [obj(f"Blinker{k}", position=(p[0], p[1], p[2] + 0.06), scale=(0.18, 0.12, 0.08), components=[
        {"type": "Light", "lightType": "Point", "color": [1, 0.6, 0.1, 1], "intensity": 2, "range": 5,
         "enabled": False},  # dark until the alarm goes off
        mesh_renderer("Sphere", "AlarmAmber", False)]) for k, p in enumerate(lamp_pos[:2])]
    root = obj(name, components=[
        box_collider(body["size"], center=tuple(body.get("center", (0, 0, 0)))),
        {"type": "AudioSource", "clip": "alarm", "playOnAwake": False, "loop": False, "spatialBlend": 1,
         "volume": 0.8},
        {"type": "CollisionItemCar", "AlarmLights": [f"{name}/Blinker{k}" for k in range(len(lamps))],
         "AlarmDelay": 0.5},
    ], children=parts + lamps)
    return {"objects": [root]}


def prop_car_template():
    """A parked car that pulls out towards a target once the player reaches its trigger."""
    t = parked_car_template()
    root = t["objects"][0]
    root["name"] = "PropCar"
    for c in root["components"]:
        if c["type"] == "CollisionItemCar":
            c["AlarmLights"] = ["PropCar/Blinker0", "PropCar/Blinker1"]
    root["components"].append({"type": "Move_Object_Reserved", "enabled": False, "speed": 3})
    for ch in root["children"]:
        if ch["name"].startswith("Wheel"):
            ch["tag"] = "rotator"
            ch["components"] = [{"type": "rotate_wheel_reserve", "speed": 2}]
    return t


def cone_template():
    return {"objects": [obj("Cone", components=[
        box_collider((0.45, 0.75, 0.45), center=(0, 0.375, 0)), {"type": "CollisionItem"}], children=[
        obj("Shape", position=(0, 0.375, 0), scale=(0.42, 0.75, 0.42), components=[mesh_renderer("Cone", "ConeOrange")]),
        obj("Foot", position=(0, 0.02, 0), scale=(0.5, 0.04, 0.5), components=[mesh_renderer("Cube", "Rubber")])])]}


def barrier_template():
    return {"objects": [obj("Barrier", components=[
        box_collider((2.4, 1.0, 0.4), center=(0, 0.5, 0)), {"type": "CollisionItem"}], children=[
        obj("Rail", position=(0, 0.8, 0), scale=(2.4, 0.22, 0.12), components=[mesh_renderer("Cube", "BarrierStripe")]),
        obj("PostL", position=(-1.0, 0.4, 0), scale=(0.12, 0.8, 0.12), components=[mesh_renderer("Cube", "Wall")]),
        obj("PostR", position=(1.0, 0.4, 0), scale=(0.12, 0.8, 0.12), components=[mesh_renderer("Cube", "Wall")])])]}


def measure(templates):
    """From the templates: the front and back marker positions along each vehicle, the widest
    vehicle, the widest body part (a trailer too), the markers' size, the reach from a marker's
    centre to the bumper and each vehicle's trailer, if any."""
    markers, width, body_w, marker, tip, trailers = [], 0.0, 0.0, [0.0, 0.0, 0.0], 0.0, []
    for name in templates:
        with open(os.path.join(ASSETS, "templates", name + ".json")) as f:
            root = json.load(f)["objects"][0]
        found = {}

        def walk(o, z):
            nonlocal body_w, marker
            z += (o.get("position") or [0, 0, 0])[2]
            boxes = [c.get("size", [1, 1, 1]) for c in o.get("components", []) if c["type"] == "BoxCollider"]
            if o.get("tag") in ("Front", "Back"):
                found[o["tag"]] = z
                for b in boxes:
                    marker = [max(a, c) for a, c in zip(marker, b)]
            elif o.get("tag") in ("Player", "Trailer"):
                for b in boxes:
                    body_w = max(body_w, b[0])
            for ch in o.get("children", []):
                walk(ch, z)
        walk(root, 0.0)
        for c in root.get("components", []):
            if c["type"] == "BoxCollider":
                width = max(width, c.get("size", [1, 1, 1])[0])
                tip = max(tip, c.get("size", [1, 1, 1])[2] / 2 + c.get("center", [0, 0, 0])[2] - found["Front"])
        markers.append((found["Front"], found["Back"]))
        for ch in root.get("children", []):
            if ch.get("tag") == "Trailer":
                # A trailer: where its tail stands behind the vehicle's origin (as a back marker
                # there would), its width, length and the bottom and top of its body.
                box = next(c for c in ch["components"] if c["type"] == "BoxCollider")
                size, centre = box.get("size", [1, 1, 1]), box.get("center", [0, 0, 0])
                z = ch.get("position", [0, 0, 0])[2] + centre[2]
                trailers.append(dict(tail=z - size[2] / 2 + 0.12, width=size[0], length=size[2],
                                     bottom=centre[1] - size[1] / 2, top=centre[1] + size[1] / 2))
    return markers, width, body_w, marker, tip, trailers


def scene(vclass, night):
    day_name, night_name, templates, table = CLASSES[vclass]
    level_table = table()
    level_objs = [levels.level_object(i, vclass, lv, templates, ARROW[vclass]) for i, lv in enumerate(level_table)]
    objects = [
        garage(night),
        obj("Levels", components=[{"type": "LevelLoader", "vehicleType": vclass,
                                   "Levels": [f"Levels/Level{i}" for i in range(len(level_table))]}],
            children=level_objs),
        obj("Systems", components=[
            {"type": "Success", "LoadingTXT": "Canvas/Finish/Status", "garageName": "MainMenu",
             "vehicleType": vclass, "coinstext": "Canvas/Finish/CoinRow/Coins"},
            {"type": "PauseMen", "PauseMenu": "Canvas/Paused", "LoadingText": "Canvas/Paused/Loading",
             "AllScore": "Canvas/Paused/Score", "garageName": "MainMenu"},
            {"type": "ShowMe"},
            {"type": "CameraManager", "Cams": [None] * 5},
            {"type": "SettingsLoader", "AmbiantSound": "Sounds/Ambient", "Sea": "Garage/Sea"},
            {"type": "ApplyCustomisation", "Colors": PALETTE},
        ]),
        obj("Sounds", children=[obj("Ambient", components=[
            {"type": "AudioSource", "clip": "ambient_garage", "loop": True, "playOnAwake": False, "volume": 0.35}])]),
        {"template": CHASE_CAMERA[vclass], "name": "ChaseCamera", "position": [0, 6, -30]},
        # M works SHOW ME through the pause panel's own keys (hud.py): the open panel takes the keys.
        # The driving panel's controls hug both sides: kept 1280 units wide on an upright phone or
        # at 4:3, so they never pile up over each other or the rear-view inset.
        obj("Canvas", components=[{"type": "Canvas", "keepReferenceWidth": True}, rect(stretch=True)], children=[
            {"template": "DrivingPanel", "name": "Drive", "overrides": [
                {"path": "View", "component": "Button",
                 "fields": {"onClick": [{"target": "Systems", "component": "CameraManager", "op": "NextCam"}]}},
                {"path": "Pause", "component": "Button",
                 "fields": {"onClick": [{"target": "Systems", "component": "PauseMen", "op": "Pause"}]}}]},
        ] + hud("Systems", "Systems", "Systems")),
        obj("EventSystem", components=[{"type": "EventSystem"}]),
    ]
    return (night_name if night else day_name), {"objects": objects}


def level_scenario(vclass, count):
    """Every level of a class, won by putting the vehicle in its place: result panel, 100 coins
    each, the next level unlocked; then every other vehicle of the class in every level."""
    scene_name, _, templates, _ = CLASSES[vclass]
    lines = [f"# Every {vclass.lower()} level can be won: the vehicle set down in its place completes it.",
             "# Written by tools/scenegen/make_gameplay.py.", "set-pref Coins int 0"]
    for i in range(count):
        lines += [f"# level {i}",
                  f"set-pref {vclass}LevelID int {i}", f"set-pref {vclass}LevelNum int {i + 1}",
                  f"load {scene_name}", "wait 1", "expect-active Canvas/Finish false",
                  # A vehicle set down settles on its springs for a moment (a rig's trailer
                  # longest), which may break the first parked frames; 4 s parked then wins.
                  "place Player Stand", "wait 5.5",
                  "expect-active Canvas/Finish true", "expect-active Canvas/Failed false",
                  f"expect-pref Coins == {100 * (i + 1)}", f"expect-pref {vclass}LevelNum == {i + 2}"]
    lines += parked_everywhere(vclass, scene_name, count, range(1, len(templates)))
    return "\n".join(lines) + "\n"


def parked_everywhere(vclass, scene_name, count, vehicles):
    """Each of these vehicles set down centred and straight in every level's place completes it."""
    lines = []
    for v in vehicles:
        lines += [f"# {templates_of(vclass)[v]} in every level of {scene_name}", f"set-pref {vclass}ID int {v}"]
        for i in range(count):
            lines += [f"set-pref {vclass}LevelID int {i}", f"load {scene_name}", "wait 1",
                      "place Player Stand", "wait 5.5",
                      "expect-active Canvas/Finish true", "expect-active Canvas/Failed false"]
    return lines


def templates_of(vclass):
    return CLASSES[vclass][2]


def night_scenario(vclass, count):
    night_name, templates = CLASSES[vclass][1], CLASSES[vclass][2]
    lines = [f"# Every {vclass.lower()} level at night, with every vehicle of the class, is won from its centred stand point.",
             "# Written by tools/scenegen/make_gameplay.py."]
    return "\n".join(lines + parked_everywhere(vclass, night_name, count, range(len(templates)))) + "\n"


def cut_template(t):
    cutaway(t["objects"])
    return t


def main():
    for vclass, attr in (("Car", "CAR"), ("Bus", "BUS"), ("Truck", "TRUCK")):
        setattr(levels, attr, levels.footprint(*measure(CLASSES[vclass][2]), levels.MAX_TURN[vclass]))
        print(vclass, getattr(levels, attr))
    # Each class's place marking is a picture drawn to the place's own proportions.
    marks = textures.write_park_marks(os.path.join(ASSETS, "textures"),
                                      {"Car": levels.CAR, "Bus": levels.BUS, "Truck": levels.TRUCK})
    textures.write_effect_textures(os.path.join(ASSETS, "textures"))
    for vclass, texture in marks.items():
        MATERIALS["ParkMark" + vclass] = {"shader": "Unlit", "color": [1, 1, 1, 1], "texture": texture,
                                          "transparent": True}
        getattr(levels, vclass.upper())["mark"] = "ParkMark" + vclass
    write_json(os.path.join(ASSETS, "materials", "garage.json"), MATERIALS)
    # The obstacles stand on either storey: the top view cuts away those on the one above it.
    for i in range(len(levels.PARKED_COLOURS)):
        write_json(os.path.join(ASSETS, "templates", f"ParkedCar{i}.json"), cut_template(parked_car_variant(i)))
    write_json(os.path.join(ASSETS, "templates", "PropCar.json"), cut_template(prop_car_template()))
    write_json(os.path.join(ASSETS, "templates", "Cone.json"), cut_template(cone_template()))
    write_json(os.path.join(ASSETS, "templates", "Barrier.json"), cut_template(barrier_template()))
    names = []
    for vclass in CLASSES:
        count = len(CLASSES[vclass][3]())
        with open(os.path.join(ROOT, "tests", "scenarios", f"levels_{vclass.lower()}.txt"), "w") as f:
            f.write(level_scenario(vclass, count))
        with open(os.path.join(ROOT, "tests", "scenarios", f"levels_{vclass.lower()}_night.txt"), "w") as f:
            f.write(night_scenario(vclass, count))
        for night in (False, True):
            name, data = scene(vclass, night)
            write_json(os.path.join(ASSETS, "scenes", name + ".json"), data)
            names.append(name)
    print("wrote", ", ".join(names))


if __name__ == "__main__":
    main()
