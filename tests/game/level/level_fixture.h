// A small gameplay level built in code: the manager and its panels, texts and sounds, the park
// marking, the result and pause components, a player body and an advert manager over the
// scripted SDK. Frames are stepped at a fixed 1/60 s; the store is in memory; the log is silent.
#pragma once

#include "engine/ads/ads.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/ads/ads_manager.h"
#include "game/level/level_module.h"
#include "game/level/parking_manager.h"
#include "tests/support/small_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lt {

using support::kDt;

// Each scene's constructor calls this, but the type registry is global and outlives the scenes.
// The flag limits registration to one pass per process.
inline void registerOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    game::registerLevelTypes(eng::TypeRegistry::global());
    game::registerAdsManager(eng::TypeRegistry::global());
}

/// A silent clip long enough that a source stays "playing" for the whole test.
inline eng::AudioClip* makeClip(const char* name) {
    // 600000 samples at 1000 per second are 600 s of silence. The clip is never deleted: the
    // static pointers in successClip() and lostClip() keep it for the whole run.
    auto* c = new eng::AudioClip();
    c->name = name;
    c->sampleRate = 1000;
    c->samples.assign(600000, 0);
    return c;
}

// Returns the same pointer on every call, so a test can compare a source's clip by address to tell
// which sound was chosen.
inline eng::AudioClip* successClip() {
    static eng::AudioClip* c = makeClip("success");
    return c;
}
inline eng::AudioClip* lostClip() {
    static eng::AudioClip* c = makeClip("lost");
    return c;
}

// Deliberately free of gtest, so a table test can build a new scene for each row. Bare and Level
// combine it with ::testing::Test for TEST_F.
class SceneBase : public support::SmallWorld {
public:
    SceneBase() {
        registerOnce();
        prefs = &store();
        // The scripted adverts go in before derived classes create an Ads_Manager, so the manager
        // finds them from its first frame.
        ads = &eng::ads::installScriptedAds(world);
        // This builder only counts and creates no objects; derived classes and tests add theirs
        // after the load, so a reload does not bring them back. It captures this, so the scene has
        // to stay at its address.
        world.addScene({"Level", [this](eng::World&) {
                            ++levelBuilds;
                            return true;
                        }});
        world.addScene({"Garage Bus", [](eng::World&) { return true; }});
        world.addScene({"MainMenu", [](eng::World&) { return true; }});
        world.loadSceneNow("Level");
    }
    // The instance pointer is static and would otherwise still point at this scene's manager when
    // the next scene is built.
    ~SceneBase() override { game::Ads_Manager::instance = nullptr; }

    float now() const { return world.time().time; }

    eng::GameObject* object(const std::string& name, eng::GameObject* parent = nullptr, bool active = true) {
        eng::GameObject* go = world.createObject(name, parent);
        // The object is switched off before the caller adds components, so these join an inactive
        // object.
        if (!active) go->setActive(false);
        return go;
    }
    eng::ui::Text* text(const std::string& name, eng::GameObject* parent = nullptr) {
        return object(name, parent)->addComponent<eng::ui::Text>();
    }
    eng::AudioSource* source(eng::GameObject* go) {
        auto* s = go->addComponent<eng::AudioSource>();
        // Without this, a source could start by itself and isPlaying() would no longer prove that
        // game code played it.
        s->playOnAwake = false;
        return s;
    }

    eng::Prefs* prefs = nullptr;
    eng::ads::ScriptedAds* ads = nullptr;
    int levelBuilds = 0;  ///< how often the scene "Level" was built (a reload adds one)
};

/// The level manager with every reference of a real level, plus the result component, the
/// player's body and an advert manager.
class LevelScene : public SceneBase {
public:
    // Panels come first, then the manager with its references. No frame runs in here, so a test
    // can still change manager fields or stored values before the manager's first frame.
    LevelScene() {
        eng::GameObject* canvas = object("Canvas");
        finish = object("Finish", canvas, false);
        award = text("Award", finish);
        best = text("Best", finish);
        current = text("Current", finish);
        coinsText = text("Coins", finish);
        status = text("Status", finish);
        star1 = object("One", finish, false);
        star2 = object("Two", finish, false);
        star3 = object("Three", finish, false);
        confirm = object("Confirm", canvas, false);
        count = text("Count", confirm);
        drive = object("Drive", canvas);
        seatBelt = object("SeatBelt", drive)->addComponent<eng::ui::Button>();
        failed = object("Failed", canvas, false);
        clock = object("Clock", canvas, false);
        clockText = text("Text", clock);
        hits = text("Hits", canvas);

        mark = object("Mark")->addComponent<eng::MeshRenderer>();
        markMaterial.name = "ParkMark";
        // The material is a member of the scene, so tests can read the mark's colour directly.
        mark->setMaterial(&markMaterial);
        arrow = object("Arrow");

        managerObject = object("Manager");
        managerObject->setTag("Manager");
        alarm = source(object("Alarm", managerObject));
        alarm->clip = successClip();
        manager = managerObject->addComponent<game::ParkingManager>();
        manager->FinishMenu = finish;
        manager->TimerCountMen = confirm;
        manager->Controller = drive;
        manager->FailedMenu = failed;
        manager->CountDownText = count;
        manager->CollistionCountText = hits;
        manager->FinishScoreText = award;
        manager->ParkRenderer = mark;
        manager->Helper = arrow;
        manager->AlarmSound = alarm;
        manager->star1 = star1;
        manager->star2 = star2;
        manager->star3 = star3;
        manager->clipSucces = successClip();
        manager->clipLost = lostClip();
        manager->TimeDownMenu = clock;
        manager->bestTime = best;
        manager->currentTime = current;
        manager->seatbelt_btn = &seatBelt->gameObject();
        manager->_text = clockText;
        // The default countdown is 1:30. It runs only after the seat belt button is pressed, so a
        // run without the belt records this full time.
        manager->minutes = 1;
        manager->seconds = 30;

        // The result component has an object of its own, so a test can destroy it and leave the
        // manager intact.
        eng::GameObject* systems = object("Systems");
        success = systems->addComponent<game::Success>();
        success->LoadingTXT = status;
        success->coinstext = coinsText;

        eng::GameObject* adsObject = object("Ads");
        adsManager = adsObject->addComponent<game::Ads_Manager>();

        player = object("Player");
        player->setTag("Player");
        body = player->addComponent<eng::Rigidbody>();
        // Nothing lies under the player, so with gravity it would fall while the frames are
        // stepped.
        body->useGravity = false;
    }

    // Sets all six flags together in place of real park sensors, so the manager sees the vehicle
    // as fully parked or not parked at all. The change is noticed in the next frame.
    void park(bool on) {
        manager->t0 = manager->t1 = manager->t2 = manager->t3 = on;
        manager->tFront = manager->tBack = on;
    }
    /// Game time from start to finish of a parked run in whole frames: 4 s, rounded up.
    static int confirmFrames() { return int(4 / kDt + 0.999f); }

    eng::GameObject *finish, *star1, *star2, *star3, *confirm, *drive, *failed, *clock, *arrow;
    eng::ui::Text *award, *best, *current, *coinsText, *status, *count, *clockText, *hits;
    eng::ui::Button* seatBelt;
    eng::MeshRenderer* mark;
    eng::Material markMaterial;
    eng::GameObject* managerObject;
    eng::AudioSource* alarm;
    game::ParkingManager* manager;
    game::Success* success;
    game::Ads_Manager* adsManager;
    eng::GameObject* player;
    eng::Rigidbody* body;
};

// For tests that need the world, store and adverts but place their own objects. Level below adds
// the complete manager set-up.
struct Bare : ::testing::Test, SceneBase {};
struct Level : ::testing::Test, LevelScene {};

}  // namespace lt
