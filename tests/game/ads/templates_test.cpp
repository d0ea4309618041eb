// The shipped prompt and advert templates, worked through the UI as a player would.
#include "engine/ads/house_ads.h"
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/data/scene_library.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/ads/ads_manager.h"
#include "game/ads/rate_us.h"
#include "tests/support/small_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

namespace ui = eng::ui;
// Loads the real templates from the assets directory and presses their buttons with queued pointer
// events, then checks the preferences, opened addresses and visible objects. The component types
// have to be registered before a template is instantiated, and the UI system has to be installed
// before a click can land. Time has two sources here: frames drive the advert's load and playback,
// while the settable clock drives the 24-hour countdown.
constexpr float kDt = 1 / 60.f;

using support::assetsDir;

void registerOnce() {
    // A static local is initialised once per process, so later fixtures do not register the same
    // types again in the global registry.
    static bool done = [] {
        auto& r = eng::TypeRegistry::global();
        ui::registerUiTypes(r);
        eng::ads::registerHouseAdTypes(r);
        game::registerAdsManager(r);
        game::registerRateUs(r);
        return true;
    }();
    (void)done;
}

struct Templates : ::testing::Test {
    Templates() {
        registerOnce();
        eng::Log::get().setEcho(false);
        eng::Log::get().clear();
        game::Ads_Manager::instance = nullptr;
        prefs = world.addService(std::make_unique<eng::Prefs>(":memory:"));
        platform = world.addService(std::make_unique<eng::Platform>());
        eng::installInput(world);
        eng::AppOptions o;
        o.headless = true;
        o.assetsDir = assetsDir();
        uiSystem = &ui::installUi(world, o);
        library = world.addService(std::make_unique<eng::SceneLibrary>(assetsDir()));
        world.setClock([this] { return now; });
        world.addScene({"Menu", [this](eng::World& w) {
                            eng::TemplateFile* t = library->findTemplate("RateUsPrompt");
                            // A missing template makes the scene load fail, which startMenu
                            // reports, instead of dereferencing null.
                            return t && t->instantiate(w, eng::vec3(0), eng::quat(1, 0, 0, 0));
                        }});
    }
    ~Templates() override {
        game::Ads_Manager::instance = nullptr;
        game::RateUsController::Instance = nullptr;
        game::UnlockTime::Instance = nullptr;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kDt);
    }
    void click(const std::string& path) {
        eng::GameObject* go = world.find(path);
        ASSERT_TRUE(go) << path;
        // Aiming at the laid-out centre makes the click pass through real hit testing, so a button
        // that is covered or misplaced fails the test.
        eng::vec2 p = go->getComponent<ui::RectTransform>()->screenCenter();
        uiSystem->queuePointer(9, ui::PointerPhase::Down, p);
        // Press and release go into separate frames, so the UI handles them as two steps.
        frames(1);
        uiSystem->queuePointer(9, ui::PointerPhase::Up, p);
        frames(1);
    }
    void startMenu() {
        ASSERT_TRUE(world.loadSceneNow("Menu"));
        frames(1);
    }
    // Relies on find passing over inactive objects: a hidden panel gives null, just like an absent
    // one.
    bool promptShown() const { return world.find("RateUsPrompt/Panel") != nullptr; }

    eng::World world;
    eng::Prefs* prefs = nullptr;
    eng::Platform* platform = nullptr;
    ui::UiSystem* uiSystem = nullptr;
    eng::SceneLibrary* library = nullptr;
    std::int64_t now = 1781000000ll * 1000000;
};

TEST_F(Templates, ThePromptComesOnTheFifthStartAndItsButtonsWork) {
    for (int i = 0; i < 4; ++i) {
        startMenu();
        EXPECT_FALSE(promptShown()) << i;
    }
    startMenu();
    ASSERT_TRUE(promptShown());
    click("RateUsPrompt/Panel/Box/RateNow");
    EXPECT_FALSE(promptShown());
    EXPECT_EQ(platform->openedURLs.size(), 1u);
    EXPECT_TRUE(prefs->hasKey("RateUsLastTicks"));

    // One day and one second, just past the 24-hour wait.
    now += 86401ll * 1000000;
    startMenu();
    ASSERT_TRUE(promptShown());
    click("RateUsPrompt/Panel/Box/Later");
    EXPECT_FALSE(promptShown());
    EXPECT_EQ(prefs->getInt("RateCount"), 0);
    EXPECT_FALSE(prefs->hasKey("RateUsLastTicks"));
}

// The balance goes 300, 400 at the end of the video, 500 on closing, then 600, because the second
// video is closed before its end and earns the closing half alone.
TEST_F(Templates, AHouseVideoFromTheManagerPaysWhenWatchedAndClosed) {
    eng::ads::HouseAdsSettings s;
    s.loadDelay = 1;
    s.videoSeconds = 5;
    eng::ads::installHouseAds(world, s);
    prefs->setInt("Coins", 300);
    auto* manager = world.createObject("Ads")->addComponent<game::Ads_Manager>();
    // About 72 frames, or 1.2 seconds, which covers the one-second load delay with a little to
    // spare.
    frames(int(1.2f / kDt));
    manager->ShowVideoAd();
    EXPECT_TRUE(world.find("HouseAdvert")) << "the manager returns with the video on screen";
    // Runs just past the five-second video, so the reward has been paid while the advert is still
    // open.
    frames(int(5.2f / kDt));
    EXPECT_EQ(prefs->getInt("Coins"), 400) << "rewarded at the end";
    click("HouseAdvert/Panel/Close");
    EXPECT_EQ(prefs->getInt("Coins"), 500) << "and again when closed";
    EXPECT_FALSE(world.find("HouseAdvert"));
    EXPECT_TRUE(eng::Log::get().contains("HandleRewardBasedVideoRewarded event received for 100 coins"));

    // The next video was asked for at the show, and has loaded by now.
    manager->ShowVideoAd();
    // One second into a five-second video, too early for the reward.
    frames(int(1 / kDt));
    click("HouseAdvert/Panel/Close");
    EXPECT_EQ(prefs->getInt("Coins"), 600) << "closed early pays 100";
}

}  // namespace
