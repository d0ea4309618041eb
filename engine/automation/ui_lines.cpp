// The scenario lines that work the UI: click, press, release, drag, expect-active, expect-text.
//
// Pointers are injected at the centre of the object's rectangle and routed like a finger, so a
// hidden or covered control does not get them; click, press and drag then fail the line, naming
// what is in the way.
#include "engine/automation/lines.h"
#include "engine/automation/scenario.h"
#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace eng::ui {

namespace {

using Args = std::vector<std::string>;

// Joins the words from `from` up to but not including `to`, stopping at the end of the list. This
// lets paths with blanks go unquoted, but a run of several blanks outside quotes comes back as
// one.
std::string joined(const Args& a, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to && i < a.size(); ++i) s += (i > from ? " " : "") + a[i];
    return s;
}

// An object counts as its own descendant, and a null g gives false.
bool isDescendant(const GameObject* g, const GameObject* root) {
    for (; g; g = g->parent())
        if (g == root) return true;
    return false;
}

/// Where a pointer aimed at `path` lands; "" when the object itself (or its control) gets it.
std::string aim(World& world, UiSystem& ui, const std::string& path, vec2& centre, GameObject*& handler) {
    GameObject* go = world.findAny(path);
    if (!go) return "no object at " + path;
    if (!go->activeInHierarchy()) {
        // The walk goes on to the root and keeps the last switched-off object it meets, so the
        // message names the outermost one. With both Menu and its child Panel off, a button in
        // Panel is reported as hidden by Menu.
        const GameObject* hidden = go;
        for (const GameObject* g = go; g; g = g->parent())
            if (!g->activeSelf()) hidden = g;
        return hidden == go ? path + " is not visible" : path + " is not visible (" + hidden->path() + " is hidden)";
    }
    Canvas* canvas = rootCanvasOf(*go);
    if (!canvas) return path + " is not on a canvas";
    if (!canvas->enabled()) return path + " is not visible (its canvas is off)";
    RectFrame f = frameOf(*go, screenSize(world));
    // The middle is taken in the rectangle's own frame and then mapped to the screen: min (10, 20)
    // and size (100, 40) give (60, 40) before the mapping.
    centre = f.toScreen.apply(f.min + f.size * 0.5f);
    vec2 screen = screenSize(world);
    // Only the centre is tested, so an object partly off screen can still be aimed at. A centre
    // exactly on the edge passes.
    if (centre.x < 0 || centre.y < 0 || centre.x > screen.x || centre.y > screen.y) return path + " is off screen";
    RaycastHit hit = ui.raycast(world, centre);
    handler = UiSystem::pressHandlerOf(go);
    if (!hit.object) return path + " is not visible: nothing at its centre takes pointer events";
    // The topmost hit need not be the object itself: a label inside a button counts, and so does
    // an object whose presses go to the same handler.
    if (isDescendant(hit.object, go) || UiSystem::pressHandlerOf(hit.object) == handler) return "";
    return path + " is covered by " + hit.object->path();
}

// Pointers held down by press, waiting for release. The key is the path as written, so release
// must spell it as press did. The map outlives a single line, which is what lets other lines run
// in between.
std::map<std::string, int>& heldPointers() {
    static std::map<std::string, int> held;
    return held;
}

// Each gesture takes a fresh id, counting up from kScriptPointers, so a click made while another
// pointer is held is not mistaken for that pointer.
int nextScriptPointer() {
    static int next = UiSystem::kScriptPointers;
    return next++;
}

// This only logs; the line goes on and can still pass. A null handler, or one without a
// Selectable, logs nothing.
void noteNotInteractable(GameObject* handler, const std::string& path, const char* line) {
    if (auto* s = handler ? handler->getComponent<Selectable>() : nullptr; s && !s->interactable)
        logLine(std::string(line) + " " + path + ": it is not interactable, so nothing happens");
}

// The text leaves out the command's name because runScript puts it in front.
std::string checkPath(const Args& a) { return a.empty() ? "needs the path of a UI object" : ""; }

}  // namespace

}  // namespace eng::ui

namespace eng::automation {

void registerUiLines() {
    using namespace eng::ui;
    using automation::Command;
    using automation::Runner;

    Command click{"click", 1, -1, checkPath, [](Runner& r, const Args& a) -> std::string {
                      UiSystem* ui = uiSystem(r.world());
                      if (!ui) return "this run has no UI";
                      // All the arguments form the path, so `click Main Panel/Play` works without
                      // quotes.
                      std::string path = joined(a, 0, a.size());
                      vec2 c;
                      GameObject* handler = nullptr;
                      if (auto why = aim(r.world(), *ui, path, c, handler); !why.empty()) return why;
                      noteNotInteractable(handler, path, "click");
                      int id = nextScriptPointer();
                      // Down and up each get a frame of their own, so the UI handles the press
                      // before the release arrives. The up uses the point found before the press,
                      // even if the object has moved since.
                      ui->queuePointer(id, PointerPhase::Down, c);
                      r.frames(1);
                      ui->queuePointer(id, PointerPhase::Up, c);
                      r.frames(1);
                      return "";
                  }};
    automation::addCommand(click);

    Command press{"press", 1, -1, checkPath, [](Runner& r, const Args& a) -> std::string {
                      UiSystem* ui = uiSystem(r.world());
                      if (!ui) return "this run has no UI";
                      std::string path = joined(a, 0, a.size());
                      // A second press on the same path would overwrite the stored id and leave
                      // the first pointer with no line able to lift it.
                      if (heldPointers().count(path)) return path + " is already pressed";
                      vec2 c;
                      GameObject* handler = nullptr;
                      if (auto why = aim(r.world(), *ui, path, c, handler); !why.empty()) return why;
                      noteNotInteractable(handler, path, "press");
                      int id = nextScriptPointer();
                      // Stored only once aim has succeeded, so a failed press leaves nothing to
                      // release.
                      heldPointers()[path] = id;
                      ui->queuePointer(id, PointerPhase::Down, c);
                      r.frames(1);
                      return "";
                  }};
    automation::addCommand(press);

    Command release{"release", 1, -1, checkPath, [](Runner& r, const Args& a) -> std::string {
                        UiSystem* ui = uiSystem(r.world());
                        if (!ui) return "this run has no UI";
                        std::string path = joined(a, 0, a.size());
                        auto it = heldPointers().find(path);
                        if (it == heldPointers().end()) return path + " is not pressed (press it first)";
                        int id = it->second;
                        // The id is copied out first because erasing invalidates the iterator.
                        // Erasing before the position lookup frees the path for another press even
                        // when the pointer is already gone.
                        heldPointers().erase(it);
                        // Lift where the pointer is; one dropped by a scene load is already up.
                        vec2 at(0);
                        if (!ui->pointerPosition(id, at)) return "";
                        ui->queuePointer(id, PointerPhase::Up, at);
                        r.frames(1);
                        return "";
                    }};
    automation::addCommand(release);

    Command drag{"drag", 4, -1,
                 [](const Args& a) -> std::string {
                     // The size test must come first: the code below subtracts 3 from an unsigned
                     // size.
                     if (a.size() < 4) return "drag needs PATH DX DY SECONDS";
                     float v = 0;
                     for (size_t i = a.size() - 3; i < a.size(); ++i)
                         if (!parseNumber(a[i], v)) return "drag: \"" + a[i] + "\" is not a number";
                     parseNumber(a.back(), v);
                     // Only the duration is bounded, which also limits how many frames the line
                     // can take. The offsets may be any number, negative ones included.
                     if (v < 0 || v > 600) return "drag: SECONDS must be between 0 and 600";
                     return "";
                 },
                 [](Runner& r, const Args& a) -> std::string {
                     UiSystem* ui = uiSystem(r.world());
                     if (!ui) return "this run has no UI";
                     // The last three words are the numbers and all before them is the path: `drag
                     // Main Panel 10 0 0.5` aims at "Main Panel".
                     std::string path = joined(a, 0, a.size() - 3);
                     float dx = 0, dy = 0, secs = 0;
                     parseNumber(a[a.size() - 3], dx);
                     parseNumber(a[a.size() - 2], dy);
                     parseNumber(a[a.size() - 1], secs);
                     vec2 c;
                     GameObject* handler = nullptr;
                     if (auto why = aim(r.world(), *ui, path, c, handler); !why.empty()) return why;
                     int id = nextScriptPointer();
                     // The press gets its own frame at the centre, so the object has the pointer
                     // before it starts to move.
                     ui->queuePointer(id, PointerPhase::Down, c);
                     r.frames(1);
                     float ft = r.frameTime() > 0 ? r.frameTime() : 1.f / 60;
                     // A part frame is rounded up: at 0.1 seconds per frame, 0.5 seconds take 5
                     // moves and 0.52 take 6. The small subtraction stops rounding error from
                     // adding a move. At least one move is made, so a duration of 0 still covers
                     // the full distance in one frame.
                     int n = std::max(1, int(std::ceil(secs / ft - 1e-4f)));
                     for (int i = 1; i <= n; ++i) {
                         // Each position is measured from the start, not from the one before, so
                         // errors do not add up. With DX 100 and 5 moves the pointer is at 20, 40,
                         // 60, 80 and 100.
                         ui->queuePointer(id, PointerPhase::Move, c + vec2(dx, dy) * (float(i) / n));
                         r.frames(1);
                     }
                     // Lifts at the same point as the last move, so the release adds no motion of
                     // its own.
                     ui->queuePointer(id, PointerPhase::Up, c + vec2(dx, dy));
                     r.frames(1);
                     return "";
                 }};
    automation::addCommand(drag);

    Command active{"expect-active", 2, -1,
                   [](const Args& a) -> std::string {
                       if (a.size() < 2) return "expect-active needs PATH and true or false";
                       if (a.back() != "true" && a.back() != "false")
                           return "expect-active takes true or false, not \"" + a.back() + "\"";
                       return "";
                   },
                   [](Runner& r, const Args& a) -> std::string {
                       std::string path = joined(a, 0, a.size() - 1);
                       bool want = a.back() == "true";
                       // The lookup must find inactive objects too, or expecting false could not
                       // be told apart from a wrong path.
                       GameObject* go = r.world().findAny(path);
                       if (!go) return "no object at " + path;
                       if (go->activeInHierarchy() == want) return "";
                       // The object's own switch is on, so the message sends the reader to a
                       // parent instead.
                       if (want && go->activeSelf()) return path + " is not active (a parent is hidden)";
                       return path + (want ? " is not active" : " is active");
                   }};
    automation::addCommand(active);

    Command text{"expect-text", 1, -1, checkPath, [](Runner& r, const Args& a) -> std::string {
                     // Here the path is the first word alone, because the rest is the expected
                     // text. A path with blanks needs quotes: `expect-text "Main Panel/Title"
                     // Level 3`.
                     std::string path = a[0];
                     // With nothing after the path this is "", so the line then expects an empty
                     // text.
                     std::string want = joined(a, 1, a.size());
                     GameObject* go = r.world().findAny(path);
                     if (!go) return "no object at " + path;
                     Text* t = go->getComponent<Text>();
                     // The object's own text takes precedence; a child's is used only when it has
                     // none, so a button can be named to check its label.
                     if (!t) t = go->getComponentInChildren<Text>(true);
                     if (!t) return path + " has no text";
                     // The match is exact, including case. Expected text with several blanks in a
                     // row must be quoted, since joined puts single blanks between words.
                     if (t->text() == want) return "";
                     return path + " reads \"" + t->text() + "\", not \"" + want + "\"";
                 }};
    automation::addCommand(text);
}

}  // namespace eng::automation
