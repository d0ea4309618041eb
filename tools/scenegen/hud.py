"""The gameplay scene's on-screen panels (reference resolution 1280 x 720, origin at the centre of
each parent unless anchored): heads-up display, parked confirmation, result, failure and pause
panels, and the notices of the garage props. The driving controls come from the DrivingPanel
template."""

from assetgen import obj, rect

WHITE = [1, 1, 1, 1]
DARK = [0.05, 0.07, 0.1, 0.82]
ACCENT = [1.0, 0.74, 0.12, 1]
GREEN = [0.2, 0.8, 0.35, 1]
RED = [0.85, 0.22, 0.2, 1]


def ui(name, anchor=(0.5, 0.5), pos=(0, 0), size=(100, 100), comps=(), children=(), active=True, stretch=False,
       pivot=None):
    return obj(name, components=[rect(anchor, pos, size, pivot, stretch)] + list(comps), children=list(children),
               active=active)


def image(color, sprite=None, raycast=True):
    c = {"type": "Image", "color": color}
    if sprite:
        c["sprite"] = sprite
    if not raycast:
        c["raycastTarget"] = False
    return c


def text(t, size=28, color=WHITE, align="MiddleCenter", bold=False):
    c = {"type": "Text", "text": t, "fontSize": size, "color": color, "alignment": align}
    if bold:
        c["bold"] = True
    return c


def label(name, t, pos=(0, 0), size=(400, 50), font=28, color=WHITE, anchor=(0.5, 0.5), bold=False, align="MiddleCenter"):
    return ui(name, anchor, pos, size, [text(t, font, color, align, bold)])


def button(name, caption, pos, size, bindings, color=ACCENT, anchor=(0.5, 0.5), font=30, text_color=(0.08, 0.08, 0.1, 1)):
    return ui(name, anchor, pos, size, [image(color), {"type": "Button", "onClick": bindings}],
              [label("Label", caption, size=size, font=font, color=list(text_color), bold=True)])


def call(target, component, op, arg=None):
    b = {"target": target, "component": component, "op": op}
    if arg is not None:
        b["arg"] = arg
    return b


def panel(name, size, children, active=False, color=DARK, keys=()):
    """A panel over the level; with `keys` it takes the keyboard while shown (Return presses the
    control the arrow keys selected, else the key's own target)."""
    comps = [image(color)]
    if keys:
        # A game pad: A as Return, B as Escape, Start as P.
        twins = {"Return": "Pad A", "Escape": "Pad B", "P": "Pad Start"}
        keys = list(keys) + [(twins[k], t, a) for k, t, a in keys if k in twins]
        entries = [{"key": k, "target": "Canvas/%s/%s" % (name, t), "action": a} for k, t, a in keys]
        comps += [{"type": "KeyBinding", "modal": True, "entries": entries}, {"type": "KeyNavigation"}]
    return ui(name, size=size, comps=comps, children=children, active=active)


def hud(result_target, pause_target, camera_target):
    """Everything on the canvas except the driving controls."""
    success = lambda op: [call(result_target, "Success", op)]
    pause = lambda op: [call(pause_target, "PauseMen", op)]
    hud = ui("HUD", stretch=True, children=[
        ui("Clock", (0.5, 1), (0, -46), (220, 70), [image(DARK, raycast=False)], active=False, children=[
            label("Text", "00:00", size=(220, 70), font=40, bold=True)]),
        ui("Hits", (0, 1), (120, -46), (200, 60), [image(DARK, raycast=False)], children=[
            label("Caption", "Hits", (-45, 0), (100, 60), 24, [0.8, 0.85, 0.9, 1]),
            label("Value", "0", (50, 0), (80, 60), 34, ACCENT, bold=True)]),
        ui("ReverseHint", (0.5, 1), (0, -120), (520, 56), [image([0.1, 0.3, 0.6, 0.85], raycast=False)], active=False,
           children=[label("Text", "Reverse into the marked place", size=(520, 56), font=26)]),
    ])
    confirm = ui("Confirm", (0.5, 0.5), (0, 120), (260, 150), [image([0.08, 0.4, 0.15, 0.85], raycast=False)],
                 active=False, children=[
                     label("Caption", "Hold it...", (0, 45), (260, 40), 24),
                     label("Count", "3", (0, -18), (260, 90), 72, bold=True)])
    stars = ui("Stars", pos=(0, 120), size=(420, 110), children=[
        ui("One", pos=(-130, 0), size=(100, 100), comps=[image(ACCENT, "star")], active=False),
        ui("Two", pos=(0, 0), size=(100, 100), comps=[image(ACCENT, "star")], active=False,
           children=[ui("Left", pos=(-130, 0), size=(100, 100), comps=[image(ACCENT, "star")])]),
        ui("Three", pos=(130, 0), size=(100, 100), comps=[image(ACCENT, "star")], active=False,
           children=[ui("Left", pos=(-260, 0), size=(100, 100), comps=[image(ACCENT, "star")]),
                     ui("Middle", pos=(-130, 0), size=(100, 100), comps=[image(ACCENT, "star")])]),
    ])
    finish = panel("Finish", (720, 520), [
        label("Title", "PARKED!", (0, 210), (600, 70), 52, GREEN, bold=True),
        stars,
        label("Award", "", (0, 35), (600, 44), 30),
        ui("CoinRow", pos=(0, -10), size=(300, 44), children=[
            ui("Coin", pos=(-28, 0), size=(36, 36), comps=[image(ACCENT, "coin")]),
            label("Coins", "0", (62, 0), (120, 44), 30, ACCENT, bold=True, align="MiddleLeft")]),
        label("Best", "", (0, -60), (600, 40), 26, [0.8, 0.85, 0.9, 1]),
        label("Current", "", (0, -100), (600, 40), 26, [0.8, 0.85, 0.9, 1]),
        label("Status", "", (0, -140), (600, 30), 20, [0.7, 0.7, 0.7, 1]),
        button("Retry", "RETRY", (-220, -205), (190, 70), success("Retry"), color=[0.85, 0.87, 0.9, 1]),
        button("Exit", "MENU", (0, -205), (190, 70), success("Exit"), color=[0.85, 0.87, 0.9, 1]),
        button("Continue", "NEXT", (220, -205), (190, 70), success("Continue"), color=GREEN),
    ], keys=[("Return", "Continue", "submit"), ("Return", "Retry", "submit"), ("R", "Retry", "click"),
             ("Escape", "Exit", "click")])
    failed = panel("Failed", (640, 380), [
        label("Title", "LEVEL FAILED", (0, 120), (600, 70), 50, RED, bold=True),
        label("Hint", "Mind the time and the other cars.", (0, 40), (600, 40), 26, [0.8, 0.85, 0.9, 1]),
        button("Retry", "RETRY", (-120, -110), (200, 72), success("Retry"), color=ACCENT),
        button("Exit", "MENU", (120, -110), (200, 72), success("Exit"), color=[0.85, 0.87, 0.9, 1]),
    ], keys=[("Return", "Retry", "submit"), ("R", "Retry", "click"), ("Escape", "Exit", "click")])
    paused = panel("Paused", (640, 500), [
        label("Title", "PAUSED", (0, 150), (600, 70), 50, WHITE, bold=True),
        label("Score", "", (0, 70), (600, 44), 28, ACCENT),
        label("Loading", "", (0, 25), (600, 30), 20, [0.7, 0.7, 0.7, 1]),
        button("Resume", "RESUME", (0, -40), (300, 70), pause("Resume"), color=GREEN),
        button("Retry", "RETRY", (-110, -140), (200, 66), pause("Retry"), color=[0.85, 0.87, 0.9, 1]),
        button("Exit", "MENU", (110, -140), (200, 66), pause("Exit"), color=[0.85, 0.87, 0.9, 1]),
        # The automatic driver parks once while the player watches; the level then starts again.
        button("ShowMe", "SHOW ME", (0, -210), (300, 60), [call(pause_target, "ShowMe", "Show")], color=ACCENT),
    ], keys=[("P", "Resume", "click"), ("Escape", "Resume", "click"), ("Return", "Resume", "submit"),
             ("R", "Retry", "click"), ("M", "ShowMe", "click")])
    # The prop adds its switch to OK (child 1) when it shows the notice; OK also closes it.
    reserved = panel("ReservedNotice", (620, 300), [
        label("Title", "This place is reserved", (0, 80), (580, 60), 36, ACCENT, bold=True),
        button("Ok", "OK", (0, -90), (200, 70),
               [call("Canvas/ReservedNotice", "ControllSelection", "SetFalse", {"object": "Canvas/ReservedNotice"})],
               color=GREEN),
        label("Text", "Park in the free place next to it.", (0, 15), (580, 40), 26),
    ])
    reserved["components"] += [{"type": "ControllSelection"},
                               {"type": "KeyBinding", "modal": True, "entries": [
                                   {"key": k, "target": "Canvas/ReservedNotice/Ok", "action": "click"}
                                   for k in ("Return", "Escape", "Space", "Pad A", "Pad B")]}]
    return [hud, confirm, finish, failed, paused, reserved]
