#include "engine/ads/ads.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/ads/ads_manager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using game::Ads_Manager;

struct Ads : ::testing::Test {
    Ads() {
        eng::Log::get().setEcho(false);
        eng::Log::get().clear();
        Ads_Manager::instance = nullptr;
        sdk = &eng::ads::installScriptedAds(world);
        world.addScene({"Menu", [this](eng::World& w) {
                            // The menu scene carries an advert manager of its own.
                            w.createObject("AdsAgain")->addComponent<Ads_Manager>();
                            return true;
                        }});
        world.addScene({"Level", [](eng::World&) { return true; }});
        manager = world.createObject("Ads")->addComponent<Ads_Manager>();
        manager->INTERSTITIALID = "interstitial-unit";
        manager->RevardedVideoID = "video-unit";
    }
    ~Ads() override { Ads_Manager::instance = nullptr; }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(1 / 60.f);
    }

    eng::World world;
    eng::ads::ScriptedAds* sdk = nullptr;
    Ads_Manager* manager = nullptr;
};

TEST_F(Ads, TheFirstManagerStaysTheInstanceAcrossLoads) {
    EXPECT_EQ(Ads_Manager::instance.get(), manager);
    eng::Ref<Ads_Manager> first(manager);
    world.loadSceneNow("Menu");
    world.loadSceneNow("Level");
    world.loadSceneNow("Menu");
    ASSERT_TRUE(first);
    EXPECT_EQ(Ads_Manager::instance.get(), manager);
    // The later copies are kept alive too, but never take over.
    EXPECT_EQ(world.findAll<Ads_Manager>().size(), 3u);
}

TEST_F(Ads, StartInitialisesAndLoadsOneOfEach) {
    frames(1);
    EXPECT_EQ(sdk->counts.initialized, 1);
    EXPECT_EQ(sdk->counts.interstitialLoads, 1);
    EXPECT_EQ(sdk->counts.videoLoads, 1);
    ASSERT_TRUE(manager->interstitial);
    EXPECT_EQ(manager->interstitial->unitId(), "interstitial-unit");
    EXPECT_FALSE(manager->interstitial->isLoaded());
    frames(1);
    EXPECT_TRUE(manager->interstitial->isLoaded());
}

TEST_F(Ads, InterstitialIsShownWhenReadyAndReplacedEveryTime) {
    struct Row {
        int framesBefore;  // 1: still loading, 2: loaded
        int shown;
    } rows[] = {{1, 0}, {2, 1}};
    for (const Row& row : rows) {
        eng::World w;
        Ads_Manager::instance = nullptr;
        auto& s = eng::ads::installScriptedAds(w);
        auto* m = w.createObject("Ads")->addComponent<Ads_Manager>();
        for (int i = 0; i < row.framesBefore; ++i) w.step(1 / 60.f);
        const eng::ads::InterstitialAd* before = m->interstitial.get();
        m->ShowInterstitial();
        EXPECT_EQ(s.counts.interstitialsShown, row.shown);
        EXPECT_EQ(s.counts.interstitialsCreated, 2);
        EXPECT_NE(m->interstitial.get(), before);
        // Asked again at once: the new one is still loading, nothing is shown.
        m->ShowInterstitial();
        EXPECT_EQ(s.counts.interstitialsShown, row.shown);
    }
}

TEST_F(Ads, VideoIsShownOnlyWhenLoadedAndTheNextIsLoadedEveryTime) {
    sdk->fill = false;
    frames(2);
    manager->ShowVideoAd();
    EXPECT_EQ(sdk->counts.videosShown, 0);
    EXPECT_EQ(sdk->counts.videoLoads, 2);
    sdk->fill = true;
    frames(1);
    manager->ShowVideoAd();
    EXPECT_EQ(sdk->counts.videosShown, 1);
    EXPECT_EQ(sdk->counts.videoLoads, 3);
}

TEST_F(Ads, ScriptedVideoRewardsBeforeClosingOnlyWhenWatched) {
    struct Row {
        bool watch;
        std::vector<std::string> events;
    } rows[] = {{true, {"opened", "started", "rewarded coins 100", "closed"}},
                {false, {"opened", "started", "closed"}}};
    for (const Row& row : rows) {
        eng::ads::ScriptedAds s;
        s.loadFrames = 0;
        s.watchToEnd = row.watch;
        auto& v = s.rewardBasedVideo();
        std::vector<std::string> seen;
        v.onAdOpened.add([&] { seen.push_back("opened"); });
        v.onAdStarted.add([&] { seen.push_back("started"); });
        v.onAdRewarded.add([&](const std::string& type, double amount) {
            seen.push_back("rewarded " + type + " " + std::to_string(int(amount)));
        });
        v.onAdClosed.add([&] { seen.push_back("closed"); });
        v.loadAd({}, "unit");
        ASSERT_TRUE(v.isLoaded());
        v.show();
        EXPECT_EQ(seen, row.events);
        EXPECT_FALSE(v.isLoaded());
    }
}

TEST_F(Ads, ADroppedAdvertHearsNothingOfItsLoad) {
    auto ad = sdk->createInterstitial("unit");
    int loaded = 0;
    ad->onAdLoaded.add([&] { ++loaded; });
    ad->loadAd({});
    ad.reset();
    frames(2);
    EXPECT_EQ(loaded, 0);
}

TEST(AdsWithoutSdk, RequestsDoNothingAndSayWhyOnce) {
    eng::Log::get().setEcho(false);
    eng::Log::get().clear();
    Ads_Manager::instance = nullptr;
    {
        eng::World world;
        auto* m = world.createObject("Ads")->addComponent<Ads_Manager>();
        world.step(1 / 60.f);
        m->ShowInterstitial();
        m->ShowVideoAd();
        game::requestInterstitial();
        int lines = 0;
        for (auto& l : eng::Log::get().lines())
            if (l.find("no advert SDK") != std::string::npos) ++lines;
        EXPECT_EQ(lines, 1);
    }
    Ads_Manager::instance = nullptr;
    game::requestInterstitial();  // no manager at all: nothing happens
}

TEST(AdsNone, EveryLoadFailsWithItsMessage) {
    eng::ads::NoAds none("off");
    auto ad = none.createInterstitial("unit");
    std::string message;
    ad->onAdFailedToLoad.add([&](const std::string& m) { message = m; });
    ad->loadAd({});
    EXPECT_EQ(message, "off");
    EXPECT_FALSE(ad->isLoaded());
    ad->show();
}

}  // namespace
