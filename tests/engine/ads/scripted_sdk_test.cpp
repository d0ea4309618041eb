// The SDK layer's own promises: events wait for the main thread's delivery, the scripted SDK does
// what its script says and when the test says, and "none" never fills.
#include "engine/ads/ads.h"
#include "engine/core/world.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace eng::ads;

// The second thread only posts. The join ends it before the queue and `ranOn` are read here, so
// nothing has to lock the vector, and an entry made before deliver() could only have come from the
// wrong thread. Each event records the thread it ran on, which must be this one.
TEST(EventQueue, EventsPostedOnAnotherThreadRunOnlyWhenTheMainThreadDelivers) {
    EventQueue q;
    std::vector<std::thread::id> ranOn;
    std::thread network([&] {
        for (int i = 0; i < 3; ++i) q.post([&] { ranOn.push_back(std::this_thread::get_id()); });
    });
    network.join();
    EXPECT_TRUE(ranOn.empty());
    EXPECT_EQ(q.pending(), 3u);
    EXPECT_EQ(q.deliver(), 3u);
    ASSERT_EQ(ranOn.size(), 3u);
    for (auto id : ranOn) EXPECT_EQ(id, std::this_thread::get_id());
}

// deliver() returns how many events it ran, and both calls must return 1: the first runs the outer
// event, the second the one it posted. An event that posts itself again therefore cannot keep a
// single delivery going for ever.
TEST(EventQueue, AnEventPostedWhileDeliveringWaitsForTheNextDelivery) {
    EventQueue q;
    int inner = 0;
    q.post([&] { q.post([&] { ++inner; }); });
    EXPECT_EQ(q.deliver(), 1u);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(q.deliver(), 1u);
    EXPECT_EQ(inner, 1);
}

// Records every event of the video object as text.
struct VideoLog {
    // The listeners hold the address of this object, so it must not be copied or moved and has to
    // be alive whenever the advert's events are delivered.
    std::vector<std::string> seen;
    explicit VideoLog(RewardBasedVideoAd& v) {
        v.onAdLoaded.add([this] { seen.push_back("loaded"); });
        v.onAdFailedToLoad.add([this](const std::string& m) { seen.push_back("failed " + m); });
        v.onAdOpened.add([this] { seen.push_back("opened"); });
        v.onAdStarted.add([this] { seen.push_back("started"); });
        v.onAdRewarded.add([this](const std::string& type, double amount) {
            seen.push_back("rewarded " + type + " " + std::to_string(int(amount)));
        });
        v.onAdClosed.add([this] { seen.push_back("closed"); });
        v.onAdLeavingApplication.add([this] { seen.push_back("left"); });
    }
};

// In each row the load is started, then ended by the test, then its event is delivered, with a
// check after every step. In the last row `fill` is true, yet failLoads() wins and its own text
// becomes the message.
TEST(ScriptedAds, TheTestDecidesWhenLoadsEndAndHow) {
    struct Row {
        const char* what;
        bool complete;  // completeLoads (as `fill` says) or failLoads
        bool fill;
        std::vector<std::string> events;
        bool loaded;
    } rows[] = {
        {"completed, filled", true, true, {"loaded"}, true},
        {"completed, not filled", true, false, {"failed No fill"}, false},
        {"failed by the test", false, true, {"failed timeout"}, false},
    };
    for (const Row& row : rows) {
        ScriptedAds sdk;
        // With -1 a load stays pending until completeLoads() or failLoads() is called, however
        // often events are delivered.
        sdk.loadFrames = -1;
        sdk.fill = row.fill;
        auto& v = sdk.rewardBasedVideo();
        VideoLog log(v);
        v.loadAd({}, "unit");
        sdk.deliverEvents();
        EXPECT_TRUE(log.seen.empty()) << row.what << ": nothing happens before the test says";
        EXPECT_EQ(sdk.pendingLoads(), 1u);
        if (row.complete) sdk.completeLoads();
        else sdk.failLoads("timeout");
        // The state changes as soon as the load ends, while the listeners hear of it only at the
        // next delivery. Between the two, isLoaded() is ahead of the events.
        EXPECT_EQ(v.isLoaded(), row.loaded) << row.what;
        EXPECT_TRUE(log.seen.empty()) << row.what << ": events wait for delivery";
        sdk.deliverEvents();
        EXPECT_EQ(log.seen, row.events) << row.what;
    }
}

// With loadFrames at 3, two steps leave the advert unloaded and the third both loads it and
// reports it. The SDK is installed in a world here, so world.step() delivers the events and no
// deliverEvents() call is needed.
TEST(ScriptedAds, LoadsEndAtTheStartOfTheCountedFrame) {
    for (int frames : {1, 3}) {
        eng::World world;
        auto& sdk = installScriptedAds(world);
        sdk.loadFrames = frames;
        auto ad = sdk.createInterstitial("unit");
        int loaded = 0;
        ad->onAdLoaded.add([&] { ++loaded; });
        ad->loadAd({});
        // Counts from 1, so it runs one step fewer than `frames`, and none at all when that is 1.
        for (int i = 1; i < frames; ++i) world.step(1 / 60.f);
        EXPECT_EQ(loaded, 0) << frames;
        EXPECT_FALSE(ad->isLoaded());
        world.step(1 / 60.f);
        EXPECT_EQ(loaded, 1) << frames;
        EXPECT_TRUE(ad->isLoaded());
    }
}

// With holdOpen set, a shown video stays up until closeShown(), and the test decides what happens
// in between. The events are compared in order, so a reward or a leave must come after "started"
// and before "closed".
TEST(ScriptedAds, AHeldVideoRewardsAndClosesWhenTheTestSays) {
    struct Row {
        const char* what;
        bool reward, leave;
        std::vector<std::string> events;
    } rows[] = {
        {"watched to the end", true, false, {"opened", "started", "rewarded coins 100", "closed"}},
        {"closed early", false, false, {"opened", "started", "closed"}},
        {"left the game, then closed", false, true, {"opened", "started", "left", "closed"}},
    };
    for (const Row& row : rows) {
        ScriptedAds sdk;
        sdk.loadFrames = 0;
        sdk.holdOpen = true;
        auto& v = sdk.rewardBasedVideo();
        VideoLog log(v);
        v.loadAd({}, "unit");
        sdk.deliverEvents();
        // Drops the "loaded" entry, leaving only what the show itself brings.
        log.seen.clear();
        v.show();
        EXPECT_TRUE(sdk.showing());
        EXPECT_FALSE(v.isLoaded()) << "one show per load";
        if (row.reward) {
            sdk.rewardShown();
            // A second call for the same showing must add nothing: the expected list has a single
            // reward.
            sdk.rewardShown();  // a video pays its reward once
        }
        if (row.leave) sdk.leaveApplication();
        sdk.closeShown();
        EXPECT_FALSE(sdk.showing());
        sdk.deliverEvents();
        EXPECT_EQ(log.seen, row.events) << row.what;
    }
}

// The SDK has to keep what it needs to report the close, since the handle is gone before
// closeShown(). With loadFrames at 0 the advert can be shown straight after loadAd(), without a
// delivery in between.
TEST(ScriptedAds, AnInterstitialDroppedWhileShownStillReportsItsClose) {
    ScriptedAds sdk;
    sdk.loadFrames = 0;
    sdk.holdOpen = true;
    std::vector<std::string> seen;
    auto ad = sdk.createInterstitial("unit");
    ad->onAdOpened.add([&] { seen.push_back("opened"); });
    ad->onAdClosed.add([&] { seen.push_back("closed"); });
    ad->loadAd({});
    ad->show();
    ad.reset();  // what the game does right after a show: it asks for the next one
    sdk.closeShown();
    sdk.deliverEvents();
    EXPECT_EQ(seen, (std::vector<std::string>{"opened", "closed"}));
}

// The counterpart of the test above: an advert dropped while still loading must stay silent,
// neither loaded nor failed. The listeners write to a local of the test, and the two steps give a
// late event the chance to arrive.
TEST(ScriptedAds, ADroppedAdvertHearsNothingOfItsLoad) {
    eng::World world;
    auto& sdk = installScriptedAds(world);
    auto ad = sdk.createInterstitial("unit");
    int heard = 0;
    ad->onAdLoaded.add([&] { ++heard; });
    ad->onAdFailedToLoad.add([&](const std::string&) { ++heard; });
    ad->loadAd({});
    ad.reset();
    world.step(1 / 60.f);
    world.step(1 / 60.f);
    EXPECT_EQ(heard, 0);
}

// The first show() comes while the load is pending and must not count, nor be remembered for
// later. Once loaded, the first of two calls uses the advert up, so the counter stops at 1 and
// isLoaded() is false again.
TEST(ScriptedAds, AnInterstitialIsShownOnceAndNotBeforeItLoads) {
    ScriptedAds sdk;
    sdk.loadFrames = -1;
    auto ad = sdk.createInterstitial("unit");
    ad->loadAd({});
    ad->show();
    EXPECT_EQ(sdk.counts.interstitialsShown, 0);
    sdk.completeLoads();
    ad->show();
    ad->show();
    EXPECT_EQ(sdk.counts.interstitialsShown, 1);
    EXPECT_FALSE(ad->isLoaded());
}

// The text given to installNoAds() comes back as the failure message of all three kinds of advert,
// in the order in which they were asked to load. Failures and the initialised callback both wait
// for the next step, so a caller is never called back from inside its own loadAd().
TEST(NoAds, EveryLoadFailsWithItsMessageAtTheNextFrame) {
    eng::World world;
    auto& none = installNoAds(world, "off");
    auto ad = none.createInterstitial("unit");
    auto banner = none.createBanner("unit", AdSize::banner(), AdPosition::Top);
    std::vector<std::string> seen;
    ad->onAdFailedToLoad.add([&](const std::string& m) { seen.push_back("interstitial " + m); });
    banner->onAdFailedToLoad.add([&](const std::string& m) { seen.push_back("banner " + m); });
    none.rewardBasedVideo().onAdFailedToLoad.add([&](const std::string& m) { seen.push_back("video " + m); });
    bool initialised = false;
    none.initialize([&] { initialised = true; });
    ad->loadAd({});
    banner->loadAd({});
    none.rewardBasedVideo().loadAd({}, "unit");
    EXPECT_TRUE(seen.empty());
    world.step(1 / 60.f);
    EXPECT_TRUE(initialised);
    EXPECT_EQ(seen, (std::vector<std::string>{"interstitial off", "banner off", "video off"}));
    EXPECT_FALSE(ad->isLoaded());
    EXPECT_FALSE(none.rewardBasedVideo().isLoaded());
    // Showing with nothing loaded has to be harmless, so that a game without adverts can make the
    // same calls as one with them.
    ad->show();
    none.rewardBasedVideo().show();
}

}  // namespace
