/*
 * Steps small worlds frame by frame and checks which component callbacks arrive, in what order,
 * and when destroyed objects really go. Most tests share one pattern: probe components append
 * their calls to a global event list, the test clears it, changes the world or steps it, and
 * compares the list with the expected sequence. Other tests ask the world's look-ups the same
 * question after each change, to catch remembered answers that went stale. The last ones cover the
 * clocks, fixed steps and system hooks. Activation takes effect at once, while destruction waits
 * for a step.
 */
#include "engine/core/log.h"
#include "engine/core/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Shared by all probes in creation order of their calls. It outlives each test, so SetUp empties
// it, and tests clear it again to look at one frame alone.
std::vector<std::string> g_events;

// Records every callback as "id.callback", so one list shows the order both within a component and
// between components.
struct Probe : eng::Component {
    std::string id;
    explicit Probe(std::string i = "") : id(std::move(i)) {}
    void awake() override { g_events.push_back(id + ".awake"); }
    void onEnable() override { g_events.push_back(id + ".enable"); }
    void start() override { g_events.push_back(id + ".start"); }
    void update() override { g_events.push_back(id + ".update"); }
    void lateUpdate() override { g_events.push_back(id + ".late"); }
    void onDisable() override { g_events.push_back(id + ".disable"); }
    void onDestroy() override { g_events.push_back(id + ".destroy"); }
};

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        // The log is one instance for the whole process, so lines from an earlier test are dropped
        // here too.
        eng::Log::get().setEcho(false);
        eng::Log::get().clear();
    }
    eng::World world;
};

TEST_F(Lifecycle, BuiltTogetherEveryAwakeComesBeforeAnyStartAndLateAfterAllUpdates) {
    {
        // Holds back the callbacks of everything built inside until the scope closes. Without it
        // each addComponent on an active object would wake its component at once.
        eng::World::BuildScope scope(world);
        world.createObject("a")->addComponent<Probe>("a");
        world.createObject("b")->addComponent<Probe>("b");
        EXPECT_TRUE(g_events.empty()) << "nothing wakes before the scope ends";
    }
    world.step(1 / 60.f);
    // Awake and enable come as a pair per component, but start, update and late update each finish
    // for all components before the next phase begins.
    std::vector<std::string> expected{"a.awake", "a.enable", "b.awake", "b.enable", "a.start", "b.start",
                                      "a.update", "b.update", "a.late", "b.late"};
    EXPECT_EQ(g_events, expected);
}

TEST_F(Lifecycle, InactiveChildWakesWhenFirstActivated) {
    auto* parent = world.createObject("p");
    auto* child = world.createObject("c", parent);
    // Deactivated before the probe is added, because adding it to an active object would wake it
    // straight away.
    child->setActive(false);
    child->addComponent<Probe>("c");
    world.step(1 / 60.f);
    EXPECT_TRUE(g_events.empty());

    // The order matters: with the parent hidden first, activating the child changes only its own
    // flag and must not wake it.
    parent->setActive(false);
    child->setActive(true);  // still under an inactive parent
    EXPECT_TRUE(g_events.empty());
    EXPECT_FALSE(child->activeInHierarchy());

    parent->setActive(true);
    // Both calls arrive inside setActive, without a step. The start waits for the next frame,
    // which makes it the third event.
    EXPECT_EQ(g_events, (std::vector<std::string>{"c.awake", "c.enable"}));
    world.step(1 / 60.f);
    EXPECT_EQ(g_events.back(), "c.late");
    EXPECT_EQ(g_events[2], "c.start");
}

TEST_F(Lifecycle, DeactivatingSendsDisableAndStopsUpdates) {
    auto* go = world.createObject("a");
    go->addComponent<Probe>("a");
    world.step(1 / 60.f);
    g_events.clear();
    go->setActive(false);
    world.step(1 / 60.f);
    // The disable comes from setActive itself, and the step after it adds nothing.
    EXPECT_EQ(g_events, (std::vector<std::string>{"a.disable"}));
}

TEST_F(Lifecycle, DisabledComponentStartsOnlyOnceEnabled) {
    auto* p = world.createObject("a")->addComponent<Probe>("a");
    // Awake and enable were already sent by addComponent, so this adds only a disable. The start
    // is still owed and must not come while the component is disabled.
    p->setEnabled(false);
    world.step(1 / 60.f);
    EXPECT_EQ(g_events, (std::vector<std::string>{"a.awake", "a.enable", "a.disable"}));
    g_events.clear();
    p->setEnabled(true);
    world.step(1 / 60.f);
    // No second awake: that happens once, while enable repeats. The owed start comes before the
    // first update.
    EXPECT_EQ(g_events, (std::vector<std::string>{"a.enable", "a.start", "a.update", "a.late"}));
}

// Destroys its victim from inside an update, then forgets the pointer so that later frames do not
// touch a freed object.
struct Destroyer : eng::Component {
    eng::GameObject* victim = nullptr;
    void update() override {
        if (victim) world().destroy(victim);
        victim = nullptr;
    }
};

TEST_F(Lifecycle, DestroyDuringIterationIsDeferredToTheEndOfTheFrame) {
    // Created before the victim so that its update runs first. Only then does the victim's own
    // update in that frame prove that the destruction was deferred.
    auto* killer = world.createObject("killer")->addComponent<Destroyer>();
    auto* victim = world.createObject("victim");
    victim->addComponent<Probe>("v");
    auto* child = world.createObject("child", victim);
    // A Ref turns false once its object is gone, so it can be asked after the memory has been
    // freed, where a plain pointer could not.
    eng::Ref<eng::GameObject> childRef(child);
    world.step(1 / 60.f);
    g_events.clear();

    killer->victim = victim;
    world.step(1 / 60.f);
    // The victim still updated in the frame that destroyed it; it is gone after.
    EXPECT_EQ(g_events, (std::vector<std::string>{"v.update", "v.late", "v.disable", "v.destroy"}));
    EXPECT_EQ(world.find("victim"), nullptr);
    EXPECT_FALSE(childRef) << "children go with their parent";
    g_events.clear();
    world.step(1 / 60.f);
    EXPECT_TRUE(g_events.empty());
}

// Destroys another component from its own onDestroy: the queued one may sit on an object that
// goes in the same pass, and must be dealt with before that object's memory is freed.
struct ChainDestroyer : eng::Component {
    eng::Component* next = nullptr;
    void onDestroy() override {
        g_events.push_back("chain.destroy");
        if (next) world().destroy(next);
    }
};

// The probe is queued while the destruction pass is already running. It must go in that same pass
// and get its onDestroy exactly once, even when its object is being destroyed as well and it could
// be reached by both ways.
TEST_F(Lifecycle, ComponentDestroyedFromOnDestroyIsHandledInTheSamePass) {
    struct Case {
        const char* name;
        bool sameObject;  // the queued component dies with the same object, or lives on another
    };
    for (Case c : {Case{"same object", true}, Case{"other object", false}}) {
        SCOPED_TRACE(c.name);
        g_events.clear();
        auto* dying = world.createObject("dying");
        auto* chain = dying->addComponent<ChainDestroyer>();
        // With sameObject the probe dies along with the chain; otherwise its holder survives and
        // only the component goes.
        auto* holder = c.sameObject ? dying : world.createObject("holder");
        auto* probe = holder->addComponent<Probe>("p");
        eng::Ref<Probe> probeRef(probe);
        chain->next = probe;
        world.step(1 / 60.f);
        g_events.clear();

        world.destroy(dying);
        world.step(1 / 60.f);
        EXPECT_FALSE(probeRef) << "gone in the frame its destroyer went";
        EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "p.destroy"), 1);
        // Later frames and allocations must not meet the freed component again.
        for (int i = 0; i < 3; ++i) world.createObject("filler")->addComponent<Probe>("f");
        world.step(1 / 60.f);
        EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "p.destroy"), 1);
        // Empties the world for the next case. Destroying only queues the objects, so the list of
        // roots can be walked meanwhile.
        for (auto* r : world.roots()) world.destroy(r);
        world.step(1 / 60.f);
    }
}

// Hangs a new child under its own dying object from onDestroy (a last effect, say).
struct LateChild : eng::Component {
    // Points at the test's own Ref, which outlives this component and can tell afterwards whether
    // the child is gone.
    eng::Ref<eng::GameObject>* made = nullptr;
    void onDestroy() override {
        eng::GameObject* child = world().createObject("late", &gameObject());
        child->addComponent<Probe>("late");
        *made = child;
    }
};

// The child is made after its parent's destruction has begun, so it was not among the children
// when destroy was called. It must still go in the same step, or it would keep a pointer to a
// freed parent.
TEST_F(Lifecycle, AChildHungUnderADyingObjectGoesWithIt) {
    eng::Ref<eng::GameObject> made;
    auto* dying = world.createObject("dying");
    dying->addComponent<LateChild>()->made = &made;
    world.step(1 / 60.f);
    world.destroy(dying);
    world.step(1 / 60.f);
    EXPECT_FALSE(made);
    EXPECT_EQ(world.objectCount(), 0u);
    world.step(1 / 60.f);  // nothing left that points at the freed parent
}

// A copy built from an update that fails half way (a bad template) is dropped; objects destroyed
// earlier in that frame still work until the frame's end, and every other component updates once.
struct FailedBuilder : eng::Component {
    eng::GameObject* victim = nullptr;
    // Runs once per victim. The destroy comes before the scope opens, so abandoning the build has
    // to drop "half" without undoing or hastening the queued destruction.
    void update() override {
        if (!victim) return;
        world().destroy(victim);
        victim = nullptr;
        eng::World::BuildScope scope(world());
        world().createObject("half")->addComponent<Probe>("half");
        // Marks the build as failed, so closing the scope discards the new objects instead of
        // waking them.
        scope.abandon();
    }
};

// The victim and "after" are created behind the builder, so both still have their updates to come
// when the build fails.
TEST_F(Lifecycle, AbandonedBuildInsideAFrameKeepsTheFrameGoing) {
    auto* builder = world.createObject("builder")->addComponent<FailedBuilder>();
    auto* victim = world.createObject("victim");
    victim->addComponent<Probe>("v");
    world.createObject("after")->addComponent<Probe>("b");
    world.step(1 / 60.f);
    g_events.clear();

    builder->victim = victim;
    world.step(1 / 60.f);
    // No event of "half" appears, as its probe never woke. The victim gets its update and late
    // update and goes only at the end.
    EXPECT_EQ(g_events, (std::vector<std::string>{"v.update", "b.update", "v.late", "b.late", "v.disable",
                                                  "v.destroy"}));
    EXPECT_EQ(world.findAny("half"), nullptr);
    EXPECT_EQ(world.findAny("victim"), nullptr);
    // The builder and "after" remain.
    EXPECT_EQ(world.objectCount(), 2u);
}

// A component can be destroyed without its object. Outside a frame the destruction is queued too:
// both Refs hold until the next step.
TEST_F(Lifecycle, DestroyingOneComponentKeepsTheObject) {
    auto* go = world.createObject("a");
    auto* p = go->addComponent<Probe>("a");
    eng::Ref<Probe> ref(p);
    world.step(1 / 60.f);
    auto* other = world.createObject("b");
    world.destroy(p);
    world.destroy(other);
    EXPECT_TRUE(ref);
    // Taking a first Ref to an object already queued must work, and that Ref must still turn false
    // when the object goes.
    eng::Ref<eng::GameObject> late(other);  // its first reference, taken on its way out
    EXPECT_TRUE(late);
    world.step(1 / 60.f);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(late);
    EXPECT_EQ(go->getComponent<Probe>(), nullptr);
    EXPECT_EQ(world.find("a"), go);
}

TEST_F(Lifecycle, LookupsByTagAndPathSeeOnlyActiveObjects) {
    auto* canvas = world.createObject("Canvas");
    auto* drive = world.createObject("Drive", canvas);
    auto* belt = world.createObject("SeatBelt", drive);
    belt->setTag("Belt");
    EXPECT_EQ(world.find("Canvas/Drive/SeatBelt"), belt);
    EXPECT_EQ(world.findWithTag("Belt"), belt);
    // Hides the belt through its parent. find and findWithTag then miss it, while findAny and
    // findChild ignore activity and still reach it.
    drive->setActive(false);
    EXPECT_EQ(world.find("Canvas/Drive/SeatBelt"), nullptr);
    EXPECT_EQ(world.findWithTag("Belt"), nullptr);
    EXPECT_EQ(world.findAny("Canvas/Drive/SeatBelt"), belt);
    EXPECT_EQ(canvas->findChild("Drive/SeatBelt"), belt);
}

// Paths from a root: the roots are remembered between look-ups, so every change of which
// objects are roots must show, in creation order.
TEST_F(Lifecycle, PathLookupsFollowTheRootsAsTheyChange) {
    auto* canvas = world.createObject("Canvas");
    auto* belt = world.createObject("SeatBelt", world.createObject("Drive", canvas));
    EXPECT_EQ(world.findAny("Canvas/Drive/SeatBelt"), belt);
    auto* later = world.createObject("Canvas");  // a second root of that name comes after
    // This Drive has no SeatBelt. While both roots are called Canvas, the path must lead to the
    // belt under the first one.
    world.createObject("Drive", later);
    EXPECT_EQ(world.findAny("Canvas/Drive/SeatBelt"), belt);
    EXPECT_EQ(world.findAny("/Canvas"), canvas);
    // Now the old canvas hangs under the newer one, so the belt's path gains a level and "/Canvas"
    // means the newer root.
    canvas->setParent(later);  // no longer a root
    EXPECT_EQ(world.findAny("/Canvas"), later);
    EXPECT_EQ(world.findAny("Canvas/Canvas/Drive/SeatBelt"), belt);
    canvas->setParent(nullptr);  // a root again, first in creation order
    EXPECT_EQ(world.findAny("/Canvas"), canvas);
    world.destroy(canvas);
    world.step(1 / 60.f);
    // The remaining Canvas/Drive has no belt, so an answer here would come from a stale list of
    // roots.
    EXPECT_EQ(world.findAny("Canvas/Drive/SeatBelt"), nullptr);
    EXPECT_EQ(world.findAny("/Canvas"), later);
    auto* fresh = world.createObject("Fresh");
    EXPECT_EQ(world.find("/Fresh"), fresh);
}

// The tag lookup remembers its answers; every change that can alter one must be seen.
TEST_F(Lifecycle, TagLookupFollowsEveryChangeOfTheObjects) {
    eng::GameObject* first = world.createObject("first");
    eng::GameObject* second = world.createObject("second");
    eng::GameObject* holder = world.createObject("holder");
    // Filled in by a case below. The table refers to this variable instead of copying it, since it
    // is still null when the table is built.
    eng::GameObject* third = nullptr;
    eng::GameObject* none = nullptr;
    first->setTag("Player");
    second->setTag("Player");
    struct Case {
        const char* change;
        std::function<void()> apply;
        // A reference to the pointer, read only after apply has run. That is also why the expected
        // null needs a variable of its own, none.
        eng::GameObject* const& expected;
    };
    const std::vector<Case> cases{
        {"the first in order wins", [] {}, first},
        {"deactivated", [&] { first->setActive(false); }, second},
        {"activated again", [&] { first->setActive(true); }, first},
        {"retagged", [&] { first->setTag("Untagged"); }, second},
        {"moved under an inactive parent", [&] { holder->setActive(false); second->setParent(holder); }, none},
        {"created with the tag", [&] { third = world.createObject("third"); third->setTag("Player"); }, third},
        {"its parent activated", [&] { holder->setActive(true); }, second},
        {"destroyed", [&] { world.destroy(second); world.step(1 / 60.f); }, third},
    };
    // The cases build on each other. For instance, second is hidden under holder when third is
    // created, so third wins; once holder is active again, second wins by its earlier creation.
    // Asking twice tests both the fresh and the remembered answer.
    for (const Case& c : cases) {
        c.apply();
        EXPECT_EQ(world.findWithTag("Player"), c.expected) << c.change;
        EXPECT_EQ(world.findWithTag("Player"), c.expected) << c.change << ", asked again";
    }
}

// Only classes that define a per-frame callback are called for it; leaving one empty must not
// cost a class the others, nor a component its callbacks once disabled and enabled again.
TEST_F(Lifecycle, EachPerFrameCallbackReachesTheClassesThatDefineIt) {
    struct OnlyUpdate : eng::Component {
        void update() override { g_events.push_back("update"); }
    };
    struct OnlyLate : eng::Component {
        void lateUpdate() override { g_events.push_back("late"); }
    };
    struct OnlyFixed : eng::Component {
        void fixedUpdate() override { g_events.push_back("fixed"); }
    };
    auto* go = world.createObject("o");
    auto* u = go->addComponent<OnlyUpdate>();
    go->addComponent<OnlyLate>();
    go->addComponent<OnlyFixed>();
    // Equal to the frame time, so each frame holds exactly one fixed step.
    world.time().fixedDeltaTime = 1 / 60.f;
    const std::vector<std::string> frame{"fixed", "update", "late"};
    for (int i = 0; i < 3; ++i) {
        g_events.clear();
        world.step(1 / 60.f);
        EXPECT_EQ(g_events, frame) << "frame " << i;
    }
    u->setEnabled(false);
    g_events.clear();
    world.step(1 / 60.f);
    EXPECT_EQ(g_events, (std::vector<std::string>{"fixed", "late"}));
    u->setEnabled(true);
    // A second component of the same class, added while the first is enabled again: both must
    // update in the next frame.
    go->addComponent<OnlyUpdate>();
    g_events.clear();
    world.step(1 / 60.f);
    EXPECT_EQ(g_events, (std::vector<std::string>{"fixed", "update", "update", "late"}));
}

// A component joins the per-frame lists only when it starts, yet at its place in creation order.
TEST_F(Lifecycle, ALateStarterTakesItsTurnInCreationOrder) {
    auto* first = world.createObject("first");
    first->setActive(false);
    first->addComponent<Probe>("a");
    world.createObject("second")->addComponent<Probe>("b");
    auto* third = world.createObject("third");
    auto* c = third->addComponent<Probe>("c");
    c->setEnabled(false);
    // Steps one frame and returns just its updates and late updates, leaving out the awake, enable
    // and start of components that join in that frame.
    auto updates = [&] {
        g_events.clear();
        world.step(1 / 60.f);
        std::string s;
        for (auto& e : g_events)
            if (e.find(".update") != std::string::npos || e.find(".late") != std::string::npos) s += e + " ";
        return s;
    };
    EXPECT_EQ(updates(), "b.update b.late ");
    first->setActive(true);
    c->setEnabled(true);
    // The first object's probe starts last but was created before b, so it runs ahead of it in
    // both phases.
    EXPECT_EQ(updates(), "a.update b.update c.update a.late b.late c.late ");
    first->setActive(false);
    EXPECT_EQ(updates(), "b.update c.update b.late c.late ");
}

// The version tells whether the set of components may have changed. Moving, stepping or
// deactivating objects must leave it alone.
TEST_F(Lifecycle, ComponentsVersionMovesWhenComponentsComeOrGo) {
    auto* go = world.createObject("go");
    struct Case {
        const char* change;
        std::function<void()> apply;
        bool moves;
    };
    // Set by the first case and destroyed by the third, so the cases must run in order.
    eng::Component* added = nullptr;
    const std::vector<Case> cases{
        {"a component added", [&] { added = go->addComponent<Probe>("p"); }, true},
        {"moved, stepped, deactivated", [&] { go->transform().setPosition({1, 2, 3}); world.step(1 / 60.f); go->setActive(false); }, false},
        {"a component destroyed", [&] { world.destroy(added); world.step(1 / 60.f); }, true},
        {"another added", [&] { go->addComponent<Probe>("q"); }, true},
        {"its object destroyed", [&] { world.destroy(go); world.step(1 / 60.f); }, true},
    };
    for (const Case& c : cases) {
        // Only a difference is checked, not by how much the number moves.
        std::uint64_t before = world.componentsVersion();
        c.apply();
        EXPECT_EQ(world.componentsVersion() != before, c.moves) << c.change;
    }
}

// findAll remembers its answer per type; every change of the components must show in the next one.
struct ProbeChild : Probe {
    using Probe::Probe;
};

TEST_F(Lifecycle, TypedLookupsFollowEveryChangeOfTheComponents) {
    auto* a = world.createObject("a");
    auto* b = world.createObject("b");
    Probe* pa = a->addComponent<Probe>("pa");
    // The argument true includes components on inactive objects, and joining the ids makes both
    // membership and order comparable.
    auto ids = [&] {
        std::string s;
        for (Probe* p : world.findAll<Probe>(true)) s += (s.empty() ? "" : " ") + p->id;
        return s;
    };
    struct Case {
        const char* change;
        std::function<void()> apply;
        const char* all;     // every Probe, inactive ones too, in creation order
        const char* active;  // the first on an active object
    };
    const std::vector<Case> cases{
        {"one", [] {}, "pa", "pa"},
        {"a subclass added", [&] { b->addComponent<ProbeChild>("pb"); }, "pa pb", "pa"},
        {"its object deactivated", [&] { a->setActive(false); }, "pa pb", "pb"},
        {"destroyed, not yet collected", [&] { world.destroy(pa); }, "pa pb", "pb"},
        {"collected", [&] { world.step(1 / 60.f); }, "pb", "pb"},
        {"reactivated, another added", [&] { a->setActive(true); a->addComponent<Probe>("pc"); }, "pb pc", "pb"},
        {"an object destroyed from a frame", [&] { world.destroy(b); world.step(1 / 60.f); }, "pc", "pc"},
    };
    // Every case starts from the state the last one left. A destroyed probe stays in findAll until
    // a step collects it, and "pc" comes after "pb" although its object a is older, because the
    // order is that of the components.
    for (const Case& c : cases) {
        c.apply();
        EXPECT_EQ(ids(), c.all) << c.change;
        Probe* first = world.findFirst<Probe>();
        // An empty id would stand for no probe found.
        EXPECT_EQ(first ? first->id : "", c.active) << c.change;
    }
    EXPECT_EQ(world.findAll<ProbeChild>().size(), 0u) << "the subclass went with its object";
}

struct Counter : eng::Component {
    int fixed = 0;
    void fixedUpdate() override { ++fixed; }
};

TEST_F(Lifecycle, FixedStepsFollowScaledTime) {
    auto* c = world.createObject("a")->addComponent<Counter>();
    for (int i = 0; i < 60; ++i) world.step(1 / 60.f);
    // 60 frames of 1/60 s make 1 s, and 1 / 0.02 = 50 steps.
    EXPECT_EQ(c->fixed, 50);  // one second of 0.02 s steps
    // A scale of zero stops fixed steps and game time, while unscaled time runs on for another
    // second to reach 2.
    world.time().timeScale = 0;
    for (int i = 0; i < 60; ++i) world.step(1 / 60.f);
    EXPECT_EQ(c->fixed, 50);
    EXPECT_NEAR(world.time().time, 1.f, 1e-4);
    EXPECT_NEAR(world.time().unscaledTime, 2.f, 1e-4);
}

// Settings that would ask for endless or meaningless fixed steps must neither hang the frame nor
// spoil the clock. The scale is capped at 100: 1/60 s becomes about 1.667 s, which holds 83 whole
// steps of 0.02 s.
TEST_F(Lifecycle, WildTimeSettingsStillEndTheFrame) {
    struct Case {
        const char* name;
        float timeScale, fixedDeltaTime;
        int fixedSteps;  // in one 1/60 s frame
    } cases[] = {
        {"infinite scale stops", std::numeric_limits<float>::infinity(), 0.02f, 0},
        {"NaN scale stops", std::nanf(""), 0.02f, 0},
        {"huge scale held to 100", 1e30f, 0.02f, 83},
        {"tiny fixed step: none", 1, 1e-30f, 0},
        {"NaN fixed step: none", 1, std::nanf(""), 0},
    };
    for (const Case& c : cases) {
        // A world per case, so one wild setting cannot leak into the next.
        eng::World w;
        auto* counter = w.createObject("a")->addComponent<Counter>();
        // A frame of no length lets the counter start before the settings change.
        w.step(0);
        w.time().timeScale = c.timeScale;
        w.time().fixedDeltaTime = c.fixedDeltaTime;
        w.step(1 / 60.f);
        EXPECT_EQ(counter->fixed, c.fixedSteps) << c.name;
        EXPECT_TRUE(std::isfinite(w.time().time)) << c.name;
    }
}

TEST_F(Lifecycle, ABrokenFrameTimeLeavesTheClocksAlone) {
    world.step(0.5f);
    // Both clocks are read after a good frame, so the broken ones are compared with values other
    // than zero.
    const float game = world.time().time, real = world.time().unscaledTime;
    // Negative, NaN and infinite frame times each count as a frame of zero length.
    for (float dt : {-1.f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        world.step(dt);
        EXPECT_EQ(world.time().time, game) << dt;
        EXPECT_EQ(world.time().unscaledTime, real) << dt;
        EXPECT_EQ(world.time().deltaTime, 0.f) << dt;
    }
    // The clock must carry on from where it stood, with nothing left over from the broken frames.
    world.step(0.1f);
    EXPECT_NEAR(world.time().time, game + 0.1f, 1e-6f);
}

// A system's hook may add systems (as a click handled in one adds a service) or remove one: the
// walk goes on over the others, a new one joins from the next hook, a removed one hears no more.
TEST(Systems, AHookMayAddOrRemoveSystems) {
    struct Noted : eng::System {
        std::vector<std::string>* log = nullptr;
        std::string id;
        // Lets the test run code in the middle of the world's walk over its systems.
        std::function<void()> onBegin;
        void frameBegin(eng::World&) override {
            log->push_back(id + ".begin");
            if (onBegin) onBegin();
        }
        void frameEnd(eng::World&) override { log->push_back(id + ".end"); }
    };
    std::vector<std::string> log;
    eng::World world;
    // Owns the new systems, since addSystem is handed a plain pointer. Growing this vector moves
    // the owners, not the systems, so those pointers stay valid.
    std::vector<std::unique_ptr<Noted>> added;
    Noted a, b;
    a.log = b.log = &log;
    a.id = "a";
    b.id = "b";
    a.onBegin = [&] {
        // Enough new systems to make the list grow while it is walked.
        for (int i = 0; i < 32; ++i) {
            added.push_back(std::make_unique<Noted>());
            added.back()->log = &log;
            added.back()->id = "n" + std::to_string(i);
            world.addSystem(added.back().get());
        }
        // b is next in the walk at this moment, so it must be skipped in this very hook.
        world.removeSystem(&b);
        a.onBegin = nullptr;
    };
    world.addSystem(&a);
    world.addSystem(&b);
    world.step(1 / 60.f);
    // Stops the test here if the log is too short to be indexed below.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "a.begin");
    EXPECT_EQ(log[1], "a.end") << "b was removed; the new ones start with the next hook";
    // The new systems are appended, so n0 follows a directly now that b is gone. They missed this
    // frame's begin but get its end.
    EXPECT_EQ(log[2], "n0.end");
    EXPECT_EQ(std::count(log.begin(), log.end(), "b.end"), 0);
    log.clear();
    world.step(1 / 60.f);
    EXPECT_EQ(std::count(log.begin(), log.end(), "n31.begin"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "b.begin"), 0);
}

}  // namespace
