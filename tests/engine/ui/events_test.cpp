/*
 * Drives the UI event system with simulated fingers, touches, keys and pad buttons, and checks
 * which control hears which event and in what order. Each test builds controls in the fixture's
 * world, attaches counting or recording listeners, feeds input, steps frames and compares the
 * record with what it expects. Input takes two routes: pointer calls and taps made through the
 * fixture's helpers, and touches, keys and pad buttons set on the input service, which have to be
 * followed by a step to take effect. Table-driven tests run their rows in order on the same world,
 * so a row often depends on the state the rows before it left behind.
 */
#include "ui_fixture.h"

#include "engine/render/render.h"

#include <map>
#include <vector>

namespace uitest {
namespace {

using Phase = ui::PointerPhase;

// Counts what each button hears.
struct Tally {
    // Keyed by button name plus event, such as "over.click". A key exists only once its event has
    // fired, so a test can compare the whole map and catch stray events as well as missing ones.
    std::map<std::string, int> n;
    // The listeners capture this Tally by address, so it must not be moved or copied in place of
    // the original while the button can still fire.
    void wire(ui::Button* b, const std::string& name) {
        b->onPointerDown.addListener([this, name] { n[name + ".down"]++; });
        b->onPointerUp.addListener([this, name] { n[name + ".up"]++; });
        b->onClick.addListener([this, name] { n[name + ".click"]++; });
    }
    int operator()(const std::string& k) const {
        // Looks up with find instead of indexing, so asking about an event that did not happen
        // leaves no zero entry to upset comparisons of the whole map.
        auto it = n.find(k);
        return it == n.end() ? 0 : it->second;
    }
};

class Events : public UiFixture {};

TEST_F(Events, TheTopMostVisibleTargetGetsThePointer) {
    // Two panels overlap at the centre; the later sibling lies on top.
    Tally t;
    // Under spans x from -150 to 150 and Over from -50 to 150, so the tap at x = 40 used below
    // lies inside both and only the hit rules decide who wins.
    auto* under = button("Under", {0, 0}, {300, 300});
    auto* over = button("Over", {50, 0}, {200, 200});
    t.wire(under, "under");
    t.wire(over, "over");

    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* winner;
    };
    // Each arrange starts from the state the previous row left, so it first undoes the last change
    // and then makes its own. Reordering or removing a row changes what the later ones test.
    std::vector<Case> cases = {
        {"later sibling on top", [] {}, "over"},
        {"hidden parent passes it through", [&] { over->gameObject().setActive(false); }, "under"},
        {"non-raycast graphic passes it through",
         [&] {
             // Over must be active again here, otherwise the previous row's hiding would explain
             // the result and the raycastTarget flag would go untested.
             over->gameObject().setActive(true);
             over->gameObject().getComponent<ui::Image>()->raycastTarget = false;
         },
         "under"},
        {"disabled graphic passes it through",
         [&] {
             auto* img = over->gameObject().getComponent<ui::Image>();
             img->raycastTarget = true;
             img->setEnabled(false);
         },
         "under"},
        {"child of a hidden panel gets nothing",
         [&] {
             over->gameObject().getComponent<ui::Image>()->setEnabled(true);
             under->gameObject().setActive(false);
             // Over's own active flag is still true at this point; it is out of reach only because
             // its new parent is inactive. Under is hidden by the same step, so no button is left
             // to take the tap.
             over->gameObject().setParent(&under->gameObject(), false);
         },
         ""},
    };
    for (auto& c : cases) {
        c.arrange();
        // Clearing after arrange means only the events of this row's tap are counted.
        t.n.clear();
        tap(at({40, 0}));
        EXPECT_EQ(t("over.click"), std::string(c.winner) == "over" ? 1 : 0) << c.what;
        EXPECT_EQ(t("under.click"), std::string(c.winner) == "under" ? 1 : 0) << c.what;
        // An empty winner string makes *c.winner the terminating zero, so no press is expected.
        // For the other rows the sum of 1 also rules out both panels hearing the same press.
        EXPECT_EQ(t("over.down") + t("under.down"), *c.winner ? 1 : 0) << c.what;
    }
}

TEST_F(Events, AHigherCanvasCoversALowerOne) {
    Tally t;
    t.wire(button("Low", {0, 0}), "low");
    auto* top = world.createObject("Popup");
    top->addComponent<ui::Canvas>()->sortOrder = 5;
    auto* shade = world.createObject("Shade", top);
    auto* rt = shade->addComponent<ui::RectTransform>();
    // Anchors from 0 to 1 with a zero sizeDelta stretch the shade over its whole parent, so it
    // covers the tap point whatever the screen size.
    rt->anchorMin = vec2(0);
    rt->anchorMax = vec2(1);
    rt->sizeDelta = vec2(0);
    shade->addComponent<ui::Image>();
    tap(at({0, 0}));
    EXPECT_EQ(t("low.click"), 0) << "a full-screen image on a higher canvas blocks what lies under it";
    // Zero clicks alone would also fit a tap that missed everything; the raycast shows that the
    // shade is what was hit.
    EXPECT_EQ(system->raycast(world, at({0, 0})).object, shade);
    top->setActive(false);
    tap(at({0, 0}));
    EXPECT_EQ(t("low.click"), 1);
}

TEST_F(Events, ALabelInsideAButtonLeadsToTheButton) {
    Tally t;
    auto* b = button("Buy", {0, 0}, {200, 80});
    t.wire(b, "buy");
    // The label is as large as its button and accepts raycasts, so the tap lands on the label. The
    // click therefore has to be found by going up from the hit object to a parent that handles it.
    auto* label = rect("Label", &b->gameObject(), {0.5f, 0.5f}, {0, 0}, {200, 80});
    label->addComponent<ui::Text>()->raycastTarget = true;
    tap(at({0, 0}));
    EXPECT_EQ(t("buy.click"), 1);
}

TEST_F(Events, TwoFingersHoldTwoButtonsAndReleaseInEitherOrder) {
    // Both release orders run, because a system that tracked just one held control could pass in
    // one order and fail in the other.
    for (bool throttleFirst : {true, false}) {
        Tally t;
        auto* throttle = button(throttleFirst ? "Throttle1" : "Throttle2", {400, 0});
        auto* left = button(throttleFirst ? "Left1" : "Left2", {-400, 0});
        t.wire(throttle, "throttle");
        t.wire(left, "left");
        pointer(1, Phase::Down, at({400, 0}));
        step();
        pointer(2, Phase::Down, at({-400, 0}));
        step();
        EXPECT_TRUE(throttle->pressed());
        EXPECT_TRUE(left->pressed());

        int firstId = throttleFirst ? 1 : 2;
        ui::Button* first = throttleFirst ? throttle : left;
        ui::Button* second = throttleFirst ? left : throttle;
        // The first finger lifts over the control it pressed, so its button gets a click as well
        // as an up. Ids are tied to controls: 1 holds the throttle and 2 holds the left button.
        pointer(firstId, Phase::Up, throttleFirst ? at({400, 0}) : at({-400, 0}));
        step();
        EXPECT_FALSE(first->pressed());
        EXPECT_TRUE(second->pressed()) << "the other finger still holds its button";
        // 3 - firstId gives the other finger: 1 becomes 2 and 2 becomes 1.
        pointer(3 - firstId, Phase::Up, throttleFirst ? at({-400, 0}) : at({400, 0}));
        step();
        EXPECT_FALSE(second->pressed());
        for (const char* k : {"throttle.down", "throttle.up", "throttle.click", "left.down", "left.up", "left.click"})
            EXPECT_EQ(t(k), 1) << k << (throttleFirst ? " (throttle released first)" : " (steer released first)");
        // The next round puts new buttons at the same two places. Hiding these keeps them from
        // competing for its presses, and their listeners point at a Tally that ends with this
        // round.
        throttle->gameObject().setActive(false);
        left->gameObject().setActive(false);
    }
}

TEST_F(Events, ClickNeedsTheLiftOverTheSameControlButTheLiftAlwaysReturns) {
    Tally t;
    auto* a = button("A", {-200, 0});
    auto* b = button("B", {200, 0});
    t.wire(a, "a");
    t.wire(b, "b");
    pointer(1, Phase::Down, at({-200, 0}));
    step();
    // No down was sent over B, so sliding onto it gives it nothing. The press stays with A, which
    // is also where the lift is delivered; the click is dropped because the lift is over a
    // different control.
    pointer(1, Phase::Move, at({200, 0}));
    step();
    EXPECT_TRUE(a->pressed()) << "a finger sliding off a pedal keeps it held";
    pointer(1, Phase::Up, at({200, 0}));
    step();
    EXPECT_EQ(t("a.down"), 1);
    EXPECT_EQ(t("a.up"), 1);
    EXPECT_EQ(t("a.click"), 0);
    EXPECT_EQ(t("b.down") + t("b.up") + t("b.click"), 0);
}

TEST_F(Events, APedalHiddenUnderAHeldFingerHearsTheLiftAtOnceAndOnlyOnce) {
    Tally t;
    auto* pedal = button("Throttle", {0, 0});
    t.wire(pedal, "pedal");
    pointer(1, Phase::Down, at({0, 0}));
    step();
    pedal->gameObject().setActive(false);  // the engine was stopped with another finger
    step();
    EXPECT_EQ(t("pedal.up"), 1) << "the finger is still down, but the pedal it held is gone";
    EXPECT_FALSE(pedal->pressed());
    // Showing the pedal again puts it back under the finger before the lift. If the pointer still
    // remembered its old target, the lift below would send a second up or even a click.
    pedal->gameObject().setActive(true);
    step();
    pointer(1, Phase::Up, at({0, 0}));
    step();
    EXPECT_EQ(t("pedal.up"), 1);
    EXPECT_EQ(t("pedal.click"), 0);
    EXPECT_FALSE(pedal->pressed());
}

TEST_F(Events, AHandlerMayLiftThePointerItRunsFor) {
    // Hiding a control from its own press handler can lift a held key's pointer mid-dispatch.
    auto* b = button("Stop", {0, 0});
    // The trigger sits on the same object as the button, so one press has two receivers. The
    // button's handler lifts the pointer before the trigger's turn, and the dispatch must notice
    // that between the two.
    auto* trig = b->gameObject().addComponent<ui::EventTrigger>();
    int triggerDowns = 0, ups = 0;
    trig->pointerDown.addListener([&] { triggerDowns++; });
    b->onPointerUp.addListener([&] { ups++; });
    // The release runs inside the press handler and delivers the up from there, which is why ups
    // is already 1 although no Up phase is sent.
    b->onPointerDown.addListener([&] { system->releasePointer(world, 1, false); });
    pointer(1, Phase::Down, at({0, 0}));
    step();
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(triggerDowns, 0) << "nothing hears a press after its pointer was lifted";
    EXPECT_FALSE(b->pressed());
    EXPECT_FALSE(system->isDown(1));
}

TEST_F(Events, NonInteractableControlsGetNothing) {
    Tally t;
    auto* b = button("Locked", {0, 0});
    t.wire(b, "locked");
    b->interactable = false;
    auto* toggle = rect("Switch", nullptr, {0.5f, 0.5f}, {300, 0}, {100, 100});
    toggle->addComponent<ui::Image>();
    auto* tg = toggle->addComponent<ui::Toggle>();
    tg->interactable = false;
    step();
    tap(at({0, 0}));
    tap(at({300, 0}));
    // An empty map means no down, up or click at all; a stray event would have created a key.
    EXPECT_TRUE(t.n.empty());
    // The toggle starts on and nothing here sets it, so a tap that got through would have turned
    // it off.
    EXPECT_TRUE(tg->isOn());
    EXPECT_EQ(ui::EventSystem::ensure(world).currentSelectedGameObject(), nullptr);
    EXPECT_EQ(b->gameObject().getComponent<ui::Image>()->tint_, b->disabledColor);
}

TEST_F(Events, TheSelectedObjectIsTheLastPressedSelectable) {
    auto* a = button("A", {-200, 0});
    auto* b = button("B", {200, 0});
    eng::GameObject* selectedAtClick = nullptr;
    // Reads the selection during the click, which shows that it is updated before click handlers
    // run and not just by the end of the tap.
    b->onClick.addListener([&] { selectedAtClick = ui::EventSystem::current(world)->currentSelectedGameObject(); });
    tap(at({-200, 0}));
    EXPECT_EQ(ui::EventSystem::current(world)->currentSelectedGameObject(), &a->gameObject());
    tap(at({200, 0}));
    EXPECT_EQ(selectedAtClick, &b->gameObject()) << "a click handler sees its own button selected";
    tap(at({0, 300}));  // empty screen
    EXPECT_EQ(ui::EventSystem::current(world)->currentSelectedGameObject(), nullptr);
}

TEST_F(Events, AHeldButtonShowsThePressedTint) {
    auto* b = button("Brake", {0, 0});
    auto* img = b->gameObject().getComponent<ui::Image>();
    // The drawn colour is the image's own colour multiplied by the tint. With pure red, the
    // pressed result keeps green and blue at 0 and only red follows pressedColor.r.
    img->color = eng::Color(1, 0, 0, 1);
    step();
    EXPECT_EQ(img->drawnColor(), eng::Color(1, 0, 0, 1));
    pointer(1, Phase::Down, at({0, 0}));
    step();
    EXPECT_EQ(img->drawnColor(), eng::Color(b->pressedColor.r, 0, 0, 1));
    pointer(1, Phase::Up, at({0, 0}));
    step();
    EXPECT_EQ(img->drawnColor(), eng::Color(1, 0, 0, 1));
}

TEST_F(Events, ADragDeliversDownMovesAndUpWithPositions) {
    auto* wheel = rect("Wheel", nullptr, {0.5f, 0.5f}, {0, 0}, {260, 260});
    wheel->addComponent<ui::Image>();
    auto* trig = wheel->addComponent<ui::EventTrigger>();
    std::vector<std::string> seen;
    std::vector<vec2> dragAt;
    trig->pointerDown.addListener([&] { seen.push_back("down"); });
    // The listeners take no argument; the event is read from lastEvent, which later events
    // overwrite. The position is therefore copied out during each drag.
    trig->drag.addListener([&] {
        seen.push_back("drag");
        dragAt.push_back(trig->lastEvent.position);
    });
    trig->pointerUp.addListener([&] {
        seen.push_back("up");
        EXPECT_EQ(trig->lastEvent.position, at({60, 30}));
        EXPECT_EQ(trig->lastEvent.pressPosition, at({0, 0}));
    });
    pointer(1, Phase::Down, at({0, 0}));
    step();
    pointer(1, Phase::Move, at({4, 2}));  // inside the drag threshold
    step();
    // Moves to (20, 10), (40, 20) and (60, 30) give exactly three drags. The earlier move to (4,
    // 2) gives none, so five entries are expected in all: one down, three drags and one up.
    for (int i = 1; i <= 3; ++i) {
        pointer(1, Phase::Move, at({20.f * i, 10.f * i}));
        step();
    }
    pointer(1, Phase::Up, at({60, 30}));
    step();
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "drag", "drag", "drag", "up"}));
    ASSERT_EQ(dragAt.size(), 3u);
    EXPECT_EQ(dragAt[2], at({60, 30}));
    EXPECT_EQ(trig->lastEvent.delta, vec2(0)) << "the lift came where the last move ended";
}

TEST_F(Events, DraggingOffAButtonOnADraggablePadReleasesTheButton) {
    auto* pad = rect("Pad", nullptr, {0.5f, 0.5f}, {0, 0}, {600, 300});
    pad->addComponent<ui::Image>();
    int drags = 0;
    // Only the pad listens for drags. The knob is its child and has no drag handler of its own, so
    // a drag that starts on the knob goes to the pad.
    pad->addComponent<ui::EventTrigger>()->drag.addListener([&] { drags++; });
    Tally t;
    t.wire(button("Knob", {0, 0}, {100, 100}, pad), "knob");
    pointer(1, Phase::Down, at({0, 0}));
    step();
    pointer(1, Phase::Move, at({100, 0}));
    step();
    // The finger comes back over the knob before lifting, and still no click follows: the pad's
    // drag took the press away at the move and the knob got its one up then. Without a draggable
    // parent a button stays held when the finger slides off.
    pointer(1, Phase::Up, at({0, 0}));
    step();
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(t("knob.down"), 1);
    EXPECT_EQ(t("knob.up"), 1);
    EXPECT_EQ(t("knob.click"), 0);
}

TEST_F(Events, EnterAndExitFollowThePointer) {
    auto* zone = rect("Zone", nullptr, {0.5f, 0.5f}, {0, 0}, {100, 100});
    zone->addComponent<ui::Image>();
    auto* trig = zone->addComponent<ui::EventTrigger>();
    std::vector<std::string> seen;
    trig->pointerEnter.addListener([&] { seen.push_back("enter"); });
    trig->pointerExit.addListener([&] { seen.push_back("exit"); });
    trig->pointerClick.addListener([&] { seen.push_back("click"); });
    // All four phases are sent before a single step, so each has to be handled in turn and not
    // merged into the last position. The zone reaches 50 either side of the centre: x = 300 is
    // outside and x = 10 is inside again.
    pointer(1, Phase::Down, at({0, 0}));
    pointer(1, Phase::Move, at({300, 0}));
    pointer(1, Phase::Move, at({10, 0}));
    pointer(1, Phase::Up, at({10, 0}));
    step();
    // The click survives the excursion because the lift is over the zone again. The last exit
    // comes from the lift itself, since a lifted finger is no longer over anything.
    EXPECT_EQ(seen, (std::vector<std::string>{"enter", "exit", "enter", "click", "exit"}));
}

TEST_F(Events, AToggleReportsEachChangeOnce) {
    auto* go = rect("Night", nullptr, {0.5f, 0.5f}, {0, 0}, {100, 100});
    go->addComponent<ui::Image>();
    auto* check = rect("Check", go, {0.5f, 0.5f}, {0, 0}, {60, 60})->addComponent<ui::Image>();
    auto* tg = go->addComponent<ui::Toggle>();
    tg->graphic = check;
    std::vector<bool> values;
    // The new value arrives as a variant, and std::get<bool> throws if the toggle passes another
    // type.
    tg->onValueChanged.addListener([&](const eng::OpArg& v) { values.push_back(std::get<bool>(v)); });
    step();
    EXPECT_EQ(check->drawnColor().a, 1);

    struct Step {
        const char* what;
        std::function<void()> act;
        // The whole history up to and including this step, not just what the step adds, because
        // values is not cleared between steps. A silent step repeats the list of the one before.
        std::vector<bool> expected;
        float checkAlpha;
    };
    // The last three steps do not step a frame, so the check mark's alpha has to change within the
    // setter. The silent change to off still hides the mark, and it makes the final setIsOn(true)
    // a real change.
    std::vector<Step> steps = {
        {"click turns it off", [&] { tap(at({0, 0})); }, {false}, 0},
        {"click turns it on", [&] { tap(at({0, 0})); }, {false, true}, 1},
        {"setting the same state is silent", [&] { tg->setIsOn(true); }, {false, true}, 1},
        {"setting without notify is silent", [&] { tg->setIsOnWithoutNotify(false); }, {false, true}, 0},
        {"a real change from code fires", [&] { tg->setIsOn(true); }, {false, true, true}, 1},
    };
    for (auto& s : steps) {
        s.act();
        EXPECT_EQ(values, s.expected) << s.what;
        EXPECT_EQ(check->drawnColor().a, s.checkAlpha) << s.what;
    }
}

TEST_F(Events, AListenerAddedTwiceRunsTwice) {
    auto* b = button("Coins", {0, 0});
    int runs = 0;
    auto add = [&] { runs++; };
    b->onClick.addListener(add);
    b->onClick.addListener(add);
    tap(at({0, 0}));
    // Listeners are not deduplicated: the same callable added twice makes two entries, and one
    // click runs both.
    EXPECT_EQ(runs, 2);
}

TEST_F(Events, SceneBindingsRunBeforeListenersWithTheirArgument) {
    // A designer-wired binding calls a registered operation of its target by name.
    struct Counter : eng::Component {
        std::vector<int> got;
        void add(int v) { got.push_back(v); }
    };
    eng::TypeRegistry& r = eng::TypeRegistry::global();
    // The registry is global and outlives this test, so the type is added only if an earlier run
    // in the same process has not done so.
    if (!r.find("_UiTestCounter")) r.add<Counter>("_UiTestCounter", [](auto& t) { t.op("Add", &Counter::add); });
    auto* holder = world.createObject("Holder");
    auto* counter = holder->addComponent<Counter>();
    auto* b = button("Level3", {0, 0});
    eng::Binding bind;
    bind.target = counter;
    bind.op = r.find("_UiTestCounter")->findOp("Add");
    bind.arg = 3;
    b->onClick.bindings.push_back(bind);
    // The listener writes -1 into the same vector as the binding, so {3, -1} checks the order of
    // the two and that the bound argument 3 arrived.
    b->onClick.addListener([&] { counter->got.push_back(-1); });
    tap(at({0, 0}));
    EXPECT_EQ(counter->got, (std::vector<int>{3, -1}));
}

TEST_F(Events, RealTouchesFromTheInputServiceAreRouted) {
    Tally t;
    auto* throttle = button("Throttle", {400, 0});
    auto* brake = button("Brake", {-400, 0});
    t.wire(throttle, "throttle");
    t.wire(brake, "brake");
    input->fingerDown(7, at({400, 0}));
    step();
    // This id is 15 below the largest 32-bit signed value, so it cannot serve as an index into a
    // small table of fingers. It is pressed while finger 7 is held, so both must be tracked
    // together.
    const int bigId = 0x7ffffff0;  // platforms hand out ids of any size
    input->fingerDown(bigId, at({-400, 0}));
    step();
    EXPECT_TRUE(throttle->pressed());
    EXPECT_TRUE(brake->pressed());
    input->fingerUp(7, at({400, 0}));
    step();
    EXPECT_FALSE(throttle->pressed());
    EXPECT_TRUE(brake->pressed());
    input->fingerUp(bigId, at({-400, 0}));
    step(2);
    EXPECT_EQ(t("throttle.click"), 1);
    EXPECT_EQ(t("brake.click"), 1);
}

TEST_F(Events, AFingerThatVanishesLiftsWithoutAClick) {
    Tally t;
    auto* b = button("Throttle", {0, 0});
    t.wire(b, "b");
    eng::Touch touch;
    touch.fingerId = 5;
    touch.position = at({0, 0});
    touch.phase = eng::TouchPhase::Began;
    input->setTouches({touch});
    step();
    // A touch is Began for one frame only. The following frame reports the same finger as resting,
    // which must keep the button held without a second down.
    touch.phase = eng::TouchPhase::Stationary;
    input->setTouches({touch});
    step();
    EXPECT_TRUE(b->pressed());
    // The finger disappears from the list without an ended phase. The button must still be let go,
    // so it hears an up, but a lift that was not reported does not count as a click.
    input->setTouches({});
    step();
    EXPECT_FALSE(b->pressed());
    EXPECT_EQ(t.n, (std::map<std::string, int>{{"b.down", 1}, {"b.up", 1}}));
}

TEST_F(Events, ASceneWithoutAnEventSystemGetsOne) {
    world.addScene({"Menu", [](eng::World& w) {
                        w.createObject("Canvas")->addComponent<ui::Canvas>();
                        return true;
                    }});
    world.addScene({"Own", [](eng::World& w) {
                        w.createObject("Events")->addComponent<ui::EventSystem>()->pixelDragThreshold = 4;
                        return true;
                    }});
    ASSERT_TRUE(world.loadSceneNow("Menu"));
    ASSERT_NE(ui::EventSystem::current(world), nullptr);
    EXPECT_EQ(world.findAll<ui::EventSystem>().size(), 1u);
    ASSERT_TRUE(world.loadSceneNow("Own"));
    EXPECT_EQ(world.findAll<ui::EventSystem>().size(), 1u) << "a scene with its own keeps just that one";
    // The value 4 is set by the scene's own builder, so it identifies that system as the current
    // one.
    EXPECT_EQ(ui::EventSystem::current(world)->pixelDragThreshold, 4);
}

// ---- keyboard stand-ins --------------------------------------------------------------------

TEST_F(Events, KeysWorkControlsLikeFingers) {
    Tally t;
    auto* throttle = button("Throttle", {400, 0});
    auto* view = button("View", {0, 300});
    // Hidden is inactive and Belt has its image disabled. Both are bound to click, yet the H and B
    // rows expect unchanged counts: a key cannot work a control that is not shown.
    auto* hidden = button("Hidden", {-400, 0});
    hidden->gameObject().setActive(false);
    auto* belt = button("Belt", {0, -300});
    belt->gameObject().getComponent<ui::Image>()->setEnabled(false);  // not drawn yet
    t.wire(belt, "belt");
    t.wire(throttle, "throttle");
    t.wire(view, "view");
    t.wire(hidden, "hidden");
    auto* keys = world.createObject("Keys")->addComponent<ui::KeyBinding>();
    // W and Up both hold the throttle, each with its own press: two downs are counted, and the
    // throttle stays held until the second key is up. A hold gives down and up without a click,
    // while a click entry gives all three on the key's press. Submit with a null target works the
    // current selection.
    keys->entries = {{"W", &throttle->gameObject(), "hold"},
                     {"Up", &throttle->gameObject(), "hold"},
                     {"C", &view->gameObject(), "click"},
                     {"H", &hidden->gameObject(), "click"},
                     {"B", &belt->gameObject(), "click"},
                     {"Return", nullptr, "submit"}};
    keys->awake();  // entries set after creation, as a scene load would have set them before

    struct Case {
        const char* key;
        bool down;
        bool throttleHeld;
        // Totals since the start of the test, as the tally is not cleared. The Return row raises
        // view's counts from 1 to 2 because the C key's click left View selected.
        std::map<std::string, int> counts;
    };
    std::vector<Case> cases = {
        {"W", true, true, {{"throttle.down", 1}}},
        {"Up", true, true, {{"throttle.down", 2}}},
        {"W", false, true, {{"throttle.down", 2}, {"throttle.up", 1}}},
        {"Up", false, false, {{"throttle.down", 2}, {"throttle.up", 2}}},
        {"C", true, false, {{"throttle.down", 2}, {"throttle.up", 2}, {"view.down", 1}, {"view.up", 1}, {"view.click", 1}}},
        {"C", false, false, {{"throttle.down", 2}, {"throttle.up", 2}, {"view.down", 1}, {"view.up", 1}, {"view.click", 1}}},
        {"H", true, false, {{"throttle.down", 2}, {"throttle.up", 2}, {"view.down", 1}, {"view.up", 1}, {"view.click", 1}}},
        {"B", true, false, {{"throttle.down", 2}, {"throttle.up", 2}, {"view.down", 1}, {"view.up", 1}, {"view.click", 1}}},
        {"Return", true, false,
         {{"throttle.down", 2}, {"throttle.up", 2}, {"view.down", 2}, {"view.up", 2}, {"view.click", 2}}},
    };
    for (auto& c : cases) {
        input->setKey(c.key, c.down);
        step();
        EXPECT_EQ(throttle->pressed(), c.throttleHeld) << c.key << (c.down ? " down" : " up");
        EXPECT_EQ(t.n, c.counts) << c.key << (c.down ? " down" : " up");
    }
}

TEST_F(Events, AKeyHeldWhenItsBindingGoesAwayLiftsItsControl) {
    auto* brake = button("Brake", {0, 0});
    auto* keysObject = world.createObject("Keys");
    auto* keys = keysObject->addComponent<ui::KeyBinding>();
    keys->entries = {{"S", &brake->gameObject(), "hold"}};
    keys->awake();
    input->setKey("S", true);
    step();
    EXPECT_TRUE(brake->pressed());
    keysObject->setActive(false);
    // No step lies between hiding the keys object and this check, so the held control has to be
    // lifted as part of the deactivation.
    EXPECT_FALSE(brake->pressed());
}

TEST_F(Events, AKeyBindingWithAnUnknownActionSaysSo) {
    auto* keys = world.createObject("Keys")->addComponent<ui::KeyBinding>();
    keys->entries = {{"Q", nullptr, "tap"}};
    keys->awake();
    EXPECT_TRUE(eng::Log::get().contains("unknown action \"tap\""));
    input->setKey("Q", true);
    step();  // and nothing else happens
}

TEST_F(Events, TheClickMaskRefusesClearPixelsAndTakesOpaqueOnes) {
    // A 4 x 4 picture, opaque but for its top-left texel (rows stored top first).
    auto tex = std::make_unique<eng::Texture>();
    tex->width = tex->height = 4;
    tex->rgba.assign(4 * 4 * 4, 255);
    // Each texel takes four bytes with alpha last, so index 3 is the alpha of the first texel, the
    // top-left one.
    tex->rgba[3] = 0;
    auto* b = button("Round", {0, 0}, {100, 100});
    auto* img = b->gameObject().getComponent<ui::Image>();
    img->texture = tex.get();
    Tally t;
    t.wire(b, "b");

    struct Case {
        const char* what;
        float threshold, cornerRadius;
        vec2 point;  // from the button's centre
        int clicks;
    };
    // On a 100 x 100 button each texel covers 25 units, so (-45, 45) falls in the clear corner.
    // With a corner radius of 50 the shape is a circle: (45, -45) is about 63.6 from the centre
    // and outside it, (30, -30) about 42.4 and inside. A threshold of 0 leaves the mask off.
    const Case cases[] = {
        {"no mask: the clear texel takes the click", 0, 0, {-45, 45}, 1},
        {"masked: the clear texel refuses it", 0.5f, 0, {-45, 45}, 0},
        {"masked: an opaque texel takes it", 0.5f, 0, {45, -45}, 1},
        {"masked: the middle takes it", 0.5f, 0, {0, 0}, 1},
        {"masked round: outside the rounding refuses it", 0.5f, 50, {45, -45}, 0},
        {"masked round: inside the rounding takes it", 0.5f, 50, {30, -30}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        img->alphaHitThreshold = c.threshold;
        img->cornerRadius = c.cornerRadius;
        int before = t("b.click");
        tap(at(c.point));
        EXPECT_EQ(t("b.click") - before, c.clicks);
    }
}

TEST_F(Events, AnOpenDialogTakesTheKeysAndArrowsWalkItsControls) {
    Tally t;
    // Behind: Return plays. The dialog: a 2 x 2 grid of controls, Escape closes it, Return
    // presses the selection (its default is Close).
    auto* play = button("Play", {0, -300});
    t.wire(play, "play");
    auto* menuKeys = canvasObject->addComponent<ui::KeyBinding>();
    // Both keys are also bound in the dialog. Any reaction from this binding while the dialog is
    // open would show up as a play click.
    menuKeys->entries = {{"Return", &play->gameObject(), "click"}, {"Escape", &play->gameObject(), "click"}};
    menuKeys->awake();
    eng::GameObject* dialog = world.createObject("Dialog", canvasObject);
    dialog->addComponent<ui::RectTransform>();
    ui::Button* grid[4];
    const char* names[4] = {"TopLeft", "TopRight", "BottomLeft", "BottomRight"};
    for (int i = 0; i < 4; ++i) {
        // Column i % 2 and row i / 2 place the controls at (-100, 100), (100, 100), (-100, -100)
        // and (100, -100), matching the order of names. Close lies below them at (0, -200).
        grid[i] = button(names[i], {(i % 2) * 200.f - 100.f, 100.f - (i / 2) * 200.f}, {100, 100}, dialog);
        t.wire(grid[i], names[i]);
    }
    auto* close = button("Close", {0, -200}, {100, 60}, dialog);
    close->onClick.addListener([dialog] { dialog->setActive(false); });
    auto* keys = dialog->addComponent<ui::KeyBinding>();
    keys->modal = true;
    keys->entries = {{"Escape", &close->gameObject(), "click"}, {"Return", &close->gameObject(), "submit"}};
    keys->awake();
    dialog->addComponent<ui::KeyNavigation>()->awake();
    // The release gets its own frame so that pressing the same key again, as the walk does with
    // Down, counts as a new press.
    auto press = [&](const char* key) {
        input->setKey(key, true);
        step();
        input->setKey(key, false);
        step();
    };
    auto* es = &ui::EventSystem::ensure(world);
    struct Case {
        const char* key;
        const char* selected;  // after the key
    };
    // With nothing selected, the first arrow only picks TopLeft. After that each arrow moves to a
    // control in its direction, and Right from BottomRight stays put because nothing lies further
    // right.
    const Case walk[] = {{"Down", "TopLeft"}, {"Right", "TopRight"}, {"Down", "BottomRight"}, {"Right", "BottomRight"},
                         {"Left", "BottomLeft"}, {"Up", "TopLeft"}, {"Down", "BottomLeft"}, {"Down", "Close"}};
    for (const Case& c : walk) {
        press(c.key);
        // Stops the test here if nothing is selected, since the next line dereferences the
        // selection.
        ASSERT_NE(es->currentSelectedGameObject(), nullptr) << c.key;
        EXPECT_EQ(es->currentSelectedGameObject()->name(), c.selected) << c.key;
    }
    EXPECT_TRUE(es->showSelection);
    // From Close both bottom controls are equally far, 100 across and 100 up. The expected choice
    // is BottomLeft, which Return then clicks instead of its default, Close.
    press("Up");
    press("Return");
    EXPECT_EQ(t("BottomLeft.click"), 1) << "Return presses the selection";
    EXPECT_EQ(t("play.click"), 0) << "nothing behind the open dialog reacts";
    press("Escape");
    EXPECT_FALSE(dialog->activeSelf());
    EXPECT_EQ(t("play.click"), 0) << "the key that closed the dialog does not also work what was behind it";
    press("Return");
    EXPECT_EQ(t("play.click"), 1) << "with the dialog closed the keys reach the menu again";
}

TEST_F(Events, OneKeyPressWorksOneEntry) {
    // One key on two buttons of which one is shown at a time (start and stop the engine): each
    // press works only the first that takes it, so it does not undo itself in the same frame.
    auto* start = button("Start", {0, 0});
    auto* stop = button("Stop", {0, 0});
    stop->gameObject().setActive(false);
    int starts = 0, stops = 0;
    start->onClick.addListener([&] { ++starts; start->gameObject().setActive(false); stop->gameObject().setActive(true); });
    stop->onClick.addListener([&] { ++stops; stop->gameObject().setActive(false); start->gameObject().setActive(true); });
    auto* keys = world.createObject("Keys")->addComponent<ui::KeyBinding>();
    // Stop comes first on purpose. On the second press its handler shows Start, whose entry is
    // next in the list; if the search went on, Start would fire in the same frame and undo the
    // stop.
    keys->entries = {{"Pad A", &stop->gameObject(), "click"}, {"Pad A", &start->gameObject(), "click"}};
    keys->awake();
    // The second round is needed to catch such an undo: starts is not checked right after the
    // stopping press, so an extra start would first show in the next round's count.
    for (int round = 1; round <= 2; ++round) {
        input->setPadButton("A", true);
        step();
        input->setPadButton("A", false);
        step();
        EXPECT_EQ(starts, round);
        EXPECT_EQ(stops, round - 1);
        input->setPadButton("A", true);
        step();
        input->setPadButton("A", false);
        step();
        EXPECT_EQ(stops, round);
    }
}

}  // namespace
}  // namespace uitest
