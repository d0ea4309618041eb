#!/usr/bin/env python3
"""Writes the splash scene, the main-menu scene (hub, class choice, vehicle select, level select,
paint, rims, settings, controls, rate, about, exit and shop panels over a 3D showroom), the
front end's materials and its pictures into assets/. Run from anywhere:
game/frontend/tools/make_menu_scenes.py. The output is committed; edit the tables here and run
it again."""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools"))
import pictures  # noqa: E402
from assetgen import box_collider, mesh_object, obj, rect, rgba_from_rows, write_json, write_png  # noqa: E402

ASSETS = os.path.normpath(os.path.join(HERE, "..", "..", "..", "assets"))

# ---- look -----------------------------------------------------------------------------------------

WHITE = [1, 1, 1, 1]
INK = [0.07, 0.08, 0.11, 1]
DARK = [0.06, 0.08, 0.13, 0.88]
SHADE = [0.03, 0.04, 0.07, 0.6]
MUTED = [0.72, 0.78, 0.88, 1]
ACCENT = [1.0, 0.74, 0.12, 1]
BLUE = [0.18, 0.5, 0.95, 1]
GREEN = [0.22, 0.78, 0.38, 1]
RED = [0.88, 0.25, 0.22, 1]
GREY = [0.32, 0.36, 0.44, 1]

# ---- content --------------------------------------------------------------------------------------

CLASSES = [
    # name, templates, prices, day scene, night scene, levels, point, yaw
    ("Car", ["Car0", "Car1", "Car2", "Car3"], [0, 1500, 3000, 5000], "MainLevel", "MainLevelNight", 20),
    ("Bus", ["Bus0", "Bus1"], [0, 4000], "BusLevel", "BusLevelNight", 10),
    ("Truck", ["Truck0", "Truck1"], [0, 6000], "TruckLevel", "TruckLevelNight", 10),
]
CARDS = {
    "Car0": ("CITY HATCH", "Small and easy to park."),
    "Car1": ("TOURING SALOON", "Long wheelbase, smooth ride."),
    "Car2": ("SPORT COUPE", "Low, quick and sharp to steer."),
    "Car3": ("OFF-ROADER", "Tall and wide: mind the pillars."),
    "Bus0": ("CITY BUS", "Ten and a half metres of patience."),
    "Bus1": ("MIDI COACH", "Shorter, but still a handful."),
    "Truck0": ("BOX TRUCK", "Pulls an eight-metre trailer."),
    "Truck1": ("HEAVY HAULER", "The longest rig in the garage."),
}
PALETTE = [
    [0.95, 0.95, 0.95, 1], [0.08, 0.08, 0.1, 1], [0.8, 0.1, 0.1, 1],       # free
    [0.1, 0.3, 0.8, 1], [0.95, 0.75, 0.1, 1], [0.15, 0.55, 0.25, 1],        # swatches 1..9
    [0.95, 0.45, 0.1, 1], [0.55, 0.2, 0.7, 1], [0.1, 0.7, 0.75, 1],
    [0.95, 0.4, 0.65, 1], [0.6, 0.62, 0.66, 1], [0.45, 0.3, 0.15, 1],
]
RIMS = [("SILVER", 200), ("BLACK", 400), ("GOLD", 700), ("RED", 900)]
RIM_COLOURS = [[0.78, 0.8, 0.84, 1], [0.12, 0.12, 0.14, 1], [0.95, 0.75, 0.2, 1], [0.85, 0.15, 0.15, 1]]

MATERIALS = {
    "ShowroomFloor": {"shader": "Standard", "color": [0.16, 0.17, 0.2, 1], "floats": {"_Glossiness": 0.7}},
    "ShowroomWall": {"shader": "Standard", "color": [0.1, 0.11, 0.14, 1]},
    "Turntable": {"shader": "Standard", "color": [0.14, 0.15, 0.18, 1], "floats": {"_Glossiness": 0.5}},
    "TurntableRing": {"shader": "Emissive", "color": [1.0, 0.74, 0.12, 1], "colors": {"_EmissionColor": [1.0, 0.6, 0.1, 1]}},
    "ShowroomNeon": {"shader": "Emissive", "color": [0.3, 0.6, 1.0, 1], "colors": {"_EmissionColor": [0.25, 0.5, 1.0, 1]}},
    "ShowroomPillar": {"shader": "Standard", "color": [0.22, 0.23, 0.27, 1]},
    "ShowroomStripe": {"shader": "Unlit", "color": [0.95, 0.78, 0.15, 1]},
}

# ---- scene helpers --------------------------------------------------------------------------------


def ui(name, anchor=(0.5, 0.5), pos=(0, 0), size=(100, 100), comps=(), children=(), active=True, stretch=False,
       pivot=None, amin=None, amax=None):
    return obj(name, components=[rect(anchor, pos, size, pivot, stretch, amin, amax)] + list(comps), children=children, active=active)


def image(color, sprite=None, raycast=True, texture=None, preserve=False):
    c = {"type": "Image", "color": list(color)}
    if sprite:
        c["sprite"] = sprite
    if texture:
        c["texture"] = texture
    if not raycast:
        c["raycastTarget"] = False
    if preserve:
        c["preserveAspect"] = True
    return c


def text(t, size=28, color=WHITE, align="MiddleCenter", bold=False):
    c = {"type": "Text", "text": t, "fontSize": size, "color": list(color), "alignment": align}
    if bold:
        c["bold"] = True
    return c


def label(name, t, pos=(0, 0), size=(400, 50), font=28, color=WHITE, anchor=(0.5, 0.5), bold=False,
          align="MiddleCenter", comps=(), pivot=None):
    return ui(name, anchor, pos, size, [text(t, font, color, align, bold)] + list(comps), pivot=pivot)


def pic(name, sprite, pos=(0, 0), size=(48, 48), color=WHITE, anchor=(0.5, 0.5), active=True):
    return ui(name, anchor, pos, size, [image(color, sprite, raycast=False, preserve=True)], active=active)


def call(target, component, op, arg=None):
    b = {"target": target, "component": component, "op": op}
    if arg is not None:
        b["arg"] = arg
    return b


def show(path):
    return call("Hub", "MainUtility", "SetTrue", {"object": path})


def hide(path):
    return call("Hub", "MainUtility", "SetFalse", {"object": path})


def swap(frm, to):
    return [hide(frm), show(to)]


def button(name, caption, pos, size, bindings, color=ACCENT, anchor=(0.5, 0.5), font=30, text_color=INK,
           children=(), active=True, sprite="ui_button", interactable=True):
    b = {"type": "Button", "onClick": bindings}
    if not interactable:
        b["interactable"] = False
    kids = []
    if caption:
        kids.append(label("Label", caption, size=size, font=font, color=text_color, bold=True))
    face = image(color, sprite)
    if sprite == "ui_dot":
        face["alphaHitThreshold"] = 0.5  # a round button: its clear corners take no clicks
    return ui(name, anchor, pos, size, [face, b], kids + list(children), active)


def keys(*entries, modal=False):
    """Keyboard stand-ins; a modal binding (a dialog's) takes the keys while it is shown."""
    # A game pad works every menu too: A as Return, B as Escape or Backspace (back).
    twins = {"Return": "Pad A", "Escape": "Pad B", "Backspace": "Pad B"}
    entries = list(entries) + [(twins[k], t, a) for k, t, a in entries if k in twins]
    b = {"type": "KeyBinding", "entries": [{"key": k, "target": t, "action": a} for k, t, a in entries]}
    if modal:
        b["modal"] = True
    return b


def nav(press=False):
    """Arrow keys move an outlined selection through the controls below; Return ("submit") presses it."""
    n = {"type": "KeyNavigation"}
    if press:
        n["pressOnMove"] = True
    return n


def dialog_keys(d, path, escape, enter, *more):
    """A dialog takes the keys while open: Escape for `escape`, Return for the selection or `enter`."""
    d["components"] += [keys(("Escape", escape, "click"), ("Return", enter, "submit"), *more, modal=True), nav()]
    return d


def panel_header(title, coins_path=None):
    """A title bar across the top; with a coin balance label that refreshes when it is shown."""
    kids = [label("Title", title, (200, 0), (700, 70), 38, WHITE, (0, 0.5), True, "MiddleLeft", pivot=(0, 0.5))]
    if coins_path:
        kids.append(coin_box())
    return ui("Header", amin=(0, 1), amax=(1, 1), pos=(0, -45), size=(0, 90), comps=[image(DARK, raycast=False)],
              children=kids)


def coin_box():
    return ui("Coins", (1, 0.5), (-150, 0), (230, 56), [image([0, 0, 0, 0.45], "ui_pill", raycast=False)], children=[
        pic("Icon", "ui_coin", (-85, 0), (42, 42)),
        label("Value", "0", (20, 0), (160, 50), 30, ACCENT, bold=True, align="MiddleLeft",
              comps=[{"type": "CoinBalance"}]),
    ])


def back_button(bindings, key_target):
    return button("Back", "< BACK", (100, -45), (160, 58), bindings, GREY, (0, 1), 24, WHITE)


def dialog(name, title, size, children, active=False, color=DARK):
    """A centred dialog over a dimmed screen."""
    return ui(name, stretch=True, comps=[image(SHADE)], active=active, children=[
        ui("Box", size=size, comps=[image(color, "ui_panel")], children=[
            label("Title", title, (0, size[1] / 2 - 50), (size[0] - 60, 60), 36, ACCENT, bold=True)] + list(children))])


def marked_choice(container, path, key, buttons, values, width=90, mark_absent=True):
    """Gives each button an underline shown while `key` holds its value, so a row of choice
    buttons shows which one is in force; with mark_absent False an absent key marks none."""
    for b in buttons:
        b.setdefault("children", []).append(
            ui("Mark", (0.5, 0), (0, -9), (width, 7), [image(ACCENT, "ui_pill", raycast=False)], active=False))
    comp = {"type": "StoredChoice", "key": key, "values": list(values),
            "marks": ["%s/%s/Mark" % (path, b["name"]) for b in buttons]}
    if not mark_absent:
        comp["markAbsent"] = False
    container.setdefault("components", []).append(comp)
    return container


# ---- the showroom ---------------------------------------------------------------------------------


def showroom():
    parts = [
        mesh_object("Floor", "Cube", "ShowroomFloor", position=(0, -0.05, 0), scale=(60, 0.1, 60), components=[box_collider((1, 1, 1))]),
        mesh_object("BackWall", "Cube", "ShowroomWall", position=(0, 4, 16), scale=(60, 8, 0.4)),
        mesh_object("LeftWall", "Cube", "ShowroomWall", position=(-16, 4, 0), scale=(0.4, 8, 60)),
        mesh_object("RightWall", "Cube", "ShowroomWall", position=(18, 4, 0), scale=(0.4, 8, 60)),
        mesh_object("Turntable", "Cylinder", "Turntable", position=(0, 0.02, 0), scale=(4.4, 0.04, 4.4)),
        mesh_object("TurntableRing", "Cylinder", "TurntableRing", position=(0, 0.01, 0), scale=(4.52, 0.02, 4.52), shadows=False),
        mesh_object("BigTurntable", "Cylinder", "Turntable", position=(4.8, 0.015, 4.8), scale=(10.0, 0.03, 10.0)),
        mesh_object("NeonBack", "Cube", "ShowroomNeon", position=(0, 5.5, 15.7), scale=(30, 0.15, 0.1), shadows=False),
        mesh_object("NeonLow", "Cube", "ShowroomNeon", position=(0, 0.6, 15.7), scale=(30, 0.08, 0.1), shadows=False),
    ]
    for i, x in enumerate((-10, -4, 4, 10)):
        parts.append(mesh_object("Pillar%d" % i, "Cube", "ShowroomPillar", position=(x, 4, 14.5), scale=(0.8, 8, 0.8)))
        parts.append(mesh_object("Stripe%d" % i, "Cube", "ShowroomStripe", position=(x, 1.0, 14.05), scale=(0.82, 0.25, 0.05), shadows=False))
    lights = [
        obj("Sun", components=[{"type": "Light", "lightType": "Directional", "color": [1, 0.97, 0.92, 1], "intensity": 0.9,
                     "shadows": True}], rotation=(50, -30, 0)),
        obj("KeyLight", components=[{"type": "Light", "lightType": "Spot", "color": [1, 0.95, 0.85, 1], "intensity": 1.4,
                          "range": 18, "spotAngle": 55}], position=(-3, 7, -3), rotation=(60, 40, 0)),
        obj("RimLight", components=[{"type": "Light", "color": [0.4, 0.6, 1.0, 1], "intensity": 1.6, "range": 14}],
            position=(4, 3, 6)),
        obj("FillLight", components=[{"type": "Light", "color": [1.0, 0.75, 0.45, 1], "intensity": 0.8, "range": 12}],
            position=(-6, 2.5, -2)),
    ]
    points = [
        obj("CarPoint", position=(0, 0.05, 0), rotation=(0, 250, 0)),
        # The long ones stand nose-first on the lit turntable and reach back across the dais, so
        # the fixed showroom camera frames the whole vehicle.
        obj("BusPoint", position=(1.3, 0.05, 2.0), rotation=(0, 240, 0)),
        obj("TruckPoint", position=(0.3, 0.05, 0.3), rotation=(0, 250, 0)),
    ]
    return obj("Showroom", children=parts + lights + points)


# ---- panels ---------------------------------------------------------------------------------------


def main_panel():
    side = []
    for i, (cap, bind, col) in enumerate([
            ("CONTROLS", [show("Canvas/Controls")], BLUE),
            ("RATE US", [show("Canvas/Rate")], BLUE),
            ("MORE GAMES", [call("Hub", "MainUtility", "MoreGames")], BLUE),
            ("ABOUT", [call("Hub", "MainUtility", "AboutUs")], BLUE),
            ("EXIT", [show("Canvas/Message")], GREY)]):
        side.append(button(cap.title().replace(" ", ""), cap, (-150, 150 - i * 76), (240, 62), bind, col, (1, 0.5), 24,
                           WHITE))
    promo = ui("Promo", (0, 0.5), (150, 0), (240, 250), [image(DARK, "ui_panel", raycast=False)], children=[
        label("Caption", "ALSO BY KERBWELL", (0, 95), (220, 30), 18, MUTED, bold=True),
        button("Zorpel", "ZORPEL", (0, 30), (200, 64), [call("Hub", "MainUtility", "Crosspromo_zorpel")],
               [0.55, 0.3, 0.85, 1], font=24, text_color=WHITE),
        button("Quintaro", "QUINTARO", (0, -50), (200, 64), [call("Hub", "MainUtility", "Crosspromo_quintaro")],
               [0.15, 0.65, 0.6, 1], font=24, text_color=WHITE),
    ])
    return ui("MainMenu", stretch=True, children=[
        ui("TitleBar", amin=(0, 1), amax=(1, 1), pos=(0, -70), size=(0, 140), comps=[image(DARK, raycast=False)],
           children=[
               ui("Skyline", stretch=True, comps=[image([1, 1, 1, 0.55], texture="ui_skyline", raycast=False),
                                                   {"type": "Parallax", "speed": 0.02}]),
               label("Title", "KERBWELL PARKING", (40, 16), (800, 70), 52, WHITE, (0, 0.5), True, "MiddleLeft",
                     pivot=(0, 0.5)),
               label("Subtitle", "MULTI-STOREY GARAGE", (44, -34), (800, 34), 22, ACCENT, (0, 0.5), True,
                     "MiddleLeft", pivot=(0, 0.5)),
               coin_box(),
           ]),
        button("Play", "PLAY", (0, 90), (340, 96), swap("Canvas/MainMenu", "Canvas/ClassChoice"), GREEN, (0.5, 0),
               46, WHITE),
        button("FreeCoins", "FREE COINS", (0, 195), (260, 56), [call("Hub", "MainUtility", "Ad_btnClicked")], ACCENT,
               (0.5, 0), 24, INK, children=[pic("Coin", "ui_coin", (-100, 0), (34, 34))]),
        ui("Side", stretch=True, children=side),
        promo,
        ui("StoreStatus", (0.5, 0), (0, 28), (1200, 34), [text("", 20, [1, 0.55, 0.4, 1])], active=False),
    ], comps=[keys(("Return", "Canvas/MainMenu/Play", "submit"), ("Space", "Canvas/MainMenu/Play", "click"),
                   ("Escape", "Canvas/MainMenu/Side/Exit", "click")), nav()])


def class_panel():
    cards = []
    for i, (cls, sprite, target, blurb) in enumerate([
            ("CAR", "ui_car", "Canvas/CarSelect", "Four cars, twenty levels"),
            ("BUS", "ui_bus", "Canvas/BusLevels", "Ten levels for the long ones"),
            ("TRUCK", "ui_truck", "Canvas/TruckLevels", "Ten levels with a trailer")]):
        x = (i - 1) * 330
        cards.append(button(cls.title(), None, (x, -10), (300, 330), swap("Canvas/ClassChoice", target),
                            [0.1, 0.13, 0.2, 0.92], sprite="ui_panel", children=[
                                pic("Icon", sprite, (0, 55), (230, 115), ACCENT),
                                label("Name", cls, (0, -45), (260, 60), 44, WHITE, bold=True),
                                label("Blurb", blurb, (0, -100), (260, 60), 20, MUTED),
                                label("Key", "[%d]" % (i + 1), (0, -142), (100, 30), 18, GREY)]))
    # The header comes after the cards' shade so that the shade does not dim it.
    return ui("ClassChoice", stretch=True, active=False, children=[
        ui("Cards", stretch=True, comps=[image(SHADE, raycast=False)], children=cards),
        panel_header("CHOOSE A CLASS", True),
        back_button(swap("Canvas/ClassChoice", "Canvas/MainMenu"), None),
    ], comps=[keys(("1", "Canvas/ClassChoice/Cards/Car", "click"), ("2", "Canvas/ClassChoice/Cards/Bus", "click"),
                   ("3", "Canvas/ClassChoice/Cards/Truck", "click"), ("Backspace", "Canvas/ClassChoice/Back", "click"),
                   ("Escape", "Canvas/ClassChoice/Back", "click"), ("Return", "Canvas/ClassChoice/Cards/Car", "submit")),
              nav()])


def details_cards(templates, vehicle_stats):
    cards = []
    for k, t in enumerate(templates):
        name, blurb = CARDS[t]
        top, torque = vehicle_stats(t)
        cards.append(ui("Card%d" % k, stretch=True, active=False, children=[
            label("Name", name, (24, 52), (330, 44), 30, WHITE, (0, 0.5), True, "MiddleLeft"),
            label("Blurb", blurb, (24, 16), (330, 30), 18, MUTED, (0, 0.5), False, "MiddleLeft"),
            stat_bar("Speed", "SPEED", min(1, top / 45.0), -22),
            stat_bar("Power", "POWER", min(1, torque / 4000.0), -52),
        ]))
        for c in cards[-1]["children"][:2]:
            c["components"][0]["pivot"] = [0, 0.5]
    return cards


def stat_bar(name, caption, value, y):
    return ui(name, (0, 0.5), (200, y), (330, 24), children=[
        label("Caption", caption, (-115, 0), (100, 24), 16, MUTED, bold=True, align="MiddleLeft"),
        ui("Track", (0.5, 0.5), (50, 0), (220, 12), [image([1, 1, 1, 0.15], "ui_pill", raycast=False)]),
        ui("Fill", (0.5, 0.5), (50 - 110 * (1 - value), 0), (220 * value, 12), [image(ACCENT, "ui_pill", raycast=False)]),
    ])


def vehicle_panel(cls, templates, prices, day, night, vehicle_stats):
    """The vehicle-select panel of one class; the car's also opens paint and rims."""
    p = "Canvas/%sSelect" % cls
    comp = {"type": "CarSelect", "cars": templates, "point": "Showroom/%sPoint" % cls, "Values": prices,
            "Lock": p + "/Lock", "Shop": "Canvas/Shop", "Buy": p + "/Bottom/Buy", "TotalScore": p + "/Header/Coins/Value",
            "CarValue": p + "/Bottom/Buy/Price/Value", "Loading": "Canvas/Loading", "LevelNameDay": day,
            "LevelNameNight": night, "vType": cls, "Go": p + "/Bottom/Go"}
    if cls == "Car":
        comp["ringSport"] = "Canvas/CarSelect/Rims"
        forward = [call(p, "CarSelect", "OnSelectCar")]
        go_caption = "SELECT"
        back = swap(p, "Canvas/ClassChoice")
    else:
        comp["details"] = p + "/Bottom/Details/Cards"
        forward = [call(p, "CarSelect", "SelectCar")]
        go_caption = "DRIVE"
        back = swap(p, "Canvas/%sLevels" % cls)
    bottom = [
        ui("Details", (0, 0), (215, 105), (400, 170), [image(DARK, "ui_panel", raycast=False)], children=[
            ui("Cards", stretch=True, children=details_cards(templates, vehicle_stats))]),
        # The price rides on the buy button: an owned vehicle shows no price, it costs nothing more.
        button("Buy", "BUY", (-110, 70), (200, 76), [call(p, "CarSelect", "BuyCar")], ACCENT, (0.5, 0), 34, INK,
               children=[ui("Price", (0.5, 0.5), (110, 90), (240, 56),
                            [image([0, 0, 0, 0.55], "ui_pill", raycast=False)], children=[
                                pic("Icon", "ui_coin", (-80, 0), (40, 40)),
                                label("Value", "0", (20, 0), (150, 50), 32, ACCENT, bold=True,
                                      align="MiddleLeft")])]),
        button("Go", go_caption, (110, 70), (200, 76), forward, GREEN, (0.5, 0), 34, WHITE),
    ]
    # The exploded view: the shown vehicle's parts drawn apart and back (ExplodedView on this panel).
    bottom.append(button("Explode", "EXPLODE", (-130, 275 if cls == "Car" else 160), (200, 62),
                         [call(p, "ExplodedView", "Toggle")], BLUE, (1, 0), 26, WHITE))
    # A vehicle not owned cannot be taken: its select or drive button is drawn plainly disabled.
    next(c for c in bottom[-2]["components"] if c["type"] == "Button")["disabledColor"] = [0.4, 0.4, 0.4, 0.6]
    if cls == "Car":
        bottom += [
            button("Paint", "PAINT", (-130, 200), (200, 62), [call("Hub", "MainUtility", "ToggleObject",
                                                                   {"object": p + "/Paint"}), hide(p + "/Rims")],
                   BLUE, (1, 0), 26, WHITE),
            button("RimsButton", "RIMS", (-130, 125), (200, 62), [call("Hub", "MainUtility", "ToggleObject",
                                                                       {"object": p + "/Rims"}), hide(p + "/Paint")],
                   BLUE, (1, 0), 26, WHITE),
        ]
    kids = [
        panel_header("CHOOSE YOUR %s" % cls.upper(), True),
        button("Prev", "<", (70, 0), (90, 120), [call(p, "CarSelect", "PrevCar")], [0, 0, 0, 0.5], (0, 0.5), 60,
               WHITE),
        button("Next", ">", (-70, 0), (90, 120), [call(p, "CarSelect", "NextCar")], [0, 0, 0, 0.5], (1, 0.5), 60,
               WHITE),
        ui("Lock", (0.5, 0.5), (0, 120), (260, 64), [image([0, 0, 0, 0.6], "ui_pill", raycast=False)], children=[
            pic("Icon", "ui_lock", (-80, 0), (40, 40), ACCENT),
            label("Caption", "LOCKED", (20, 0), (160, 50), 30, WHITE, bold=True)]),
        ui("Bottom", stretch=True, children=bottom),
        back_button(back, None),
    ]
    if cls == "Car":
        kids += [paint_panel(), rim_panel()]
    else:
        # Showing a vehicle forces night mode on, so the day/night choice comes after it.
        kids.append(night_switch(p, level_logic(cls), (1, 0), (-160, 70)))
    binding = keys(("Left", p + "/Prev", "click"), ("Right", p + "/Next", "click"), ("A", p + "/Prev", "click"),
                   ("D", p + "/Next", "click"), ("Return", p + "/Bottom/Go", "click"), ("B", p + "/Bottom/Buy", "click"),
                   ("Backspace", p + "/Back", "click"))
    binding["entries"].append({"key": "Escape", "target": p + "/Back", "action": "click"})
    binding["entries"].append({"key": "X", "target": p + "/Bottom/Explode", "action": "click"})
    if cls != "Car":
        binding["entries"].append({"key": "N", "target": p + "/Night", "action": "click"})
    else:
        binding["entries"] += [{"key": "P", "target": p + "/Bottom/Paint", "action": "click"},
                               {"key": "R", "target": p + "/Bottom/RimsButton", "action": "click"}]
    # Active in the file so that the panel is created with the scene; the hub hides it at once.
    exploded = {"type": "ExplodedView", "targetTag": "Player", "distance": 0.6 if cls == "Car" else 1.2, "duration": 0.8}
    return ui("%sSelect" % cls, stretch=True, children=kids, comps=[binding, comp, exploded])


def paint_panel():
    p = "Canvas/CarSelect/Paint"
    swatches = []
    unlocks = []
    for k, colour in enumerate(PALETTE):
        col, row = k % 4, k // 4
        x, y = -105 + col * 70, 40 - row * 70
        locked = k >= 3
        # Drawn behind the swatch: a pale rim that keeps a dark swatch visible on the dark panel,
        # and the accent ring of the car's current colour.
        if sum(colour[:3]) < 0.6:
            swatches.append(ui("Outline%d" % k, (0.5, 0.5), (x, y), (66, 66),
                               [image([0.7, 0.74, 0.82, 0.8], "ui_dot", raycast=False)]))
        swatches.append(ui("Ring%d" % k, (0.5, 0.5), (x, y), (74, 74), [image(ACCENT, "ui_dot", raycast=False)],
                           active=False))
        sw = button("Swatch%d" % k, None, (x, y), (60, 60), [call(p, "ColorPicker", "SetColor", k)], colour,
                    sprite="ui_dot", interactable=not locked,
                    children=[pic("Lock", "ui_lock", (0, 0), (30, 30), [1, 1, 1, 0.9])] if locked else [])
        if locked:
            sw["children"][-1]["components"][1]["color"] = [1, 1, 1, 0.9]
        swatches.append(sw)
        if locked:
            n = k - 2
            unlocks.append(button("Unlock%d" % n, "100", (x, y - 26), (58, 22), [call(p + "/Unlocks/Unlock%d" % n,
                                                                                   "Color_Unlock%d" % n, "select")],
                                  ACCENT, font=16, sprite="ui_pill"))
            unlocks[-1]["components"].append({"type": "Color_Unlock%d" % n, "value": 100,
                                              "Lock": p + "/Swatches/Swatch%d/Lock" % k, "Shop": "Canvas/Shop",
                                              "main_obj": p + "/Swatches/Swatch%d" % k})
    # The picture comes from the player's plate folder; until there is one, the line under the
    # pill says where to put it.
    plate = ui("Plate", (0.5, 0.5), (40, -146), (150, 32), [image([1, 1, 1, 0.08], "ui_pill", raycast=False)],
               children=[label("Caption", "YOUR PLATE", (-130, 0), (110, 30), 15, MUTED, bold=True),
                         ui("Picture", stretch=True, comps=[
                             image([1, 1, 1, 0], raycast=False),
                             {"type": "ImageLoader", "Plate": p + "/Plate/Picture", "path": "{data}/Plate/",
                              "hint": p + "/Plate/Hint"}]),
                         label("Hint", "", (-40, -35), (310, 34), 12, MUTED)])
    current = {"type": "StoredChoice", "key": "CarColor{car}", "values": list(range(len(PALETTE))),
               "marks": [p + "/Swatches/Ring%d" % k for k in range(len(PALETTE))], "markAbsent": False}
    toggle = "Canvas/CarSelect/Bottom/Paint"
    binding = keys(("Escape", toggle, "click"), ("Backspace", toggle, "click"), ("P", toggle, "click"),
                   ("Return", p + "/Swatches/Swatch0", "submit"), modal=True)
    return ui("Paint", (1, 0.5), (-310, 60), (330, 400), [image(DARK, "ui_panel"),
                                                         {"type": "ColorPicker", "Colors": PALETTE}, current,
                                                         binding, nav()],
              active=False,
              children=[label("Title", "PAINT", (0, 165), (300, 44), 30, ACCENT, bold=True),
                        label("Hint", "Unlock a colour for 100 coins", (0, 133), (300, 26), 16, MUTED),
                        ui("Swatches", (0.5, 0.5), (0, 15), (330, 400), children=swatches),
                        ui("Unlocks", (0.5, 0.5), (0, 15), (330, 400), children=unlocks), plate])


def rim_panel():
    p = "Canvas/CarSelect/Rims"
    rows = []
    for s, ((name, price), colour) in enumerate(zip(RIMS, RIM_COLOURS)):
        y = 75 - s * 62
        rows.append(button("Set%d" % s, None, (0, y - 12), (290, 54), [call(p, "RingSport", "SelectRing", s)],
                           [0.14, 0.17, 0.25, 1], sprite="ui_pill", children=[
                               pic("Swatch", "ui_dot", (-115, 0), (36, 36), colour),
                               label("Name", name, (-20, 0), (140, 40), 24, WHITE, bold=True, align="MiddleLeft"),
                               ui("Lock", (0.5, 0.5), (95, 0), (100, 40), children=[
                                   pic("Icon", "ui_lock", (-32, 0), (24, 24), ACCENT),
                                   label("Price", str(price), (14, 0), (70, 36), 22, ACCENT, bold=True)]),
                               ui("Fitted", (0.5, 0.5), (95, 0), (100, 40), active=False, children=[
                                   label("Caption", "FITTED", (0, 0), (100, 36), 18, GREEN, bold=True)])]))
    comp = {"type": "RingSport", "ringPrice": [price for _, price in RIMS], "ScoreText": "Canvas/CarSelect/Header/Coins/Value",
            "ringLocks": [p + "/Sets/Set%d/Lock" % s for s in range(4)], "Shop": "Canvas/Shop"}
    fitted = {"type": "StoredChoice", "key": "{car}RingID", "values": list(range(len(RIMS))),
              "marks": [p + "/Sets/Set%d/Fitted" % s for s in range(len(RIMS))]}
    toggle = "Canvas/CarSelect/Bottom/RimsButton"
    binding = keys(("Escape", toggle, "click"), ("Backspace", toggle, "click"), ("R", toggle, "click"),
                   ("Return", p + "/Sets/Set0", "submit"), modal=True)
    return ui("Rims", (1, 0.5), (-310, 70), (330, 340), [image(DARK, "ui_panel"), comp, fitted, binding, nav()],
              active=False, children=[
        label("Title", "RIMS", (0, 140), (300, 44), 30, ACCENT, bold=True),
        label("Hint", "Bought rims stay with their car", (0, 108), (300, 26), 16, MUTED),
        ui("Sets", stretch=True, children=rows)])


def night_switch(path, levels, anchor=(0, 0), pos=(380, 60)):
    """The night-mode switch of a class under `path`; `levels` is the level panel whose LevelSelect
    saves it."""
    p = path
    return ui("Night", anchor, pos, (230, 64), [image([0.12, 0.15, 0.24, 1], "ui_pill"),
                                                       {"type": "Toggle", "isOn": False, "graphic": p + "/Night/Knob/On",
                                                        "onValueChanged": [call(levels, "LevelSelect", "SetNightMode")]}],
               children=[label("Caption", "NIGHT", (-30, 0), (120, 40), 26, WHITE, bold=True),
                         ui("Knob", (0.5, 0.5), (70, 0), (70, 36), [image([0.3, 0.33, 0.42, 1], "ui_pill", raycast=False)],
                            children=[ui("On", stretch=True, comps=[image(GREEN, "ui_pill", raycast=False)])])])

def level_logic(cls):
    """Where a class's LevelSelect lives: the car's on its panel; the bus's and truck's on an object
    that stays active, because their night switch sits on the vehicle panel (the level panel is
    hidden by then) and its save routine must still run."""
    return "Canvas/CarLevels" if cls == "Car" else "LevelSelects/%s" % cls


def level_panel(cls, count, comp_out=None):
    p = "Canvas/%sLevels" % cls
    logic = level_logic(cls)
    cols = 5
    rows = (count + cols - 1) // cols
    w, h = 170, 104 if count > 10 else 130
    buttons = []
    for i in range(count):
        c, r = i % cols, i // cols
        x = (c - (cols - 1) / 2) * (w + 16)
        y = ((rows - 1) / 2 - r) * (h + 14)
        kids = [label("Number", str(i + 1), (0, 4 if cls == "Car" else 10), (w, 50), 38, INK, bold=True),
                label("Best", "00:00", (0, -h / 2 + 18), (w, 26), 18, [0.2, 0.22, 0.3, 1])]
        if cls == "Car":
            groups = []
            for k in range(3):
                stars = [pic("Star%d" % j, "ui_star", ((j - k / 2) * 20, 0), (19, 19)) for j in range(k + 1)]
                groups.append(ui(["One", "Two", "Three"][k], stretch=True, active=False, children=stars))
            kids.append(ui("Stars", (0.5, 1), (0, -14), (90, 22), children=groups))
        kids.append(ui("Lock", stretch=True, comps=[image([0.09, 0.1, 0.15, 1], "ui_card", raycast=False)],
                       children=[pic("Icon", "ui_lock", (0, 8), (40, 40), [1, 1, 1, 0.7]),
                                 label("Number", str(i + 1), (0, -h / 2 + 18), (w, 26), 18, [1, 1, 1, 0.45])]))
        buttons.append(button("Level%d" % i, None, (x, y), (w, h), [call(logic, "LevelSelect", "LoadLevel", i)], WHITE,
                              sprite="ui_card", children=kids))
    comp = {"type": "LevelSelect", "Locks": [p + "/Grid/Level%d/Lock" % i for i in range(count)],
            "LevelSelectMenu": p, "CarSelectMenu": "Canvas/CarSelect" if cls == "Car" else "Canvas/%sSelect" % cls,
            "nightMode": p + "/Night" if cls == "Car" else "Canvas/%sSelect/Night" % cls, "bestTime": [p + "/Grid/Level%d/Best" % i for i in range(count)],
            "stars": [p + "/Grid/Level%d/Stars" % i for i in range(count)] if cls == "Car" else [],
            "vehicleType": cls, "list": [p + "/Grid/Level%d" % i for i in range(count)]}
    kids = [panel_header("%s LEVELS" % cls.upper(), True),
            # Arrow keys walk the grid; for cars the level is chosen as the selection reaches it.
            ui("Grid", (0.5, 0.5), (0, -10), (cols * (w + 16), rows * (h + 14)), children=buttons,
               comps=[nav(press=cls == "Car")])]
    if cls == "Car":
        kids.append(night_switch(p, p))
    if cls == "Car":
        kids.append(button("Start", "START", (-160, 60), (260, 80), [call("Canvas/CarSelect", "CarSelect", "SelectCar")],
                           GREEN, (1, 0), 36, WHITE))
        kids.append(label("Hint", "Pick a level, then START", (0, 60), (400, 40), 22, MUTED, (0.5, 0)))
        back = swap(p, "Canvas/CarSelect")
        binding = keys(("Return", p + "/Start", "click"), ("N", p + "/Night", "click"), ("Backspace", p + "/Back", "click"),
                       ("Escape", p + "/Back", "click"))
    else:
        back = swap(p, "Canvas/ClassChoice")
        binding = keys(("Return", p + "/Grid/Level0", "submit"),
                       ("Backspace", p + "/Back", "click"), ("Escape", p + "/Back", "click"))
        kids.append(label("Hint", "Pick a level, then a vehicle", (0, 60), (400, 40), 22, MUTED, (0.5, 0)))
    kids.append(back_button(back, None))
    comps = [image([0.03, 0.04, 0.08, 0.55], raycast=False), binding]
    if cls == "Car":
        comps.append(comp)
    else:
        comp_out.append(obj(cls, components=[comp]))
    return ui("%sLevels" % cls, stretch=True, active=False, comps=comps, children=kids)


def toggle_row(name, caption, y, op, x=-170):
    p = "Canvas/Settings/Box/" + name
    return ui(name, (0.5, 0.5), (x, y), (300, 56), [image([0.12, 0.15, 0.24, 1], "ui_pill"),
                                                       {"type": "Toggle", "graphic": p + "/Knob/On",
                                                        "onValueChanged": [call("Canvas/Settings", "Settings", op)]}],
              children=[label("Caption", caption, (-35, 0), (210, 40), 19, WHITE, bold=True, align="MiddleLeft"),
                        ui("Knob", (0.5, 0.5), (105, 0), (70, 34), [image([0.3, 0.33, 0.42, 1], "ui_pill", raycast=False)],
                           children=[ui("On", stretch=True, comps=[image(GREEN, "ui_pill", raycast=False)])])])


def settings_panel():
    s = "Canvas/Settings"
    quality = [button("Q%d" % q, cap, (120 + i * 0, 0), (150, 50), [call(s, "Settings", "SetQualityLevel", q)], BLUE,
                      font=20, text_color=WHITE) for i, (q, cap) in enumerate([(0, "FASTEST"), (3, "GOOD"), (5, "FANTASTIC")])]
    for i, b in enumerate(quality):
        b["components"][0]["anchoredPosition"] = [-165 + i * 165, 0]
    res = [button("R%d" % r, cap, (0, 0), (150, 50), [call(s, "Settings", "SetResolution", r)], BLUE, font=20,
                  text_color=WHITE) for r, cap in [(506, "506"), (720, "720P"), (1080, "1080P")]]
    for i, b in enumerate(res):
        b["components"][0]["anchoredPosition"] = [-165 + i * 165, 0]
    gfx = [button("Normal", "NORMAL", (-85, 0), (150, 50), [call("MenuCamera", "CameraMove_Menu", "OnNormal_Graphics")],
                  GREY, font=20, text_color=WHITE),
           button("High", "HIGH", (85, 0), (150, 50), [call("MenuCamera", "CameraMove_Menu", "OnHigh_Graphics")],
                  GREY, font=20, text_color=WHITE)]
    box = ui("Box", size=(760, 560), comps=[image(DARK, "ui_panel")], children=[
        label("Title", "SETTINGS", (0, 230), (600, 60), 38, ACCENT, bold=True),
        toggle_row("Ambient", "AMBIENT SOUND", 160, "Set_AmbientSound"),
        toggle_row("Sea", "SEA WATER", 95, "Set_Sea"),
        toggle_row("Amplify", "COLOUR BOOST", 30, "amplifyColor_Sea"),
        toggle_row("FullScreen", "FULL SCREEN (F11)", 160, "Set_FullScreen", x=190),
        marked_choice(ui("Graphics", (0.5, 0.5), (190, 65), (330, 120), children=[
            label("Caption", "POST EFFECTS", (0, 40), (330, 30), 18, MUTED, bold=True)] + gfx),
            s + "/Box/Graphics", "Graphics", gfx, [0, 1]),
        marked_choice(ui("Quality", (0.5, 0.5), (0, -60), (700, 100), children=[
            label("Caption", "QUALITY", (-250, 38), (160, 30), 18, MUTED, bold=True, align="MiddleLeft"),
            label("State", "Fastest", (200, 38), (300, 30), 22, ACCENT, bold=True, align="MiddleRight")] + quality),
            s + "/Box/Quality", "Quality", quality, [0, 3, 5], mark_absent=False),
        marked_choice(ui("Resolution", (0.5, 0.5), (0, -160), (700, 100), children=[
            label("Caption", "RESOLUTION IN LEVELS", (-190, 38), (280, 30), 18, MUTED, bold=True, align="MiddleLeft"),
            label("State", "720P", (200, 38), (300, 30), 22, ACCENT, bold=True, align="MiddleRight")] + res),
            s + "/Box/Resolution", "Resolution", res, [506, 720, 1080]),
        button("Aids", "DRIVER AIDS", (190, 17), (220, 34), [show("Canvas/Aids")], BLUE, font=18, text_color=WHITE),
        button("Close", "CLOSE", (0, -240), (200, 56), [hide(s)], GREY, font=24, text_color=WHITE),
    ])
    comp = {"type": "Settings", "AmbientSound": s + "/Box/Ambient", "Sea": s + "/Box/Sea",
            "amplifyColor": s + "/Box/Amplify", "resolutionState": s + "/Box/Resolution/State",
            "qualityState": s + "/Box/Quality/State", "FullScreen": s + "/Box/FullScreen"}
    return ui("Settings", stretch=True, active=False,
              comps=[image(SHADE), comp, keys(("Escape", s + "/Box/Close", "click"), ("Return", s + "/Box/Close", "submit"),
                                              modal=True), nav()], children=[box])


# The driver aids' switches: (object, caption, store key, whether the key holds 3 when the switch is off).
AIDS = [("Speedo", "SPEED AND GEAR", "AidSpeedoOff", True),
        ("Sensors", "PARKING SENSORS", "AidSensorsOff", True),
        ("HitFlash", "HIT FLASH", "AidHitFlashOff", True),
        ("RearView", "REAR VIEW", "AidRearViewOff", True),
        ("ReduceMotion", "REDUCE MOTION", "ReduceMotion", False),
        ("Ghost", "BEST-RUN GHOST", "AidGhostOn", False)]


def aids_panel():
    a = "Canvas/Aids/Box/"
    rows = []
    for i, (name, caption, key, inverted) in enumerate(AIDS):
        col, row = i % 2, i // 2
        p = a + name
        rows.append(ui(name, (0.5, 0.5), (-165 + col * 330, 90 - row * 70), (310, 56),
                       [image([0.12, 0.15, 0.24, 1], "ui_pill"),
                        {"type": "Toggle", "graphic": p + "/Knob/On", "onValueChanged": [call(p, "AidSwitch", "Save")]},
                        {"type": "AidSwitch", "key": key, "inverted": inverted}],
                       children=[label("Caption", caption, (-35, 0), (220, 40), 18, WHITE, bold=True, align="MiddleLeft"),
                                 ui("Knob", (0.5, 0.5), (110, 0), (70, 34),
                                    [image([0.3, 0.33, 0.42, 1], "ui_pill", raycast=False)],
                                    children=[ui("On", stretch=True, comps=[image(GREEN, "ui_pill", raycast=False)])])]))
    d = dialog("Aids", "DRIVER AIDS", (720, 440), rows + [
        label("Note", "Aids help you drive; they never change a score.", (0, -110), (640, 40), 20, MUTED),
        button("Close", "CLOSE", (0, -175), (180, 52), [hide("Canvas/Aids")], GREY, font=22, text_color=WHITE)])
    d["components"].append(keys(("Escape", a + "Close", "click")))
    return d


def controls_panel():
    c = "Canvas/Controls"
    opts = []
    for i, (cap, blurb, col) in enumerate([("ARROWS", "Buttons for left and right", BLUE),
                                           ("WHEEL", "An on-screen steering wheel", GREEN),
                                           ("TILT", "Tilt the phone to steer", ACCENT)]):
        opts.append(button(cap.title(), None, ((i - 1) * 190, -10), (170, 170),
                           [call(c, "ControllSelection", "SelectControl", i),
                            call(c, "ControllSelection", "SetFalse", {"object": c})], col, sprite="ui_card", children=[
                               label("Name", cap, (0, 30), (160, 50), 30, INK if col == ACCENT else WHITE, bold=True),
                               label("Blurb", blurb, (0, -30), (150, 60), 16, INK if col == ACCENT else WHITE)]))
    keys_text = ("KEYS  W/S or Up/Down drive and brake, A/D or Left/Right steer, E/Q engine, B belt, Space "
                 "handbrake, R reverse, C view, P pause, F11 full screen.  PAD  sticks steer, triggers drive and "
                 "brake, A engine, B belt, X handbrake, Y reverse, RB view, Start pause")
    d = dialog("Controls", "STEERING", (700, 470), opts + [
        label("Keys", keys_text, (0, -135), (640, 80), 15, MUTED),
        button("Close", "CLOSE", (0, -200), (180, 52), [hide(c)], GREY, font=22, text_color=WHITE)])
    marked_choice(d["children"][0], c + "/Box", "Controls", opts, [0, 1, 2], width=130)
    d["components"] += [{"type": "ControllSelection"}, keys(("1", c + "/Box/Arrows", "click"),
                                                            ("2", c + "/Box/Wheel", "click"),
                                                            ("3", c + "/Box/Tilt", "click"),
                                                            ("Escape", c + "/Box/Close", "click"),
                                                            ("Return", c + "/Box/Close", "submit"), modal=True), nav()]
    return d


def rate_panel():
    r = "Canvas/Rate"
    return dialog_keys(dialog("Rate", "ENJOYING THE GAME?", (600, 340), [
        label("Body", "A rating in the store helps us build more garages.", (0, 40), (520, 70), 22, WHITE),
        button("RateNow", "RATE NOW", (0, -40), (260, 60), [call("Hub", "MainUtility", "ratepressed"), hide(r)], GREEN,
               font=26, text_color=WHITE),
        button("Later", "LATER", (-110, -115), (180, 50), [call("Hub", "MainUtility", "laterpressed"), hide(r)], GREY,
               font=22, text_color=WHITE),
        button("NoThanks", "NO THANKS", (110, -115), (180, 50), [call("Hub", "MainUtility", "nothankspressed"), hide(r)],
               GREY, font=22, text_color=WHITE),
    ]), r, r + "/Box/Later", r + "/Box/Later")


def rate_prompt():
    """The timed rate-the-app prompt: every fifth start of the menu, and again a day after a rating."""
    r = "Canvas/RatePrompt"
    d = dialog("RatePrompt", "RATE KERBWELL PARKING", (600, 320), [
        label("Body", "Five stars keep the barriers up. Thanks for playing!", (0, 35), (520, 70), 22, WHITE),
        button("RateNow", "RATE NOW", (-110, -70), (200, 60), [call("RatePromptLogic", "RateUsController", "RateNowButton")], GREEN,
               font=24, text_color=WHITE),
        button("Later", "LATER", (110, -70), (200, 60), [call("RatePromptLogic", "RateUsController", "RateLaterButton")], GREY,
               font=24, text_color=WHITE),
    ])
    return dialog_keys(d, r, r + "/Box/Later", r + "/Box/Later")


def rate_prompt_logic():
    """The prompt's components stay active (they count starts) while their panel is hidden."""
    return obj("RatePromptLogic", components=[{"type": "RateUsController", "rateUsPanel": "Canvas/RatePrompt"},
                                   {"type": "UnlockTime", "delay": 86400, "lastTicksPref": "RateUsTime"}])


def about_panel():
    a = "Canvas/About"
    return dialog_keys(dialog("About", "ABOUT", (640, 380), [
        label("Body", "Kerbwell Parking\n\nStart the engine, fasten the belt and park in the marked bay "
                      "before the clock runs out. Three bumps and the level is lost.\n\nMade with care by Kerbwell.",
              (0, 10), (560, 220), 21, WHITE),
        button("Close", "CLOSE", (0, -140), (180, 52), [hide(a)], GREY, font=22, text_color=WHITE),
    ]), a, a + "/Box/Close", a + "/Box/Close")


def message_panel():
    m = "Canvas/Message"
    d = dialog("Message", "LEAVE THE GARAGE?", (560, 280), [
        label("Body", "Your progress is saved.", (0, 25), (480, 50), 24, WHITE),
        button("Yes", "QUIT", (-110, -75), (180, 56), [call("Hub", "MainUtility", "Exit")], RED, font=24,
               text_color=WHITE),
        button("No", "STAY", (110, -75), (180, 56), [hide(m)], GREEN, font=24, text_color=WHITE),
    ])
    dialog_keys(d, m, m + "/Box/No", m + "/Box/No")
    return d


def shop_panel():
    s = "Canvas/Shop"
    d = dialog("Shop", "NOT ENOUGH COINS", (600, 330), [
        pic("Coin", "ui_coin", (0, 60), (70, 70)),
        label("Body", "Watch a short video for free coins, or win levels: each one pays 100.", (0, -10), (520, 60), 21,
              WHITE),
        button("Video", "WATCH VIDEO", (-120, -100), (230, 58), [call("Hub", "MainUtility", "Ad_btnClicked"), hide(s)],
               ACCENT, font=22),
        button("Close", "CLOSE", (130, -100), (180, 58), [hide(s)], GREY, font=22, text_color=WHITE),
    ])
    dialog_keys(d, s, s + "/Box/Close", s + "/Box/Close")
    return d


def loading_overlay():
    return ui("Loading", stretch=True, active=False, comps=[image([0.02, 0.03, 0.06, 0.96])], children=[
        ui("Road", amin=(0, 0), amax=(1, 0), pos=(0, 40), size=(0, 80),
           comps=[image(WHITE, texture="ui_road", raycast=False), {"type": "Parallax", "speed": 1.2}]),
        label("Text", "LOADING...", (0, 20), (600, 80), 48, WHITE, bold=True),
        label("Hint", "Fasten your seat belt before you drive off.", (0, -40), (700, 40), 22, MUTED)])


def menu_scene(vehicle_stats):
    canvas_children = [
        ui("Drag", stretch=True, comps=[image([0, 0, 0, 0]), {"type": "EventTrigger",
            "pointerDown": [call("CameraDrag", "DragCamera_Menu", "EnableDrag", True)],
            "pointerUp": [call("CameraDrag", "DragCamera_Menu", "EnableDrag", False)]}]),
        main_panel(),
        class_panel(),
    ]
    logic = []
    for cls, templates, prices, day, night, count in CLASSES:
        canvas_children.append(level_panel(cls, count, logic))
    for cls, templates, prices, day, night, count in CLASSES:
        canvas_children.append(vehicle_panel(cls, templates, prices, day, night, vehicle_stats))
    canvas_children += [
        button("SettingsButton", None, (60, 60), (76, 76), [show("Canvas/Settings")], [0, 0, 0, 0.55], (0, 0),
               sprite="ui_dot", children=[pic("Icon", "ui_gear", size=(48, 48), color=WHITE)]),
        settings_panel(), aids_panel(), controls_panel(), rate_panel(), rate_prompt(), about_panel(), message_panel(), shop_panel(),
        loading_overlay(),
    ]
    hub = obj("Hub", components=[
        {"type": "MainUtility", "Loading": "Canvas/Loading", "MainMenuOBJ": "Canvas/MainMenu",
         "CarSelectOBJ": "Canvas/CarSelect", "levelselectobj": "Canvas/CarLevels", "sett_btn": "Canvas/SettingsButton",
         "startingScore": 1000, "xx": 1280, "yy": 720, "car_details": "Canvas/CarSelect/Bottom/Details/Cards",
         "rateus_panel": "Canvas/Rate", "message": "Canvas/Message", "aboutus": "Canvas/About",
         "coins_text": "Canvas/CarSelect/Header/Coins/Value", "storeStatus": "Canvas/MainMenu/StoreStatus"},
        {"type": "MenuReturn", "classPanels": ["Canvas/CarSelect", "Canvas/BusLevels", "Canvas/TruckLevels"],
         "mainPanel": "Canvas/MainMenu",
         "vehicleSelects": ["Canvas/CarSelect", "Canvas/BusSelect", "Canvas/TruckSelect"],
         "hideOnWake": ["Canvas/CarSelect", "Canvas/BusSelect", "Canvas/TruckSelect"]}])
    camera = {"template": "MenuCamera", "name": "MenuCamera", "position": [-3.19, 1.36, -4.4], "rotation": [9, 36, 0],
              "overrides": [{"component": "CameraMove_Menu", "fields": {"distance": 8, "minDistance": 5,
                                                                        "maxDistance": 14}}]}
    camera_drag = obj("CameraDrag", components=[{"type": "DragCamera_Menu"}])
    settings = obj("Look", components=[{"type": "RenderSettings", "ambient": [0.3, 0.32, 0.4, 1], "fog": True,
                             "fogColor": [0.06, 0.07, 0.1, 1], "fogDensity": 0.02}])
    return {"objects": [settings, showroom(), camera, camera_drag,
                        obj("Canvas", components=[{"type": "Canvas"}], children=canvas_children), obj("EventSystem", components=[{"type": "EventSystem"}]),
                        obj("LevelSelects", children=logic), rate_prompt_logic(), hub]}


def splash_scene():
    return {"objects": [
        obj("Camera", components=[{"type": "Camera", "background": [0.05, 0.09, 0.2, 1]}], tag="MainCamera"),
        obj("Adverts", components=[{"type": "Ads_Manager", "BANNERID": "house-banner", "INTERSTITIALID": "house-interstitial",
                         "RevardedVideoID": "house-video"}]),
        obj("Splash", components=[{"type": "splash_screen"}]),
        obj("Canvas", components=[{"type": "Canvas"}], children=[
            ui("Sky", stretch=True, comps=[image(WHITE, texture="ui_sky", raycast=False)]),
            ui("Skyline", amin=(0, 0), amax=(1, 0), pos=(0, 210), size=(0, 260),
               comps=[image(WHITE, texture="ui_skyline", raycast=False), {"type": "Parallax", "speed": 0.05}]),
            ui("Road", amin=(0, 0), amax=(1, 0), pos=(0, 60), size=(0, 120),
               comps=[image(WHITE, texture="ui_road", raycast=False), {"type": "Parallax", "speed": 0.5}]),
            ui("Car", (0.5, 0), (0, 150), (260, 130), [image(ACCENT, "ui_car", raycast=False, preserve=True)]),
            label("Title", "KERBWELL PARKING", (0, 150), (1100, 120), 84, WHITE, bold=True),
            label("Subtitle", "MULTI-STOREY GARAGE", (0, 70), (900, 50), 30, ACCENT, bold=True),
            label("Loading", "LOADING...", (0, -20), (400, 40), 22, MUTED),
        ]),
    ]}


def vehicle_stats_from_templates():
    cache = {}
    def stats(name):
        if name not in cache:
            try:
                with open(os.path.join(ASSETS, "templates", name + ".json")) as f:
                    data = json.load(f)
                cc = next(c for c in data["objects"][0]["components"] if c["type"] == "CarController")
                cache[name] = (cc.get("m_Topspeed", 30), cc.get("EngineTorque", 1500))
            except (OSError, StopIteration, KeyError, ValueError):
                cache[name] = (30, 1500)
        return cache[name]
    return stats


def main():
    write_json(os.path.join(ASSETS, "scenes", "Splash.json"), splash_scene())
    write_json(os.path.join(ASSETS, "scenes", "MainMenu.json"), menu_scene(vehicle_stats_from_templates()))
    write_json(os.path.join(ASSETS, "materials", "frontend.json"), MATERIALS)
    if "--no-pictures" not in sys.argv:
        os.makedirs(os.path.join(ASSETS, "textures"), exist_ok=True)
        for name, (w, h, rows) in pictures.all_pictures().items():
            write_png(os.path.join(ASSETS, "textures", name + ".png"), w, h, rgba_from_rows(rows))
    build = os.path.join(ASSETS, "scenes", "build.json")
    with open(build) as f:
        scenes = json.load(f)["scenes"]
    ordered = ["Splash", "MainMenu"] + [s for s in scenes if s not in ("Splash", "MainMenu")]
    if ordered != scenes:
        with open(build, "w") as f:
            f.write('{"scenes": ' + json.dumps(ordered) + "}\n")


if __name__ == "__main__":
    main()
