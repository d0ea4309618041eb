// A gameplay scene written as a scene file, in the shape the gameplay scenes use: every level
// component is built from JSON by its registered name and fields, and the scene works once
// loaded (the saved level and bus chosen, the result and pause panels wired).
#include "level_fixture.h"

#include "engine/data/scene_library.h"
#include "game/level/bootstrap.h"
#include "game/level/collision_items.h"
#include "game/level/garage_props.h"
#include "game/level/park_place.h"
#include "game/level/pause.h"

#include <fstream>
#include <functional>
#include <set>

namespace {

// Fields that point to scene objects hold a path from the root, such as "Canvas/Finish/Award", so
// renaming or moving an object here means changing the paths that lead through it. Vehicles and
// clips are given by plain name. The cone, the parked car and Success name no manager, since they
// have to find it themselves. The object called FrontVolume carries the type "Back", and the first
// test expects exactly that value.
const char* kScene = R"({"objects": [
 {"name": "Levels", "components": [{"type": "LevelLoader", "vehicleType": "Bus",
                                    "Levels": ["Levels/Level0", "Levels/Level1"]}],
  "children": [
   {"name": "Level0", "active": false},
   {"name": "Level1", "active": false, "children": [
     {"name": "Manager", "tag": "Manager", "components": [{"type": "_ParkingManager",
       "FinishMenu": "Canvas/Finish", "TimerCountMen": "Canvas/Confirm", "Controller": "Canvas/Drive",
       "FailedMenu": "Canvas/Failed", "CountDownText": "Canvas/Confirm/Count",
       "CollistionCountText": "Canvas/Hits", "FinishScoreText": "Canvas/Finish/Award",
       "ParkRenderer": "Levels/Level1/Mark", "Helper": "Levels/Level1/Arrow",
       "AlarmSound": "Levels/Level1/Manager/Alarm", "star1": "Canvas/Finish/One", "star2": "Canvas/Finish/Two",
       "star3": "Canvas/Finish/Three", "clipSucces": "success", "clipLost": "lost", "TimeDownMenu": "Canvas/Clock",
       "bestTime": "Canvas/Finish/Best", "currentTime": "Canvas/Finish/Current", "vType": "Bus",
       "seatbelt_btn": "Canvas/Drive/SeatBelt", "_text": "Canvas/Clock/Text", "seconds": 30, "minutes": 2}],
      "children": [{"name": "Alarm", "components": [{"type": "AudioSource", "playOnAwake": false}]}]},
     {"name": "Mark", "components": [{"type": "MeshRenderer"}]},
     {"name": "Area1", "components": [{"type": "BoxCollider", "isTrigger": true},
                                      {"type": "ParkingTrigger", "tNum": 1, "tManager": "Levels/Level1/Manager"}]},
     {"name": "FrontVolume", "components": [{"type": "BoxCollider", "isTrigger": true},
       {"type": "TriggerFrontBack", "manager": "Levels/Level1/Manager", "triggerType": "Back"}]},
     {"name": "Spawn", "position": [3, 0.35, -12], "rotation": [0, 90, 0],
      "components": [{"type": "CarLoader", "Car": ["WiringBus0", "WiringBus1"]}]},
     {"name": "Arrow", "tag": "Helper", "components": [{"type": "Helper", "DistanceToHide": 6}]},
     {"name": "ParkedCar", "components": [{"type": "BoxCollider"},
       {"type": "CollisionItemCar", "AlarmLights": ["Levels/Level1/ParkedCar/Blinker0"], "AlarmDelay": 0.5}],
      "children": [{"name": "Blinker0", "components": [{"type": "Light", "enabled": false}]}]},
     {"name": "Cone", "components": [{"type": "BoxCollider"}, {"type": "CollisionItem"}]}
   ]}
  ]},
 {"name": "Systems", "components": [
   {"type": "Success", "LoadingTXT": "Canvas/Status", "garageName": "MainMenu", "vehicleType": "Bus",
    "coinstext": "Canvas/Coins"},
   {"type": "PauseMen", "PauseMenu": "Canvas/Paused", "LoadingText": "Canvas/Status",
    "AllScore": "Canvas/Paused/Score", "garageName": "MainMenu"},
   {"type": "SettingsLoader", "AmbiantSound": "Systems", "Sea": "Levels/Level1/Mark", "mainCamera": null},
   {"type": "AudioSource", "playOnAwake": false},
   {"type": "Timer", "timerLabel": "Canvas/Stopwatch"}]},
 {"name": "Canvas", "children": [
   {"name": "Finish", "active": false, "children": [
     {"name": "Award", "components": [{"type": "Text"}]}, {"name": "Best", "components": [{"type": "Text"}]},
     {"name": "Current", "components": [{"type": "Text"}]}, {"name": "One", "active": false},
     {"name": "Two", "active": false}, {"name": "Three", "active": false}]},
   {"name": "Confirm", "active": false, "children": [{"name": "Count", "components": [{"type": "Text"}]}]},
   {"name": "Drive", "children": [{"name": "SeatBelt", "components": [{"type": "Button"}]}]},
   {"name": "Failed", "active": false},
   {"name": "Clock", "active": false, "children": [{"name": "Text", "components": [{"type": "Text"}]}]},
   {"name": "Hits", "components": [{"type": "Text"}]},
   {"name": "Status", "components": [{"type": "Text"}]},
   {"name": "Coins", "components": [{"type": "Text"}]},
   {"name": "Stopwatch", "components": [{"type": "Text"}]},
   {"name": "Paused", "active": false, "children": [{"name": "Score", "components": [{"type": "Text"}]}]},
   {"name": "Notice", "active": false, "children": [{"name": "Title"},
     {"name": "Ok", "components": [{"type": "Button", "onClick": []}]}]}]},
 {"name": "Props", "children": [
   {"name": "Sensor", "components": [{"type": "Reserved_Collider", "reserverd_park_notify": "Canvas/Notice",
     "park_first": "Props/First", "park_end": "Props/Second", "parkplace": "Props/Second"}]},
   {"name": "First"}, {"name": "Second", "active": false},
   {"name": "Next", "components": [{"type": "Next_Park", "park_first": "Props/First", "park_end": "Props/Second",
     "parkplace": "Props/Second"}]},
   {"name": "Mover", "components": [{"type": "Move_Object_Reserved", "enabled": false, "target": "Props/First",
     "speed": 2, "wheels": []}],
    "children": [{"name": "Wheel", "tag": "rotator", "components": [{"type": "rotate_wheel_reserve", "speed": 1}]}]},
   {"name": "Start", "components": [{"type": "start_dummy_car", "area_taker": "Props/Mover"}]},
   {"name": "Blink", "components": [{"type": "arrow_blink", "arrow_parked_area": "Props/First"}]},
   {"name": "Container", "components": [{"type": "container_inner", "mat": null}]},
   {"name": "Reverse", "components": [{"type": "Reverse_Park_notify", "reverse_object": "Props/Second"}]},
   {"name": "Ground", "components": [{"type": "Ground_Cars_On_Off"}]},
   {"name": "Lamp", "components": [{"type": "lights"}]}]},
 {"name": "Ads", "components": [{"type": "Ads_Manager", "BANNERID": "b", "INTERSTITIALID": "i",
                                 "RevardedVideoID": "v"}]}
]})";

// NAME is replaced for each bus. The search is case-sensitive, so it passes over the "name" key
// and hits the value. The "Player" tag is what the test later finds the spawned bus by.
const char* kBus = R"({"objects": [{"name": "NAME", "tag": "Player",
                        "components": [{"type": "Rigidbody", "useGravity": false}]}]})";

// The registry is shared by the whole process while a fixture is built for each test, so the
// static flag lets the registration run for the first one only.
void registerEngineTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    auto& r = eng::TypeRegistry::global();
    eng::registerAudioTypes(r);
    eng::registerPhysicsTypes(r);
    eng::registerRenderTypes(r);
    eng::ui::registerUiTypes(r);
    eng::registerAudioAssets();
}

// Holds a world and a library that serves both the templates in the assets folder, such as
// PropCar, and the two buses added here as text. The scene is merely registered; a test that needs
// it loads it after setting its preferences.
struct Wiring : ::testing::Test, lt::SceneBase {
    Wiring() : library("assets") {
        // Comes before anything is built, because components in scene and template text are looked
        // up by their registered type name.
        registerEngineTypes();
        world.addService(std::make_unique<eng::AssetLibrary>());
        for (const char* name : {"WiringBus0", "WiringBus1"}) {
            std::string text = kBus;
            text.replace(text.find("NAME"), 4, name);
            library.addTemplateText(name, text);
        }
        // The builder captures this and uses the library member, so the scene can be loaded only
        // while the fixture exists.
        world.addScene({"Wiring", [this](eng::World& w) { return library.buildText(w, kScene, "Wiring.json"); }});
    }
    template <class T>
    T* find(const std::string& path) {
        // Also reaches inactive objects, such as Levels/Level0. A wrong path and a missing
        // component both give nullptr.
        eng::GameObject* go = world.findAny(path);
        return go ? go->getComponent<T>() : nullptr;
    }
    eng::SceneLibrary library;
};

// Saved numbers are zero-based indices into the lists of the scene: BusLevelID 1 selects
// Levels/Level1 and BusID 1 selects WiringBus1. They must be stored before the load, since the
// loaders choose when the scene starts.
TEST_F(Wiring, TheSceneBuildsAndStartsTheSavedLevelWithTheChosenBus) {
    prefs->setInt("BusLevelID", 1);
    prefs->setInt("BusID", 1);
    // Differs from BusID on purpose of the check: a loader that read the car's number for a bus
    // would spawn WiringBus0.
    prefs->setInt("CarID", 0);
    prefs->setInt("AmbientSound", 3);
    prefs->setInt("Sea", 3);
    ASSERT_TRUE(world.loadSceneNow("Wiring")) << eng::Log::get().lines().back();
    // About 0.67 s at 60 frames a second. The collision items do not look for their manager at
    // once, so a much shorter wait would find their references still empty.
    frames(40);

    EXPECT_FALSE(world.findAny("Levels/Level0")->activeSelf());
    EXPECT_TRUE(world.findAny("Levels/Level1")->activeSelf());
    eng::GameObject* bus = world.findWithTag("Player");
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->name(), "WiringBus1");
    // The position of the Spawn object in the scene text, whose parents stay at the origin, so the
    // numbers can be compared exactly.
    EXPECT_EQ(bus->transform().position(), eng::vec3(3, 0.35f, -12));

    auto* m = find<game::ParkingManager>("Levels/Level1/Manager");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->vType, game::VehicleType::Bus);
    EXPECT_EQ(m->minutes, 2);
    EXPECT_EQ(m->seconds, 30);
    // A reference tests true when its path led to an object, so these two catch a path that no
    // longer matches the scene.
    EXPECT_TRUE(m->FinishMenu);
    EXPECT_TRUE(m->seatbelt_btn);
    // The clock panel is inactive in the scene text. The click must both switch the time limit on
    // and show it, which proves the button's handler was attached at run time.
    find<eng::ui::Button>("Canvas/Drive/SeatBelt")->onClick.invoke();
    EXPECT_TRUE(m->timeLimit);
    EXPECT_TRUE(world.findAny("Canvas/Clock")->activeSelf());

    EXPECT_EQ(find<game::ParkingTrigger>("Levels/Level1/Area1")->tManager.get(), m);
    EXPECT_EQ(find<game::TriggerFrontBack>("Levels/Level1/FrontVolume")->triggerType, game::TriggerType::Back);
    // Nothing in the scene text sets this reference; the item found the manager by itself, and so
    // did the parked car below.
    EXPECT_EQ(find<game::CollisionItem>("Levels/Level1/Cone")->triggerManager.get(), m);
    auto* parked = find<game::CollisionItemCar>("Levels/Level1/ParkedCar");
    EXPECT_EQ(parked->triggerManager.get(), m);
    // The size alone would also pass for an entry whose path was not found, so the entry itself is
    // tested next.
    ASSERT_EQ(parked->AlarmLights.size(), 1u);
    EXPECT_TRUE(parked->AlarmLights[0]);
    EXPECT_EQ(find<game::Helper>("Levels/Level1/Arrow")->DistanceToHide, 6);

    auto* result = find<game::Success>("Systems");
    // Other code reaches the result component through this static reference, so it has to be the
    // one from the loaded scene.
    EXPECT_EQ(game::Success::instance.get(), result);
    EXPECT_EQ(result->manager.get(), m);
    EXPECT_EQ(result->garageName, "MainMenu");
    EXPECT_EQ(find<game::PauseMen>("Systems")->garageName, "MainMenu");
    EXPECT_TRUE(find<game::Timer>("Systems")->timerLabel);
    // The "enabled": false of the scene text must survive loading, because the mover is meant to
    // wait for its starter.
    EXPECT_FALSE(find<game::Move_Object_Reserved>("Props/Mover")->enabled());
    EXPECT_TRUE(world.findAny("Props/Second")->activeSelf());  // the reverse notice showed it
    EXPECT_NE(game::Ads_Manager::instance.get(), nullptr);
}

// Takes the real PropCar template through its whole run: parked and disabled, started by the
// player's arrival, wheels turning on the way, and at rest on the target. The empty test world has
// no scene loaded, so goal, starter and player are made by hand.
TEST_F(Wiring, ThePropCarTemplateDrivesToItsTargetWhenThePlayerArrives) {
    eng::TemplateFile* prefab = library.findTemplate("PropCar");
    ASSERT_NE(prefab, nullptr);
    eng::GameObject* car = prefab->instantiate(world, {0, 0, 0}, eng::quat(1, 0, 0, 0));
    ASSERT_NE(car, nullptr) << eng::Log::get().lines().back();
    eng::GameObject* goal = object("Goal");
    goal->transform().setPosition({6, 0, 0});
    auto* mover = car->getComponent<game::Move_Object_Reserved>();
    ASSERT_NE(mover, nullptr);
    EXPECT_FALSE(mover->enabled());
    // Set while the mover is still disabled, so the target is known before the first movement.
    mover->target = goal;
    EXPECT_EQ(car->getComponent<game::CollisionItemCar>()->AlarmLights.size(), 2u);
    auto* starter = object("Trigger")->addComponent<game::start_dummy_car>();
    starter->area_taker = car;
    eng::GameObject* body = object("Body");
    body->setTag("Player");
    // Half a second in which the car must not stir, so that the later movement can be put down to
    // the trigger.
    frames(30);
    EXPECT_EQ(car->transform().position(), eng::vec3(0, 0, 0));
    // Called directly with a collider tagged "Player", in place of an overlap found by the
    // physics.
    starter->onTriggerEnter(*body->addComponent<eng::BoxCollider>());
    eng::GameObject* wheel = car->findChild("Wheel0");
    ASSERT_NE(wheel, nullptr);
    frames(30);
    EXPECT_GT(car->transform().position().x, 0);
    // The wheel carries the rotating component during the drive and has lost it on arrival, so its
    // presence tells whether the wheel turns.
    EXPECT_NE(wheel->getComponent<game::rotate_wheel_reserve>(), nullptr);
    seconds(2.5f);
    // An exact comparison: the mover has to end on the target itself, neither short of it nor past
    // it. Together with the 30 frames above it has had 3 s for 6 units.
    EXPECT_EQ(car->transform().position(), eng::vec3(6, 0, 0));
    EXPECT_EQ(wheel->getComponent<game::rotate_wheel_reserve>(), nullptr);
}

// Works in two steps: it collects the material names that the vehicles' reflection probes list,
// then builds the parked cars and requires that no renderer uses one of them.
TEST_F(Wiring, ParkedCarsShowNoneOfThePlayersReflection) {
    // The player's probe picture goes on every object drawn with the materials it names; on a
    // parked car that would be the player's surroundings seen from the player's roof.
    std::set<std::string> probed;
    // A std::function, because the lambda calls itself by name. Missing keys fall back to an empty
    // array, so an object without components or children simply ends the descent.
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& o) {
        for (const auto& c : o.value("components", nlohmann::json::array()))
            if (c.value("type", "") == "ReflectionProbe")
                for (const auto& m : c.value("materials", nlohmann::json::array())) probed.insert(m.get<std::string>());
        for (const auto& ch : o.value("children", nlohmann::json::array())) walk(ch);
        // The top level of a template keeps its objects under "objects" and deeper levels under
        // "children", so both keys are followed.
        for (const auto& ch : o.value("objects", nlohmann::json::array())) walk(ch);
    };
    for (const char* vehicle : {"Car0", "Car1", "Car2", "Car3", "Bus0", "Truck0"}) {
        // Read as data: the vehicles' own components are not registered in this test.
        std::ifstream in(std::string("assets/templates/") + vehicle + ".json");
        ASSERT_TRUE(in) << vehicle;
        walk(nlohmann::json::parse(in));
    }
    // Guards the checks below: had the walk collected nothing, a count of 0 would hold for any
    // material and the test would pass without testing.
    ASSERT_TRUE(probed.count("Glass"));
    for (int i = 0; i < 6; ++i) {
        std::string name = "ParkedCar" + std::to_string(i);
        eng::TemplateFile* t = library.findTemplate(name);
        ASSERT_NE(t, nullptr) << name;
        eng::GameObject* car = t->instantiate(world, {0, 0, 0}, eng::quat(1, 0, 0, 0));
        ASSERT_NE(car, nullptr) << eng::Log::get().lines().back();
        int windows = 0;
        for (auto* r : car->getComponentsInChildren<eng::MeshRenderer>(true)) {
            // Stops here on a renderer without a material, since the next lines read its name.
            ASSERT_NE(r->material(), nullptr) << name << " " << r->gameObject().path();
            EXPECT_EQ(probed.count(r->material()->name), 0u) << name << " " << r->gameObject().path();
            // The comparison adds 1 for each window pane and 0 for the rest.
            windows += r->material()->name == "ParkedGlass";
        }
        // A parked car must have its own glass. Without this, a template that had lost its windows
        // would pass the check above.
        EXPECT_GT(windows, 0) << name;
    }
}

}  // namespace
