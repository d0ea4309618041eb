// The advert manager on the scripted SDK: call order, show-then-request, coin payments, the
// single manager of a run, and its log lines.
#include "engine/ads/ads.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/prefs/prefs.h"
#include "game/ads/ads_manager.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using game::Ads_Manager;

// Runs the advert manager against a scripted SDK and checks what comes out: the SDK's call list
// and counters, the log lines and the Coins balance. The fixture's world owns the store, the SDK
// and the manager. Ids are assigned after the component is added and still reach the SDK, because
// the manager starts in the first frame. From there a show call also asks for the next advert, and
// handlers run in later frames, so tests step the world before they look at coins. The static
// instance outlives any world, so tests with their own worlds clear it first.
struct Ads : ::testing::Test {
    Ads() {
        eng::Log::get().setEcho(false);
        eng::Log::get().clear();
        Ads_Manager::instance = nullptr;
        prefs = world.addService(std::make_unique<eng::Prefs>(":memory:"));
        sdk = &eng::ads::installScriptedAds(world);
        world.addScene({"Menu", [](eng::World& w) {
                            // The menu scene carries an advert manager of its own.
                            auto* m = w.createObject("AdsAgain")->addComponent<Ads_Manager>();
                            m->RevardedVideoID = "menu-video-unit";
                            return true;
                        }});
        world.addScene({"Level", [](eng::World&) { return true; }});
        manager = world.createObject("Ads")->addComponent<Ads_Manager>();
        manager->BANNERID = "banner-unit";
        manager->INTERSTITIALID = "interstitial-unit";
        manager->RevardedVideoID = "video-unit";
    }
    // The body runs before the members are destroyed, so the static pointer is cleared while the
    // world still exists.
    ~Ads() override { Ads_Manager::instance = nullptr; }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(1 / 60.f);
    }
    /// The manager's own log lines, in order.
    static std::vector<std::string> handlerLines() {
        // Keeps lines that have the prefix at position 0, so SDK, scene and refusal messages do
        // not disturb the exact sequences compared below.
        std::vector<std::string> out;
        for (auto& l : eng::Log::get().lines())
            if (l.rfind("Handle", 0) == 0) out.push_back(l);
        return out;
    }
    // A key that was not set reads as 0; the total of 200 expected in the handler log test relies
    // on that.
    int coins() const { return prefs->getInt("Coins"); }

    eng::World world;
    // The raw pointers below are borrowed: the world owns the services and the object behind the
    // manager, so none of them may be used after it.
    eng::Prefs* prefs = nullptr;
    eng::ads::ScriptedAds* sdk = nullptr;
    Ads_Manager* manager = nullptr;
};

TEST_F(Ads, StartCallsTheSdkInOrderAndSubscribesEveryHandlerOnce) {
    frames(1);
    EXPECT_EQ(sdk->calls, (std::vector<std::string>{"initialize", "createInterstitial interstitial-unit",
                                                    "interstitial.loadAd", "rewardBasedVideo",
                                                    "video.loadAd video-unit"}));
    ASSERT_TRUE(manager->interstitial);
    auto& ad = *manager->interstitial;
    // The sizes are copied into a list, so one loop covers all five events. A size of 2 would mean
    // that one event runs its handler twice.
    for (size_t n : {ad.onAdLoaded.size(), ad.onAdFailedToLoad.size(), ad.onAdOpened.size(), ad.onAdClosed.size(),
                     ad.onAdLeavingApplication.size()})
        EXPECT_EQ(n, 1u);
    ASSERT_EQ(manager->rewardBasedVideo, &sdk->rewardBasedVideo());
    auto& v = *manager->rewardBasedVideo;
    for (size_t n : {v.onAdLoaded.size(), v.onAdFailedToLoad.size(), v.onAdOpened.size(), v.onAdStarted.size(),
                     v.onAdRewarded.size(), v.onAdClosed.size(), v.onAdLeavingApplication.size()})
        EXPECT_EQ(n, 1u);
    // Later loads do not subscribe again.
    manager->ShowVideoAd();
    // Both calls ask for another load on the same video object. If subscribing were part of
    // loading, the counts would grow here and a single video would pay several times.
    manager->ShowVideoAd();
    EXPECT_EQ(v.onAdRewarded.size(), 1u);
    EXPECT_EQ(v.onAdClosed.size(), 1u);
}

// The start creates interstitial 1 and the two presses create 2 and 3, whatever was shown. The
// second press never adds a show, because the advert requested by the first press has had no frame
// in which to load.
TEST_F(Ads, PauseTwiceQuicklyShowsAtMostOneInterstitialAndRequestsAfterEachPress) {
    struct Row {
        const char* what;
        int framesBefore;  // 1: the first interstitial still loading, 2: loaded
        int shown;
    } rows[] = {{"still loading", 1, 0}, {"loaded", 2, 1}};
    for (const Row& row : rows) {
        eng::World w;
        // The free function called below takes no manager and works through the static instance,
        // so the pointer must not still refer to the fixture's manager.
        Ads_Manager::instance = nullptr;
        auto& s = eng::ads::installScriptedAds(w);
        auto* m = w.createObject("Ads")->addComponent<Ads_Manager>();
        for (int i = 0; i < row.framesBefore; ++i) w.step(1 / 60.f);
        // Kept for comparing addresses; the press replaces the advert, so this pointer must not be
        // dereferenced afterwards.
        const eng::ads::InterstitialAd* first = m->interstitial.get();
        game::requestInterstitial();  // the pause button
        EXPECT_EQ(s.counts.interstitialsShown, row.shown) << row.what;
        EXPECT_EQ(s.counts.interstitialsCreated, 2) << row.what;
        EXPECT_NE(m->interstitial.get(), first) << row.what << ": replaced whether shown or not";
        game::requestInterstitial();  // pressed again at once: the new one is still loading
        EXPECT_EQ(s.counts.interstitialsShown, row.shown) << row.what;
        EXPECT_EQ(s.counts.interstitialsCreated, 3) << row.what;
        EXPECT_EQ(s.counts.interstitialLoads, 3) << row.what;
    }
    Ads_Manager::instance = nullptr;
}

// A video pays in two halves, 100 for the reward and 100 for the close. From 50 coins, watching to
// the end gives 250, closing early gives 150, and a video that did not load leaves 50.
TEST_F(Ads, AVideoPays200WhenWatched100WhenClosedEarlyAndNothingWhenNotReady) {
    struct Row {
        const char* what;
        bool fill, watch;
        int paid;
        bool shown;
    } rows[] = {
        {"watched to the end", true, true, 200, true},
        {"closed early", true, false, 100, true},
        {"not ready", false, true, 0, false},
    };
    for (const Row& row : rows) {
        eng::World w;
        Ads_Manager::instance = nullptr;
        auto* store = w.addService(std::make_unique<eng::Prefs>(":memory:"));
        store->setInt("Coins", 50);
        auto& s = eng::ads::installScriptedAds(w);
        s.fill = row.fill;
        s.watchToEnd = row.watch;
        // An amount unlike 100 shows that the payment is fixed: if the SDK's figure were used, the
        // first row would end at 157 instead of 250.
        s.rewardAmount = 7;  // the SDK's amount is only logged
        auto* m = w.createObject("Ads")->addComponent<Ads_Manager>();
        // The first frame starts the manager and requests the video, the second lets the load
        // succeed or fail.
        w.step(1 / 60.f);
        w.step(1 / 60.f);
        m->ShowVideoAd();
        EXPECT_EQ(s.counts.videosShown, row.shown ? 1 : 0) << row.what;
        // One load comes from the start and one from the show, even when there was nothing to
        // show.
        EXPECT_EQ(s.counts.videoLoads, 2) << row.what << ": the next video is asked for in every case";
        for (int i = 0; i < 3; ++i) w.step(1 / 60.f);
        EXPECT_EQ(store->getInt("Coins"), 50 + row.paid) << row.what;
    }
    Ads_Manager::instance = nullptr;
}

// Starting 150 below the maximum, the first 100 fits and leaves room for 50, so the second 100 has
// to stop at the maximum instead of turning negative.
TEST_F(Ads, AWatchedVideoNeverWrapsTheBalance) {
    struct Row {
        int before, after;
    } rows[] = {{0, 200}, {std::numeric_limits<int>::max() - 150, std::numeric_limits<int>::max()}};
    for (const Row& row : rows) {
        // Needed in both rows: first for the start and its load, then for the video that the
        // previous row's show asked for.
        frames(2);
        prefs->setInt("Coins", row.before);
        manager->ShowVideoAd();
        frames(3);
        EXPECT_EQ(coins(), row.after) << row.before;
    }
}

// Callers can rely on an unchanged balance when the show returns, since the payment waits for the
// next step.
TEST_F(Ads, EventsArriveAtTheNextFrameNotInsideTheShow) {
    frames(2);
    int before = coins();
    manager->ShowVideoAd();
    EXPECT_EQ(coins(), before) << "the caller returns before any handler runs";
    frames(1);
    EXPECT_EQ(coins(), before + 200);
}

TEST_F(Ads, ASecondManagerRemovesItselfSoAVideoPaysOnce) {
    frames(1);
    // The reference tells whether the component survived the scene changes; it is checked before
    // the raw pointer is used again.
    eng::Ref<Ads_Manager> first(manager);
    // Menu brings a rival manager on both visits, while Level brings none, so the first one has to
    // survive all three loads and turn away a newcomer twice.
    for (const char* scene : {"Menu", "Level", "Menu"}) {
        ASSERT_TRUE(world.loadSceneNow(scene));
        frames(2);
    }
    ASSERT_TRUE(first);
    EXPECT_EQ(Ads_Manager::instance.get(), manager);
    EXPECT_EQ(world.findAll<Ads_Manager>().size(), 1u);
    EXPECT_TRUE(eng::Log::get().contains("an advert manager is already running"));
    EXPECT_EQ(sdk->counts.initialized, 1);
    EXPECT_EQ(sdk->rewardBasedVideo().onAdClosed.size(), 1u);
    int before = coins();
    manager->ShowVideoAd();
    frames(1);
    // A rival left subscribed to the shared video object would pay as well and make this 400.
    EXPECT_EQ(coins(), before + 200);
}

// Loads and closing are driven by hand here, so the order of the log lines follows from the order
// of the steps. The total of 200 comes from the one video; closing the interstitial pays nothing.
TEST_F(Ads, EveryHandlerLogsItsLineIncludingForAnInterstitialAlreadyReplaced) {
    sdk->holdOpen = true;
    // Loads stay pending until failLoads or completeLoads is called, which lets the test choose
    // the frame of every result.
    sdk->loadFrames = -1;
    frames(1);
    // Fails both requests made at the start, the interstitial and the video, hence the two error
    // lines.
    sdk->failLoads("Network error");
    frames(1);
    manager->ShowInterstitial();  // not loaded: nothing shown, a new one asked for
    manager->ShowVideoAd();
    sdk->completeLoads();
    frames(1);
    // This shows the loaded advert and replaces it in the same call. The opened, leaving and
    // closed lines that follow therefore come from an advert the manager no longer holds as its
    // current one.
    manager->ShowInterstitial();
    frames(1);
    sdk->leaveApplication();
    sdk->closeShown();
    frames(1);
    // Finishes the replacement interstitial, which gives the second HandleAdLoaded line. The video
    // had already loaded in the earlier round.
    sdk->completeLoads();
    frames(1);
    manager->ShowVideoAd();
    frames(1);
    sdk->rewardShown();
    sdk->leaveApplication();
    sdk->closeShown();
    frames(1);
    EXPECT_EQ(handlerLines(), (std::vector<std::string>{
                                  "HandleFailedToReceiveAd event received with message: Network error",
                                  "HandleRewardBasedVideoFailedToLoad event received with message: Network error",
                                  "HandleAdLoaded event received",
                                  "HandleRewardBasedVideoLoaded event received",
                                  "HandleAdOpened event received",
                                  "HandleAdLeavingApplication event received",
                                  "HandleAdClosed event received",
                                  "HandleAdLoaded event received",
                                  "HandleRewardBasedVideoOpened event received",
                                  "HandleRewardBasedVideoStarted event received",
                                  "HandleRewardBasedVideoRewarded event received for 100 coins",
                                  "HandleRewardBasedVideoLeftApplication event received",
                                  "HandleRewardBasedVideoClosed event received",
                              }));
    EXPECT_EQ(coins(), 200);
}

TEST_F(Ads, ABannerIsRequestedAtTheTopAndHidden) {
    frames(1);
    // Drops the calls made by the start, so the list compared below holds banner calls alone.
    sdk->calls.clear();
    manager->HideBanner();  // none yet: nothing to do
    manager->ShowBanner();
    frames(1);
    manager->HideBanner();
    EXPECT_EQ(sdk->calls, (std::vector<std::string>{"createBanner banner-unit top", "banner.loadAd", "banner.destroy"}));
    EXPECT_EQ(handlerLines().back(), "HandleAdLoaded event received");
    EXPECT_EQ(sdk->counts.bannersDestroyed, 1);
}

// The shortest text that still identifies the value: no trailing zeros for 100 or 2.5, no binary
// noise for 0.1, and an exponent once the number is as large as 1e21.
TEST(RewardAmount, PrintsInItsShortestForm) {
    struct Row {
        double amount;
        const char* text;
    } rows[] = {{100, "100"}, {2.5, "2.5"}, {0.1, "0.1"}, {0, "0"}, {1e21, "1e+21"}};
    for (const Row& row : rows) EXPECT_EQ(game::formatRewardAmount(row.amount), row.text);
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
        m->ShowBanner();
        m->HideBanner();
        game::requestInterstitial();
        int lines = 0;
        for (auto& l : eng::Log::get().lines())
            if (l.find("no advert SDK") != std::string::npos) ++lines;
        // Five requests were made, four on the manager and one through the free function, and they
        // share a single explanation.
        EXPECT_EQ(lines, 1);
    }
    Ads_Manager::instance = nullptr;
    game::requestInterstitial();  // no manager at all: nothing happens
}

}  // namespace
