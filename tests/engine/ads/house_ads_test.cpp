// House adverts on a headless world with the real UI and the shipped advert templates.
#include "engine/ads/house_ads.h"
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/data/scene_library.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "tests/support/small_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace eng::ads;
namespace ui = eng::ui;
// The step that frames() takes and framesFor() divides by. Both must use the same value, or a wait
// given in seconds would run the wrong number of frames.
constexpr float kDt = 1 / 60.f;

using support::assetsDir;

// The type registry is global to the process while each test builds its own world, so the
// registration hangs on a function-local static: its initialiser runs at the first call and is
// skipped at later ones.
void registerOnce() {
    static bool done = [] {
        ui::registerUiTypes(eng::TypeRegistry::global());
        registerHouseAdTypes(eng::TypeRegistry::global());
        return true;
    }();
    (void)done;
}

// Everything the house adverts use, and the events they report, as text.
class HouseWorld {
public:
    // Has to run before the other members are used, since the three pointers are null until then.
    // The log is cleared first so that a test counting warnings sees just those of its own world,
    // and the adverts are installed last, when platform, input, UI and scene library are already
    // in the world. "Other" is a scene whose loader builds nothing, there to be switched to.
    void install(HouseAdsSettings s = {}) {
        registerOnce();
        eng::Log::get().setEcho(false);
        eng::Log::get().clear();
        platform = world.addService<eng::Platform>(std::make_unique<eng::Platform>());
        eng::installInput(world);
        eng::AppOptions o;
        o.headless = true;
        o.assetsDir = assetsDir();
        uiSystem = &ui::installUi(world, o);
        world.addService(std::make_unique<eng::SceneLibrary>(assetsDir()));
        world.addScene({"Other", [](eng::World&) { return true; }});
        sdk = &installHouseAds(world, s);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kDt);
    }
    // Presses and releases on the centre of the object at this path, with a frame after each so
    // that the UI handles them as two separate steps. The object must have a RectTransform. A
    // failed ASSERT here leaves only this function, and the calling test goes on.
    void click(const std::string& path) {
        eng::GameObject* go = world.find(path);
        ASSERT_TRUE(go) << path;
        auto* rt = go->getComponent<ui::RectTransform>();
        ASSERT_TRUE(rt) << path;
        // Taken once, before any frame runs, so the release lands on the same spot as the press
        // even if the press changes the layout.
        eng::vec2 p = rt->screenCenter();
        uiSystem->queuePointer(7, ui::PointerPhase::Down, p);
        frames(1);
        uiSystem->queuePointer(7, ui::PointerPhase::Up, p);
        frames(1);
    }
    // The listeners capture this object and a copy of the name, not the advert. A test may
    // therefore drop its advert handle and still find later events in `seen`.
    template <class Ad>
    void listen(Ad& ad, const std::string& who) {
        ad.onAdLoaded.add([this, who] { seen.push_back(who + " loaded"); });
        ad.onAdFailedToLoad.add([this, who](const std::string& m) { seen.push_back(who + " failed: " + m); });
        ad.onAdOpened.add([this, who] { seen.push_back(who + " opened"); });
        ad.onAdClosed.add([this, who] { seen.push_back(who + " closed"); });
        ad.onAdLeavingApplication.add([this, who] { seen.push_back(who + " left"); });
    }
    // The SDK hands out its video advert by reference, so a second call must not attach the
    // listeners again: each event would then be recorded twice. Call it before loadAd, or the
    // "video loaded" entry could be missed.
    RewardBasedVideoAd& video() {
        auto& v = sdk->rewardBasedVideo();
        if (!videoListened) {
            videoListened = true;
            listen(v, "video");
            v.onAdStarted.add([this] { seen.push_back("video started"); });
            // The amount is cut to an int because to_string on a double would give "100.000000"
            // where the tests expect "100".
            v.onAdRewarded.add([this](const std::string& type, double amount) {
                seen.push_back("video rewarded " + type + " " + std::to_string(int(amount)));
            });
        }
        return v;
    }
    // Compares whole entries, so the full text is needed: "ad" does not match "ad closed".
    bool has(const std::string& event) const {
        for (auto& e : seen)
            if (e == event) return true;
        return false;
    }
    // Rounds to the nearest frame. The division may come out a hair under the whole number, and
    // plain truncation would then lose a frame: 1.5 s has to give 90, not 89.
    int framesFor(float seconds) const { return int(seconds / kDt + 0.5f); }

    eng::World world;
    // Set by install(). The platform is owned by the world as a service, and this pointer only
    // lets a test read what was asked of it.
    eng::Platform* platform = nullptr;
    ui::UiSystem* uiSystem = nullptr;
    HouseAds* sdk = nullptr;
    std::vector<std::string> seen;
    bool videoListened = false;
};

// Gives a test the members of HouseWorld directly. Nothing is installed automatically, so each
// test calls install() itself, with its own settings if it needs them. Tests that loop over rows
// build a HouseWorld per row instead, so that no row inherits events or adverts.
struct House : ::testing::Test, HouseWorld {};

// The third row stops game time with a time scale of 0 and still expects the load after 1.5 s of
// frames, which holds only if the delay is counted in unscaled time.
TEST(HouseLoads, ALoadCompletesAfterItsDelayInRealTimeEvenWhilePaused) {
    struct Row {
        float delay;
        float timeScale;
    } rows[] = {{0.5f, 1}, {1.5f, 1}, {1.5f, 0}};
    for (const Row& row : rows) {
        HouseWorld h;
        HouseAdsSettings s;
        s.loadDelay = row.delay;
        h.install(s);
        h.world.time().timeScale = row.timeScale;
        auto ad = h.sdk->createInterstitial("unit");
        h.listen(*ad, "ad");
        ad->loadAd({});
        // Stops one frame short of the delay. For 0.5 s that is 29 of 30 frames with nothing
        // loaded and nothing reported, and the single frame below must then finish the load.
        h.frames(h.framesFor(row.delay) - 1);
        EXPECT_FALSE(ad->isLoaded()) << row.delay;
        EXPECT_TRUE(h.seen.empty()) << row.delay;
        h.frames(1);
        EXPECT_TRUE(ad->isLoaded()) << row.delay << " at scale " << row.timeScale;
        EXPECT_EQ(h.seen, (std::vector<std::string>{"ad loaded"}));
    }
}

TEST(HouseLoads, TheFillRateDecidesAndTheSeedRepeatsTheRun) {
    // Loads 24 adverts one after another in a fresh world and returns the outcomes as text, '1'
    // for filled and '0' for not. With no load delay, one frame is enough to settle each of them.
    // Every unfilled load must also report "No fill".
    auto run = [](float fill, std::uint32_t seed) {
        HouseWorld h;
        HouseAdsSettings s;
        s.fillRate = fill;
        s.seed = seed;
        s.loadDelay = 0;
        h.install(s);
        std::string fills;
        for (int i = 0; i < 24; ++i) {
            auto ad = h.sdk->createInterstitial("unit");
            std::string message;
            ad->onAdFailedToLoad.add([&](const std::string& m) { message = m; });
            ad->loadAd({});
            h.frames(1);
            fills += ad->isLoaded() ? '1' : '0';
            if (!ad->isLoaded()) { EXPECT_EQ(message, "No fill"); }
        }
        return fills;
    };
    EXPECT_EQ(run(1, 1), std::string(24, '1'));
    EXPECT_EQ(run(0, 1), std::string(24, '0'));
    // At a rate of one half, seed 7 must give both outcomes within the 24 loads. Repeating the run
    // with the same seed must give the very same string, so the draws may depend on nothing but
    // the settings.
    std::string half = run(0.5f, 7);
    EXPECT_NE(half.find('1'), std::string::npos);
    EXPECT_NE(half.find('0'), std::string::npos);
    EXPECT_EQ(run(0.5f, 7), half);
}

TEST_F(House, AnInterstitialCoversTheGameUntilItsCloseButtonIsPressed) {
    install();
    // A game button right under the advert's centre.
    eng::GameObject* canvas = world.createObject("Game");
    canvas->addComponent<ui::Canvas>();
    eng::GameObject* under = world.createObject("Play", canvas);
    auto* rt = under->addComponent<ui::RectTransform>();
    // Anchored to the top right corner of the canvas and shifted inwards, where the advert's close
    // button lies. A click that passed through the advert would raise gameClicks.
    rt->anchorMin = rt->anchorMax = eng::vec2(1, 1);
    rt->anchoredPosition = eng::vec2(-100, -60);
    rt->sizeDelta = eng::vec2(200, 100);
    under->addComponent<ui::Image>();
    int gameClicks = 0;
    under->addComponent<ui::Button>()->onClick.addListener([&] { ++gameClicks; });

    auto ad = sdk->createInterstitial("unit");
    listen(*ad, "ad");
    ad->loadAd({});
    // The default load delay is 1.5 s, so these 90 frames bring the load to its end.
    frames(framesFor(1.5f));
    ASSERT_TRUE(ad->isLoaded());
    ad->show();
    ad.reset();  // the game drops the shown advert at once and asks for the next
    eng::GameObject* panel = world.find("HouseAdvert");
    ASSERT_TRUE(panel);
    ASSERT_TRUE(sdk->shownPanel());
    EXPECT_FALSE(world.find("HouseAdvert/Panel/Progress")) << "no progress bar on an interstitial";
    EXPECT_FALSE(world.find("HouseAdvert/Panel/Visit")) << "no link without an address";
    // The panel is already there when show() returns, but the opened event is looked for only
    // after a frame. It has to arrive although the advert handle is gone by now.
    frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"ad loaded", "ad opened"}));

    float before = world.time().time;
    frames(30);
    EXPECT_GT(world.time().time, before) << "the game goes on behind the advert";
    // Replaces the scene while the advert is up. The panel has to outlive this, because the close
    // click below needs it.
    world.loadSceneNow("Other");
    EXPECT_TRUE(world.find("HouseAdvert")) << "a scene load behind it leaves the advert up";

    click("HouseAdvert/Panel/Close");
    EXPECT_EQ(gameClicks, 0) << "the close button is over the game's button and takes the click";
    EXPECT_TRUE(has("ad closed"));
    EXPECT_FALSE(world.find("HouseAdvert"));
    EXPECT_FALSE(sdk->shownPanel());
}

// Both rows share the first 3 s of a 6 s video and then part: one runs on to 7 s, past the end,
// and the other closes at once. The reward must depend on reaching the end, and closing must be
// left to the player in either case.
TEST(HouseVideo, FillsItsBarRewardsAtTheEndAndClosesWhenThePlayerSays) {
    struct Row {
        const char* what;
        float closeAfter;  // seconds of video before the close button
        bool rewarded;
    } rows[] = {{"watched to the end", 7, true}, {"closed early", 3, false}};
    for (const Row& row : rows) {
        HouseWorld h;
        HouseAdsSettings s;
        s.videoSeconds = 6;
        h.install(s);
        // Fetched through video(), so the listeners are in place before the load starts.
        auto& v = h.video();
        v.loadAd({}, "unit");
        h.frames(h.framesFor(1.5f));
        ASSERT_TRUE(v.isLoaded());
        v.show();
        EXPECT_FALSE(v.isLoaded());
        HouseAdvertPanel* panel = h.sdk->shownPanel();
        ASSERT_TRUE(panel);
        ASSERT_TRUE(panel->progressBar);
        EXPECT_TRUE(h.world.find("HouseAdvert/Panel/Progress"));
        h.frames(h.framesFor(2.5f));
        // After 2.5 s of 6 there are 3.5 s left, and the countdown shows 4 because it rounds up.
        EXPECT_EQ(panel->status->text(), "Reward in 4 s");
        h.frames(h.framesFor(0.5f));
        // 3 s of 6 is a fill of 0.5. The tolerance of 0.02 is 0.12 s of video, about 7 frames.
        EXPECT_NEAR(panel->progressBar->fillAmount, 0.5f, 0.02f) << row.what;
        EXPECT_FALSE(h.has("video rewarded coins 100"));
        // Runs 4 s more for the watched row and no frames at all for the one closed early.
        h.frames(h.framesFor(row.closeAfter - 3));
        EXPECT_EQ(h.has("video rewarded coins 100"), row.rewarded) << row.what;
        if (row.rewarded) { EXPECT_EQ(panel->status->text(), "Reward earned"); }
        EXPECT_FALSE(h.has("video closed")) << "a video stays up until it is closed";
        h.click("HouseAdvert/Panel/Close");
        // Runs for another full video length after the close, so a reward still counting down for
        // the early close would turn up in the exact list compared below.
        h.frames(h.framesFor(6));
        std::vector<std::string> expected{"video loaded", "video opened", "video started"};
        if (row.rewarded) expected.push_back("video rewarded coins 100");
        expected.push_back("video closed");
        EXPECT_EQ(h.seen, expected) << row.what;
    }
}

// Sets an address, which makes the Visit button appear. The interstitial test checks that it is
// absent without one. The headless platform keeps the requested address in a list, which is what
// is compared here.
TEST_F(House, TheAdvertLinksOutOnlyWithAnAddress) {
    HouseAdsSettings s;
    s.visitURL = "https://example.com/games";
    install(s);
    auto ad = sdk->createInterstitial("unit");
    listen(*ad, "ad");
    ad->loadAd({});
    frames(framesFor(1.5f));
    ad->show();
    frames(1);
    click("HouseAdvert/Panel/Visit");
    EXPECT_EQ(platform->openedURLs, (std::vector<std::string>{"https://example.com/games"}));
    EXPECT_TRUE(has("ad left"));
    EXPECT_TRUE(world.find("HouseAdvert")) << "the advert stays up behind the browser";
}

// Loads twice to tell two things apart: the failure goes to each advert that asks, while the log
// warning about the template comes only once.
TEST_F(House, AMissingTemplateFailsEveryLoadWithTheReason) {
    HouseAdsSettings s;
    s.advertTemplate = "NoSuchAdvert";
    install(s);
    for (int i = 0; i < 2; ++i) {
        auto ad = sdk->createInterstitial("unit");
        listen(*ad, "ad");
        ad->loadAd({});
        frames(framesFor(1.5f));
        EXPECT_FALSE(ad->isLoaded());
        // Showing an advert that did not load must do nothing, which the last check confirms by
        // finding no panel.
        ad->show();
    }
    EXPECT_EQ(seen, (std::vector<std::string>(2, "ad failed: house advert template \"NoSuchAdvert\" is missing")));
    int warnings = 0;
    // Adds 1 for each log line that contains the template name. The count is of this test alone
    // because install() cleared the log.
    for (auto& l : eng::Log::get().lines()) warnings += l.find("NoSuchAdvert") != std::string::npos;
    EXPECT_EQ(warnings, 1) << "said once";
    EXPECT_FALSE(world.find("HouseAdvert"));
}

// A banner has no show() call here: it appears by itself once loaded. The two rounds differ in how
// it goes, first by destroy() and then by dropping the handle, and both must take the strip off
// the screen by the next frame.
TEST_F(House, ABannerShowsAtItsEdgeWhenLoadedAndGoesWhenDestroyedOrDropped) {
    install();
    for (bool drop : {false, true}) {
        auto banner = sdk->createBanner("unit", AdSize::banner(), AdPosition::Top);
        listen(*banner, "banner");
        banner->loadAd({});
        EXPECT_FALSE(world.find("HouseBanner"));
        frames(framesFor(1.5f));
        ASSERT_TRUE(world.find("HouseBanner/Strip")) << drop;
        auto* rt = world.find("HouseBanner/Strip")->getComponent<ui::RectTransform>();
        // An anchor of (0.5, 1) is the middle of the top edge, as AdPosition::Top asks.
        EXPECT_EQ(rt->anchorMin, eng::vec2(0.5f, 1));
        EXPECT_EQ(rt->sizeDelta, eng::vec2(640, 100));
        if (drop) banner.reset();
        else banner->destroy();
        frames(1);
        EXPECT_FALSE(world.find("HouseBanner")) << drop;
    }
    // One entry per round, so a banner reports its load but neither an opening nor a closing.
    EXPECT_EQ(seen, (std::vector<std::string>(2, "banner loaded")));
}

// Each row gives the options as text, then the expected settings and number of warnings. The third
// row has five unusable values: a rate above 1, a negative delay, a video length that is not a
// number, a negative seed and an address that is a file. Each keeps its default and adds a
// warning. The last row shows that text after a number and an empty value are refused too, and
// that 0 is fine as a delay but not as a video length.
TEST(HouseSettings, CommandLineValuesOutOfRangeKeepTheDefaults) {
    struct Row {
        std::map<std::string, std::string> extra;
        float fill, delay, video;
        std::uint32_t seed;
        std::string visit;
        size_t warnings;
    } rows[] = {
        {{}, 1, 1.5f, 6, 1, "", 0},
        {{{"ads.fill", "0.25"}, {"ads.delay", "0"}, {"ads.video", "15"}, {"ads.seed", "42"}, {"ads.visit", "https://x.org"}},
         0.25f, 0, 15, 42, "https://x.org", 0},
        {{{"ads.fill", "1.5"}, {"ads.delay", "-1"}, {"ads.video", "nan"}, {"ads.seed", "-3"}, {"ads.visit", "file:///etc"}},
         1, 1.5f, 6, 1, "", 5},
        {{{"ads.fill", "0.5x"}, {"ads.delay", ""}, {"ads.video", "0"}}, 1, 1.5f, 6, 1, "", 3},
    };
    for (const Row& row : rows) {
        std::vector<std::string> warnings;
        auto s = HouseAdsSettings::fromOptions(row.extra, &warnings);
        EXPECT_FLOAT_EQ(s.fillRate, row.fill);
        EXPECT_FLOAT_EQ(s.loadDelay, row.delay);
        EXPECT_FLOAT_EQ(s.videoSeconds, row.video);
        EXPECT_EQ(s.seed, row.seed);
        EXPECT_EQ(s.visitURL, row.visit);
        EXPECT_EQ(warnings.size(), row.warnings);
    }
}

}  // namespace
