/*
 * Checks that JSON scenes and templates become live objects, and that a fault in them becomes a
 * logged error naming the file, the object and the field. Text is handed over directly or read
 * from a folder made for the test; the library makes the objects, fills their components through
 * the type registry, resolves references, and then the components wake. Probe carries the fields
 * and notes what it saw on waking, Tick notes the order of calls. The later tests build one file
 * several times and compare text pictures of the worlds, because repeated builds are made
 * differently from the first. The log and the static counters are shared between tests and have to
 * be cleared.
 */
#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/data/assets.h"
#include "engine/data/scene_library.h"
#include "tests/support/small_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class Mood { Calm, Angry };

// Has no content: the tests compare its address.
struct Clip : eng::Asset {};
struct Unloadable : eng::Asset {};  // no module registers a resolver for it

// Its defaults are part of the tests, since a field left out of the JSON keeps them; a body whose
// count is not given must read 0, for example.
struct Probe : eng::Component {
    int count = 0;
    float speed = 1;
    std::string label;
    bool flag = false;
    eng::vec3 offset{0, 0, 0};
    eng::Color tint{1, 1, 1, 1};
    eng::quat turn{1, 0, 0, 0};
    Mood mood = Mood::Calm;
    eng::Ref<eng::GameObject> target;
    eng::Ref<Probe> other;
    std::vector<eng::Ref<eng::GameObject>> list;
    eng::Prefab* spawn = nullptr;
    Clip* clip = nullptr;
    Unloadable* unloadable = nullptr;
    eng::Event onClick;

    // This and the flag below are not registered as fields, so a scene file cannot set them and
    // whatever they hold came from running code.
    int hits = 0;
    bool targetSetAtAwake = false;
    static int awakes;
    void awake() override {
        ++awakes;
        // Notes whether the reference was already filled in, which shows that fields are set
        // before components wake.
        targetSetAtAwake = target.get() != nullptr;
    }
    void Hit(int n) { hits += n; }
};
int Probe::awakes = 0;

// Writes down when it is woken, started and updated, by its label: the order a frame calls.
struct Tick : eng::Component {
    std::string label;
    // Shared by the Ticks of different worlds, so a test must clear it before the calls it wants
    // to see.
    static std::vector<std::string> log;
    void awake() override { log.push_back("awake " + label); }
    void start() override { log.push_back("start " + label); }
    void update() override { log.push_back("update " + label); }
};
std::vector<std::string> Tick::log;

// Owns the clips for the whole run, as Probe and the resolver hold plain pointers. With unique_ptr
// the addresses stay the same when the map grows.
std::map<std::string, std::unique_ptr<Clip>>& clips() {
    static std::map<std::string, std::unique_ptr<Clip>> c;
    return c;
}

struct SceneFiles : ::testing::Test {
    static void SetUpTestSuite() {
        eng::TypeRegistry::global().add<Probe>("Probe", [](auto& t) {
            t.field("count", &Probe::count);
            t.field("speed", &Probe::speed);
            t.field("label", &Probe::label);
            t.field("flag", &Probe::flag);
            t.field("offset", &Probe::offset);
            t.field("tint", &Probe::tint);
            t.field("turn", &Probe::turn);
            t.field("mood", &Probe::mood);
            t.field("target", &Probe::target);
            t.field("other", &Probe::other);
            t.field("list", &Probe::list);
            t.field("spawn", &Probe::spawn);
            t.field("clip", &Probe::clip);
            t.field("unloadable", &Probe::unloadable);
            t.field("onClick", &Probe::onClick);
            t.op("Hit", &Probe::Hit);
        });
        eng::TypeRegistry::global().add<Tick>("Tick", [](auto& t) { t.field("label", &Tick::label); });
        // The one clip that exists. Another name makes the resolver return null, which the library
        // reports as an error on the field.
        clips()["horn"] = std::make_unique<Clip>();
        eng::AssetResolvers::global().resolver<Clip>([](eng::World&, const std::string& n) -> eng::Asset* {
            auto it = clips().find(n);
            return it == clips().end() ? nullptr : it->second.get();
        });
    }
    void SetUp() override {
        eng::Log::get().setEcho(false);
        // errors() reads the whole log, so lines left by an earlier test would be counted in this
        // one.
        eng::Log::get().clear();
        Probe::awakes = 0;
    }
    // Searching backwards from position 0 can match just at the start of a line, so this is a test
    // for the prefix; warnings and lines that merely mention an error are left out.
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (auto& l : eng::Log::get().lines())
            if (l.rfind("error: ", 0) == 0) out.push_back(l);
        return out;
    }
    // Gives null both when there is no object at the path and when it has no Probe, so a test has
    // to check the result before relying on it.
    Probe* probe(const std::string& path) {
        eng::GameObject* go = world.findAny(path);
        return go ? go->getComponent<Probe>() : nullptr;
    }

    eng::World world;
    eng::SceneLibrary library{support::assetsDir()};
};

}  // namespace

// Position decides the value: "Angry" is second and so 1, which is what the text pictures further
// down print as mood=1.
ENG_ENUM_NAMES(Mood, "Calm", "Angry");

namespace {

TEST_F(SceneFiles, BuildsObjectsComponentsAndForwardReferences) {
    // Root points at objects that stand after it in the text, so references can be resolved only
    // once the whole tree exists. Later uses "./Deep", a path that begins at the object holding
    // the component.
    ASSERT_TRUE(library.buildText(world, R"({"objects": [
      {"name": "Root", "tag": "Manager", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
       "components": [{"type": "Probe", "count": 7, "speed": 0.5, "label": "hi", "flag": true,
                       "offset": [1, 0, -1], "tint": [0.5, 0.25, 0, 1], "turn": [0, 0, 90], "mood": "Angry",
                       "target": "Later/Deep", "other": "Later", "list": ["Root", "Later/Deep", null],
                       "clip": "horn",
                       "onClick": [{"target": "Later", "component": "Probe", "op": "Hit", "arg": 3}]}],
       "children": [{"name": "Hidden", "active": false, "components": [{"type": "Probe", "enabled": false}]}]},
      {"name": "Later", "components": [{"type": "Probe", "target": "./Deep"}],
       "children": [{"name": "Deep", "position": [0, 1, 0]}]}
    ]})", "inline.json")) << eng::Log::get().lines().back();

    Probe* p = probe("Root");
    ASSERT_NE(p, nullptr);
    eng::GameObject& root = p->gameObject();
    EXPECT_EQ(root.tag(), "Manager");
    EXPECT_EQ(root.transform().localPosition(), eng::vec3(1, 2, 3));
    // Angles pass through a quaternion and back, so they are compared with a tolerance, while
    // positions and scales must match exactly.
    EXPECT_NEAR(root.transform().localEulerAngles().y, 90, 1e-3);
    EXPECT_EQ(root.transform().localScale(), eng::vec3(2, 2, 2));
    EXPECT_EQ(p->count, 7);
    EXPECT_EQ(p->speed, 0.5f);
    EXPECT_EQ(p->label, "hi");
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->offset, eng::vec3(1, 0, -1));
    EXPECT_EQ(p->tint, eng::Color(0.5f, 0.25f, 0, 1));
    EXPECT_NEAR(eng::quatToEuler(p->turn).z, 90, 1e-3);
    EXPECT_EQ(p->mood, Mood::Angry);
    EXPECT_EQ(p->target.get(), world.findAny("Later/Deep"));
    EXPECT_EQ(p->other.get(), probe("Later"));
    // A null in the list stays as an empty entry and is not dropped, so the indices match the
    // file.
    ASSERT_EQ(p->list.size(), 3u);
    EXPECT_EQ(p->list[0].get(), &root);
    EXPECT_EQ(p->list[2].get(), nullptr);
    EXPECT_EQ(p->clip, clips()["horn"].get());
    // Fields were all set before anything woke.
    EXPECT_TRUE(p->targetSetAtAwake);
    EXPECT_TRUE(probe("Later")->targetSetAtAwake);
    EXPECT_EQ(probe("Later")->target.get(), world.findAny("Later/Deep"));

    p->onClick.invoke();
    // The operation runs on another object's Probe with the 3 fixed in the file; invoke() itself
    // passes nothing.
    EXPECT_EQ(probe("Later")->hits, 3);

    eng::GameObject* hidden = world.findAny("Root/Hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->activeSelf());
    EXPECT_FALSE(hidden->getComponent<Probe>()->enabled());
    EXPECT_EQ(Probe::awakes, 2);  // the inactive object's component waits for activation
    EXPECT_TRUE(errors().empty());
}

// text is a plain pointer, so a string built at run time must outlive the case that uses it. The
// mentions must be found together in one message.
struct BadFile {
    const char* what;
    const char* text;
    std::vector<const char*> mentions;
};

TEST_F(SceneFiles, EveryFaultGivesOneMessageAndLeavesNothing) {
    // Faults in a component are named as "Type.field", those in an object's own keys by the key
    // alone, and an object without a name appears as "A/?". 1e999 is too large even for a double;
    // the expected column, 58, is where that number begins in the second line, counted from 1.
    const BadFile cases[] = {
        {"syntax", "{\"objects\": [\n  {\"name\": \"A\",}\n]}", {"bad.json", "syntax error at line 2"}},
        {"not a document", R"([1, 2])", {"bad.json", "{\"objects\": [...]}"}},
        {"unknown top key", R"({"objects": [], "extra": 1})", {"bad.json", "\"extra\""}},
        {"unknown component",
         R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Nope"}]}]}]})",
         {"bad.json", "object \"A/B\"", "unknown component \"Nope\""}},
        {"unknown field", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "cuont": 1}]}]})",
         {"bad.json", "object \"A\"", "\"Probe.cuont\"", "unknown field"}},
        {"wrong type", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "speed": "fast"}]}]})",
         {"object \"A\"", "\"Probe.speed\"", "expected a number"}},
        {"wrong enum", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "mood": "Sad"}]}]})",
         {"\"Probe.mood\"", "\"Sad\""}},
        {"reference to nothing",
         R"({"objects": [{"name": "A", "components": [{"type": "Probe", "target": "A/Missing"}]}]})",
         {"object \"A\"", "\"Probe.target\"", "no object at \"A/Missing\""}},
        {"component reference to an object without it",
         R"({"objects": [{"name": "A", "components": [{"type": "Probe", "other": "B"}]}, {"name": "B"}]})",
         {"\"Probe.other\"", "has no Probe"}},
        {"unknown asset", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "clip": "siren"}]}]})",
         {"\"Probe.clip\"", "\"siren\""}},
        {"asset type nobody loads",
         R"({"objects": [{"name": "A", "components": [{"type": "Probe", "unloadable": "x"}]}]})",
         {"\"Probe.unloadable\"", "no module loads assets"}},
        {"unknown template", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "spawn": "Ghost"}]}]})",
         {"\"Probe.spawn\"", "no template named \"Ghost\""}},
        {"binding to a missing op",
         R"({"objects": [{"name": "A", "components": [{"type": "Probe",
             "onClick": [{"target": "A", "component": "Probe", "op": "Fly"}]}]}]})",
         {"\"Probe.onClick\"", "\"Fly\""}},
        {"bad transform", R"({"objects": [{"name": "A", "position": [1, 2]}]})",
         {"object \"A\"", "\"position\""}},
        {"unknown object key", R"({"objects": [{"name": "A", "postion": [1, 2, 3]}]})",
         {"object \"A\"", "\"postion\""}},
        {"missing name", R"({"objects": [{"name": "A", "children": [{"tag": "x"}]}]})",
         {"object \"A/?\"", "\"name\""}},
        {"instance of a missing template", R"({"objects": [{"template": "Ghost", "name": "G"}]})",
         {"object \"G\"", "no template named \"Ghost\""}},
        {"number too large for a field",
         "{\"objects\": [{\"name\": \"A\", \"children\": [\n {\"name\": \"B\", \"components\": [{\"type\": \"Probe\", \"speed\": 1e999}]}]}]}",
         {"bad.json", "object \"A/B\"", "field \"Probe.speed\"", "1e999", "line 2, column 58"}},
        {"number too large in a pose", R"({"objects": [{"name": "A", "position": [0, -1e400, 0]}]})",
         {"bad.json", "object \"A\"", "field \"position\"", "-1e400"}},
    };
    // Builds 300 objects inside one another, each adding an object and an array. The brackets are
    // closed properly, so the depth is the sole fault.
    std::string deep = R"({"objects": [)";
    for (int i = 0; i < 300; ++i) deep += R"({"name": "N", "children": [)";
    for (int i = 0; i < 300; ++i) deep += "]}";
    deep += "]}";
    // Copied into a vector because the array cannot take the case that is built at run time.
    std::vector<BadFile> all(std::begin(cases), std::end(cases));
    // The pointer stays good because deep is not changed again and lives to the end of the test.
    all.push_back({"nesting too deep", deep.c_str(), {"bad.json", "nested more than"}});
    for (const BadFile& c : all) {
        SCOPED_TRACE(c.what);
        // Exactly one error is expected for each case, so the last case's error must go first.
        eng::Log::get().clear();
        Probe::awakes = 0;
        EXPECT_FALSE(library.buildText(world, c.text, "bad.json"));
        auto errs = errors();
        ASSERT_EQ(errs.size(), 1u);
        for (const char* m : c.mentions) EXPECT_NE(errs[0].find(m), std::string::npos) << errs[0] << "\n  lacks " << m;
        // The same world serves the whole list, so objects left behind by one fault would also
        // spoil the cases after it.
        EXPECT_EQ(world.objectCount(), 0u);
        EXPECT_EQ(Probe::awakes, 0);
    }
}

TEST_F(SceneFiles, BadSceneInTheBuildNeverStartsAndQuitsWithTwo) {
    // The first object is in order and the second is not. Both must go, and the Probe on the first
    // must not have woken, although it was complete before the fault was met.
    world.addScene({"Broken", [this](eng::World& w) {
                        return library.buildText(w, R"({"objects": [{"name": "Ok", "components": [{"type": "Probe"}]},
                          {"name": "Bad", "components": [{"type": "Probe", "count": "many"}]}]})", "Broken.json");
                    }});
    EXPECT_FALSE(world.loadSceneNow("Broken"));
    EXPECT_TRUE(world.quitRequested());
    EXPECT_EQ(world.exitCode(), 2);
    EXPECT_EQ(world.objectCount(), 0u);
    EXPECT_EQ(Probe::awakes, 0);
}

// Paths inside a template start at its root, hence "Car/Body". The root's position holds for
// instances in a scene that give none of their own.
const char* kCar = R"({"objects": [
  {"name": "Car", "tag": "Player", "position": [5, 5, 5], "components": [{"type": "Probe", "target": "Car/Body", "count": 1}],
   "children": [{"name": "Body", "components": [{"type": "Probe", "target": "Car"}]}]}
]})";

TEST_F(SceneFiles, TemplateInstantiatedTwiceGivesTwoIndependentTrees) {
    ASSERT_TRUE(library.addTemplateText("Car", kCar));
    eng::Prefab* car = library.findTemplate("Car");
    ASSERT_NE(car, nullptr);
    // The position and rotation given here replace those in the template, so the copy stands at
    // (1, 0, 0) and not at (5, 5, 5).
    eng::GameObject* a = car->instantiate(world, {1, 0, 0}, eng::eulerToQuat({0, 90, 0}));
    eng::GameObject* b = car->instantiate(world, {-1, 0, 0}, eng::quat(1, 0, 0, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Two copies with two Probes each, awake as soon as instantiate() returns and without a step.
    EXPECT_EQ(Probe::awakes, 4);
    EXPECT_NEAR(glm::distance(a->transform().position(), eng::vec3(1, 0, 0)), 0, 1e-5);
    EXPECT_NEAR(a->transform().eulerAngles().y, 90, 1e-3);
    // Each copy's references point into itself.
    Probe* pa = a->getComponent<Probe>();
    Probe* pb = b->getComponent<Probe>();
    // Both roots are called Car, so looking "Car/Body" up in the world would give both copies the
    // same body. The path has to be followed inside each copy.
    EXPECT_EQ(pa->target.get(), a->findChild("Body"));
    EXPECT_EQ(pb->target.get(), b->findChild("Body"));
    EXPECT_EQ(a->findChild("Body")->getComponent<Probe>()->target.get(), a);
    pa->count = 99;
    EXPECT_EQ(pb->count, 1);
    world.destroy(a);
    // The destroyed copy is gone after the step; the path "Car" must then find the other one, with
    // its child untouched.
    world.step(1 / 60.f);
    EXPECT_EQ(world.findAny("Car"), b);
    EXPECT_NE(b->findChild("Body"), nullptr);
}

TEST_F(SceneFiles, TemplateInstanceInASceneTakesNameOverridesAndChildren) {
    ASSERT_TRUE(library.addTemplateText("Car", kCar));
    // An override's path starts below the instance's root, and without a path it applies to the
    // root itself. References in overrides are paths in the scene, so "Blue" can name an object
    // that comes later. Children listed here are added to those of the template.
    ASSERT_TRUE(library.buildText(world, R"({"objects": [
      {"template": "Car", "name": "Red", "position": [0, 0, 9],
       "overrides": [{"path": "Body", "component": "Probe", "fields": {"count": 4, "target": "Blue"}},
                     {"component": "Probe", "fields": {"label": "red one"}}],
       "children": [{"name": "Sticker"}]},
      {"template": "Car", "name": "Blue"},
      {"name": "Watcher", "components": [{"type": "Probe", "target": "Red/Sticker", "other": "Red/Body"}]}
    ]})", "garage.json")) << eng::Log::get().lines().back();
    eng::GameObject* red = world.findAny("Red");
    eng::GameObject* blue = world.findAny("Blue");
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    // The instance gives no tag, so the template's stays.
    EXPECT_EQ(red->tag(), "Player");
    EXPECT_EQ(red->transform().localPosition(), eng::vec3(0, 0, 9));
    // Blue gives no position and gets the template's, while Red's own wins.
    EXPECT_EQ(blue->transform().localPosition(), eng::vec3(5, 5, 5));
    Probe* redBody = probe("Red/Body");
    EXPECT_EQ(redBody->count, 4);
    EXPECT_EQ(redBody->target.get(), blue);
    EXPECT_EQ(probe("Red")->label, "red one");
    EXPECT_EQ(probe("Red")->target.get(), red->findChild("Body"));  // template paths follow the copy
    // Red's override must not reach the template or its other copies: this body keeps the default
    // of 0, not 4.
    EXPECT_EQ(probe("Blue/Body")->count, 0);
    EXPECT_EQ(probe("Watcher")->target.get(), world.findAny("Red/Sticker"));
    EXPECT_EQ(probe("Watcher")->other.get(), redBody);
}

TEST_F(SceneFiles, BrokenTemplatesAreReportedOnceByTheirOwnFile) {
    struct Case { const char* what; const char* tmpl; std::vector<const char*> mentions; };
    // The template is handed over as text, yet errors name the file it would have under its name.
    // The one that contains itself must be caught by following names, since unfolding it would not
    // end.
    const Case cases[] = {
        {"unknown component inside", R"({"objects": [{"name": "T", "children": [{"name": "In", "components": [{"type": "Nope"}]}]}]})",
         {"templates/T.json", "object \"T/In\"", "\"Nope\""}},
        {"two roots", R"({"objects": [{"name": "T"}, {"name": "U"}]})", {"templates/T.json", "exactly one root"}},
        {"number too large", R"({"objects": [{"name": "T", "components": [{"type": "Probe", "count": 1e999}]}]})",
         {"templates/T.json", "object \"T\"", "field \"Probe.count\"", "1e999"}},
        {"contains itself", R"({"objects": [{"name": "T", "children": [{"template": "T"}]}]})",
         {"templates/T.json", "contains itself"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the name T, so each gets its own library and cannot meet what an earlier
        // one left.
        eng::SceneLibrary lib;
        eng::Log::get().clear();
        EXPECT_FALSE(lib.addTemplateText("T", c.tmpl));
        auto errs = errors();
        // Checked before errs[0] is read, as an empty list has no first element.
        ASSERT_EQ(errs.size(), 1u);
        for (const char* m : c.mentions) EXPECT_NE(errs[0].find(m), std::string::npos) << errs[0] << "\n  lacks " << m;
    }
}

TEST_F(SceneFiles, TemplateFaultFoundOnlyWhenCopiedQuitsWithTwo) {
    // A reference into the scene can only be checked when the copy is made.
    ASSERT_TRUE(library.addTemplateText("Seeker", R"({"objects": [
      {"name": "Seeker", "components": [{"type": "Probe", "target": "Nowhere/AtAll"}]}]})"));
    eng::Prefab* t = library.findTemplate("Seeker");
    ASSERT_NE(t, nullptr);
    // The failed copy gives null, leaves no object behind and asks the world to quit with code 2,
    // as a failed scene load does.
    EXPECT_EQ(t->instantiate(world, {0, 0, 0}, eng::quat(1, 0, 0, 0)), nullptr);
    EXPECT_EQ(errors().size(), 1u);
    EXPECT_EQ(world.objectCount(), 0u);
    EXPECT_EQ(world.exitCode(), 2);
}

TEST_F(SceneFiles, BuildOrderRegistersTheListedScenes) {
    // The variable names the folder when the test does not run from the top of the source tree;
    // the fallback is relative to the working directory.
    const char* fixtures = std::getenv("PARKING_FIXTURE_ASSETS");
    // Hides the fixture's library of the same name for the rest of this test.
    eng::SceneLibrary library{fixtures ? fixtures : "tests/fixtures/assets"};
    EXPECT_EQ(library.registerBuildScenes(world), 2);
    ASSERT_GE(world.scenes().size(), 2u);
    int other = -1;
    // Finds the scene by name, so the test does not depend on its place in the build list.
    for (size_t i = 0; i < world.scenes().size(); ++i)
        if (world.scenes()[i].name == "TestOther") other = int(i);
    ASSERT_GE(other, 0);
    world.loadScene(other);
    // loadScene() takes effect at the end of a frame, so a step is needed; loadSceneNow() below
    // works at once because no frame is running.
    world.step(1 / 60.f);
    EXPECT_EQ(world.activeSceneName(), "TestOther");
    ASSERT_TRUE(world.loadSceneNow("TestBasic"));
    eng::GameObject* car = world.findWithTag("Player");
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->path(), "Car");
    EXPECT_NE(world.findAny("Car/Front"), nullptr);
    EXPECT_FALSE(world.findAny("Lamp")->activeSelf());
    EXPECT_EQ(world.findAny("Marker"), nullptr);
}

// The first build of a scene file is written down and later builds do it again without its
// document: each must give the same objects, components, field values and warnings, and a
// template replaced in between must show in the next build.
TEST_F(SceneFiles, EveryBuildOfAFileGivesTheSameWorld) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run side by side out of each other's folders.
    fs::path dir = fs::path(::testing::TempDir()) / ("again_" + std::to_string(getpid()));
    // Clears what an earlier run with the same id may have left, so that just the files written
    // below are there.
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    fs::create_directories(dir / "templates");
    auto write = [&](const fs::path& p, const std::string& text) { std::ofstream(dir / p) << text; };
    // Puts in one file what a repeated build could lose: overrides, an instance without a name,
    // children added to a copy, a relative path ("../Lid" is a sibling of Label), disabled
    // components and names used twice.
    write("scenes/Yard.json", R"({"objects": [
      {"template": "Crate", "name": "C1", "position": [1, 2, 3], "tag": "Box",
       "overrides": [{"path": "Lid", "component": "Probe", "fields": {"count": 7, "enabled": false, "target": "Sign"}}],
       "children": [{"name": "Label", "components": [{"type": "Probe", "label": "one", "other": "../Lid"}]}]},
      {"template": "Crate", "active": false},
      {"name": "Sign", "rotation": [0, 90, 0], "scale": [2, 2, 2],
       "components": [{"type": "Probe", "enabled": false, "spawn": "Crate", "list": ["C1", "C1/Lid"]}],
       "children": [{"name": "Twin"}, {"name": "Twin"}]},
      {"name": "Sign"}
    ]})");
    write("templates/Crate.json", R"({"objects": [{"name": "Crate", "components": [{"type": "Probe", "count": 2, "target": "Lid"}],
        "children": [{"name": "Lid", "position": [0, 1, 0], "components": [{"type": "Probe", "mood": "Angry"}]}]}]})");

    // Turns a tree into text. References are printed as paths, not addresses, because each build
    // lives in a world of its own. It is a std::function because it calls itself for the children.
    std::function<void(const eng::GameObject&, std::string&)> dump = [&](const eng::GameObject& go, std::string& out) {
        const eng::Transform& t = go.transform();
        out += go.path() + " tag=" + go.tag() + " active=" + std::to_string(go.activeSelf());
        // Two parts of the rotation and one of the scale are enough here: the file turns an object
        // just about Y and scales it evenly.
        for (float v : {t.localPosition().x, t.localPosition().y, t.localPosition().z, t.localRotation().w,
                        t.localRotation().y, t.localScale().x})
            out += " " + std::to_string(v);
        for (auto& c : go.components()) {
            out += " [" + std::to_string(c->enabled());
            if (auto* p = dynamic_cast<const Probe*>(c.get())) {
                out += " count=" + std::to_string(p->count) + " label=" + p->label + " mood=" + std::to_string(int(p->mood));
                out += " target=" + (p->target ? p->target->path() : "-") + " other=" + (p->other ? p->other->gameObject().path() : "-");
                out += " spawn=" + std::string(p->spawn ? p->spawn->name() : "-") + " list=";
                for (auto& r : p->list) out += (r ? r->path() : "-") + ",";
            }
            out += "]";
        }
        out += "\n";
        for (const eng::GameObject* ch : go.children()) dump(*ch, out);
    };
    // Each call builds into a new world, which ends with the call, so what is handed back is text
    // and not objects. The log is cleared first so that the warnings belong to this build alone.
    auto build = [&](eng::SceneLibrary& lib, std::vector<std::string>* warnings) {
        eng::World w;
        eng::Log::get().clear();
        std::string out;
        {
            // The inner block closes the build scope before the world is read.
            eng::World::BuildScope scope(w);
            EXPECT_TRUE(lib.buildScene(w, "Yard")) << eng::Log::get().lines().back();
        }
        for (const eng::GameObject* root : w.roots()) dump(*root, out);
        if (warnings)
            for (auto& l : eng::Log::get().lines())
                if (l.rfind("warning: ", 0) == 0) warnings->push_back(l);
        return out;
    };
    eng::SceneLibrary lib(dir.string());
    std::vector<std::string> firstWarnings, againWarnings;
    std::string first = build(lib, &firstWarnings);
    // The Lid's position comes from the template and is printed relative to its parent, so C1's
    // own (1, 2, 3) does not show in it. C1's tag does not pass down either.
    EXPECT_NE(first.find("C1/Lid tag=Untagged active=1 0.000000 1.000000 0.000000"), std::string::npos) << first;
    // The override gives 0 for disabled, the count and the target, while mood=1 is still the
    // template's "Angry". Changes and template values have to mix within one component.
    EXPECT_NE(first.find("[0 count=7 label= mood=1 target=Sign"), std::string::npos) << first;
    EXPECT_EQ(firstWarnings.size(), 2u) << "two roots called Sign, two children called Twin";
    EXPECT_EQ(build(lib, &againWarnings), first);
    // A repeated build has to give the same warnings in the same order, not just the same objects.
    EXPECT_EQ(againWarnings, firstWarnings);
    // A third build is worth its own check: as the next test shows, inactive groups are treated
    // differently from the third build on.
    EXPECT_EQ(build(lib, nullptr), first);

    // Another text for the template: the next build walks the scene again and takes it.
    ASSERT_TRUE(lib.addTemplateText("Crate", R"({"objects": [{"name": "Crate", "components": [{"type": "Probe", "count": 5}],
        "children": [{"name": "Lid", "components": [{"type": "Probe"}]}, {"name": "Hinge"}]}]})"));
    // C1 takes the new child and the new count although its scene file has not changed; a build
    // that repeated its earlier steps would still give the old crate.
    std::string changed = build(lib, nullptr);
    EXPECT_NE(changed.find("C1/Hinge"), std::string::npos) << changed;
    EXPECT_NE(changed.find("count=5"), std::string::npos) << changed;
    // The build after the change must agree with it as well, so the old record may not come back.
    EXPECT_EQ(build(lib, nullptr), changed);
    fs::remove_all(dir);
}

// Later builds of a file make the objects of an inactive group (a level waiting for its turn) at
// once but their components only when something needs them. Whatever the game asks, it must
// get what a full build gives: every look-up, the order of updates, the fields' values.
TEST_F(SceneFiles, ComponentsPutOffInInactiveGroupsAreThereForEveryLookUp) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(::testing::TempDir()) / ("later_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    fs::create_directories(dir / "templates");
    auto write = [&](const fs::path& p, const std::string& text) { std::ofstream(dir / p) << text; };
    // Two waiting levels (their fields point outside, into themselves, at assets and templates),
    // and a panel whose own component points into it: that one cannot wait.
    write("scenes/Lot.json", R"({"objects": [
      {"name": "Levels", "components": [{"type": "Probe", "list": ["Levels/L0", "Levels/L1"]}, {"type": "Tick", "label": "levels"}],
       "children": [
        {"name": "L0", "active": false, "children": [
          {"name": "A", "tag": "Spot", "components": [{"type": "Probe", "count": 1, "target": "Outside", "other": "Levels/L0/B",
                                         "clip": "horn", "spawn": "Crate", "list": ["../B", "Panel"]}, {"type": "Tick", "label": "L0.A"}]},
          {"name": "B", "components": [{"type": "Probe", "count": 2, "enabled": false}]},
          {"template": "Crate", "name": "Box", "overrides": [{"path": "Lid", "component": "Probe", "fields": {"count": 9, "enabled": false, "target": "Outside"}}]}]},
        {"name": "L1", "active": false, "children": [
          {"name": "A", "components": [{"type": "Tick", "label": "L1.A"}, {"type": "Probe", "count": 3, "other": "Outside"}]},
          {"name": "B", "components": [{"type": "Tick", "label": "L1.B"}]}]}]},
      {"name": "Outside", "components": [{"type": "Probe", "count": 4, "target": "Levels/L1"}, {"type": "Tick", "label": "outside"}]},
      {"name": "Panel", "active": false, "components": [{"type": "Probe", "other": "Panel/Button"}],
       "children": [{"name": "Button", "components": [{"type": "Probe", "count": 5}]}]}
    ]})");
    // Used inside the first waiting level, so its inner reference and the overrides on its Lid
    // have to survive the wait too.
    write("templates/Crate.json", R"({"objects": [{"name": "Crate", "components": [{"type": "Probe", "count": 2, "target": "Crate/Lid"}],
        "children": [{"name": "Lid", "components": [{"type": "Probe", "mood": "Angry"}]}]}]})");

    // Describes one Probe by values and paths, so that Probes from two worlds can be compared. The
    // clip is printed as "horn" because no other clip exists.
    auto probeText = [](const Probe* p) {
        std::string out = p->gameObject().path() + " " + std::to_string(p->enabled()) + " count=" + std::to_string(p->count) +
                          " mood=" + std::to_string(int(p->mood)) + " target=" + (p->target ? p->target->path() : "-") +
                          " other=" + (p->other ? p->other->gameObject().path() : "-") +
                          " spawn=" + (p->spawn ? p->spawn->name() : "-") + " clip=" + (p->clip ? "horn" : "-") + " list=";
        for (auto& r : p->list) out += (r ? r->path() : "-") + ",";
        return out + "\n";
    };
    // Keeps the order of the list, so a look-up that finds the right components in another order
    // counts as a difference.
    auto probes = [&](const std::vector<Probe*>& list) {
        std::string out;
        for (const Probe* p : list) out += probeText(p);
        return out;
    };
    // Each look-up the game makes of inactive objects, asked first in a fresh world.
    using LookUp = std::function<std::string(eng::World&)>;
    // Each entry returns text and is run once on a world with waiting levels and once on a full
    // one. No result is written down here: agreement between the two is the whole check.
    const std::vector<std::pair<const char*, LookUp>> lookUps = {
        {"findAll including inactive", [&](eng::World& w) { return probes(w.findAll<Probe>(true)); }},
        {"findFirst including inactive", [&](eng::World& w) {
             Tick* t = w.findFirst<Tick>(true);
             return t ? t->label : "-";
         }},
        {"findFirst of a class only a group holds", [&](eng::World& w) {
             // Takes away the Tick that stands before both levels in the file, so that the search
             // has to deal with what comes after it.
             w.destroy(w.findAny("Levels")->getComponent<Tick>());
             // Lets the destruction take effect before the question is asked.
             w.step(support::kDt);
             Tick* t = w.findFirst<Tick>(true);
             return t ? t->label : "-";
         }},
        {"components under a root", [&](eng::World& w) {
             return probes(w.findAny("Levels")->getComponentsInChildren<Probe>(true));
         }},
        {"a component of an inactive object", [&](eng::World& w) {
             Probe* p = w.findAny("Levels/L0/Box/Lid")->getComponent<Probe>();
             return p ? probeText(p) : "-";
         }},
        {"a component by name", [&](eng::World& w) {
             // Asks by registered name, with no class given; the cast relies on "Tick" being
             // registered for Tick.
             eng::Component* c = w.findAny("Levels/L1/B")->getComponent("Tick");
             return c ? static_cast<Tick*>(c)->label : "-";
         }},
        {"the component list", [&](eng::World& w) {
             return std::to_string(w.findAny("Levels/L0/A")->components().size());
         }},
        {"the parent's component", [&](eng::World& w) {
             Probe* p = w.findAny("Levels/L0/Box/Lid")->getComponentInParent<Probe>();
             return p ? probeText(p) : "-";
         }},
        {"what a field found, after it was destroyed", [&](eng::World& w) {
             // The waiting fields name this object but have not been filled yet. When they are
             // filled later, they must come out empty, as in a full build whose references lost
             // their target, and must not report a missing object.
             w.destroy(w.findAny("Outside"));
             w.step(support::kDt);
             return probes(w.findAll<Probe>(true));
         }},
        {"a level activated: wakes, starts and updates in file order", [&](eng::World& w) {
             // Building has already woken the active Ticks; clearing leaves just the calls that
             // follow the activation.
             Tick::log.clear();
             w.findAny("Levels/L1")->setActive(true);
             w.step(support::kDt);
             // A second step shows that start() is not repeated and that the updates keep their
             // order.
             w.step(support::kDt);
             std::string out;
             for (auto& l : Tick::log) out += l + ";";
             return out + probes(w.findAll<Probe>());
         }},
        {"a level's object kept when the level goes", [&](eng::World& w) {
             // Moves B out of the waiting level before the level is destroyed. B's components must
             // come along, although they may not have been made yet.
             w.findAny("Levels/L0/B")->setParent(w.findAny("Panel"));
             w.destroy(w.findAny("Levels/L0"));
             w.step(support::kDt);
             return probes(w.findAll<Probe>(true));
         }},
    };

    eng::SceneLibrary lib(dir.string());
    // Uses the one library that the test keeps, so each call counts as a further build of the same
    // file.
    auto build = [&](eng::World& w) {
        eng::World::BuildScope scope(w);
        EXPECT_TRUE(lib.buildScene(w, "Lot")) << eng::Log::get().lines().back();
    };
    std::vector<std::unique_ptr<eng::World>> full;  // the first two builds make everything
    // Both builds must leave nothing waiting. They also bring the library to the point where the
    // builds in the loop below put components off.
    for (int i = 0; i < 2; ++i) {
        full.push_back(std::make_unique<eng::World>());
        build(*full.back());
        EXPECT_EQ(full.back()->deferredBuilds(), 0u);
    }
    // A pair of new worlds for each look-up: an earlier question could already have made the
    // waiting components and would hide a fault in the next one.
    for (auto& [what, lookUp] : lookUps) {
        eng::World eager;
        // A full build to compare with: the library's first build of a copy of the file.
        eng::SceneLibrary fresh(dir.string());
        {
            eng::World::BuildScope scope(eager);
            ASSERT_TRUE(fresh.buildScene(eager, "Lot"));
        }
        eng::World later;
        build(later);
        EXPECT_EQ(later.deferredBuilds(), 2u) << what << ": the two levels wait, the panel does not";
        // The objects are there from the start; it is the components that wait.
        EXPECT_EQ(later.objectCount(), eager.objectCount());
        EXPECT_EQ(lookUp(later), lookUp(eager)) << what;
        // Asks for the whole list afterwards, which also covers the level that the look-up itself
        // did not touch.
        EXPECT_EQ(probes(later.findAll<Probe>(true)), probes(eager.findAll<Probe>(true))) << what;
    }
    // A look-up of a class that no waiting group holds makes none of them.
    eng::World later;
    build(later);
    // The Probe on Levels can answer this, so neither level has to be made, even though inactive
    // objects are included.
    ASSERT_NE(later.findFirst<Probe>(true), nullptr);
    EXPECT_EQ(later.deferredBuilds(), 2u);
    // Without inactive objects the waiting levels do not matter to the answer, and the count below
    // shows that they still wait.
    EXPECT_EQ(later.findAll<Probe>().size(), 2u);  // the active ones: Levels and Outside
    EXPECT_EQ(later.deferredBuilds(), 2u);
    EXPECT_TRUE(errors().empty()) << errors()[0];
    fs::remove_all(dir);
}

// A whole assets folder on disk: the build order, scene files and template files.
TEST_F(SceneFiles, FilesOnDiskLoadThroughTheBuildOrder) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(::testing::TempDir()) / ("assets_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    fs::create_directories(dir / "templates");
    auto write = [&](const fs::path& p, const std::string& text) { std::ofstream(dir / p) << text; };
    // The list holds a name without a file, a repeated one and one that leads out of the folder.
    // These three are passed over, which leaves Yard and Broken.
    write("scenes/build.json", R"({"scenes": ["Yard", "Gone", "Yard", "../escape", "Broken"]})");
    write("scenes/Yard.json", R"({"objects": [{"template": "Crate", "name": "C1"},
        {"name": "Spawner", "components": [{"type": "Probe", "spawn": "Crate"}]}]})");
    write("scenes/Broken.json", R"({"objects": [{"name": "S", "components": [{"type": "Probe", "spawn": "Bad"}]}]})");
    write("templates/Crate.json", R"({"objects": [{"name": "Crate", "components": [{"type": "Probe", "count": 2}]}]})");
    // The fault is in the template, while the Broken scene that uses it is well formed in itself.
    write("templates/Bad.json", R"({"objects": [{"name": "Bad", "components": [{"type": "Probe", "nope": 1}]}]})");

    eng::SceneLibrary lib(dir.string());
    // Broken is counted too: a fault inside a scene comes to light when it is loaded, not when it
    // is registered.
    EXPECT_EQ(lib.registerBuildScenes(world), 2);
    ASSERT_EQ(world.scenes().size(), 2u);
    // The scenes that were taken keep the order of the list and close up, so Broken has index 1.
    EXPECT_EQ(world.scenes()[1].name, "Broken");
    EXPECT_TRUE(eng::Log::get().contains("no file for scene \"Gone\""));

    ASSERT_TRUE(world.loadSceneNow("Yard")) << eng::Log::get().lines().back();
    EXPECT_EQ(probe("C1")->count, 2);
    eng::Prefab* crate = probe("Spawner")->spawn;
    ASSERT_NE(crate, nullptr);
    // The field and the library give the same template object, so a name stands for one template
    // however it is reached.
    EXPECT_EQ(crate, lib.findTemplate("Crate"));
    EXPECT_NE(crate->instantiate(world, {0, 1, 0}, eng::quat(1, 0, 0, 0)), nullptr);
    // The Probes of C1, of Spawner and of the copy just made.
    EXPECT_EQ(world.findAll<Probe>().size(), 3u);

    eng::Log::get().clear();
    EXPECT_FALSE(world.loadSceneNow("Broken"));
    auto errs = errors();
    // More than one error is allowed here, but the first has to name the template's file and
    // field, where the cause lies.
    ASSERT_GE(errs.size(), 1u);
    EXPECT_NE(errs[0].find("templates/Bad.json"), std::string::npos) << errs[0];
    EXPECT_NE(errs[0].find("\"Probe.nope\""), std::string::npos) << errs[0];
    EXPECT_EQ(world.exitCode(), 2);
    fs::remove_all(dir);
}

}  // namespace
