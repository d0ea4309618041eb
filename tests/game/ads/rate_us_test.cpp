// The rate prompt over scene starts, with the device clock injected and the store in memory.
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/ui.h"
#include "game/ads/rate_us.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace {

using game::RateUsController;
using game::UnlockTime;

// Takes the rate prompt through repeated scene starts while a settable clock moves. Loading the
// scene builds a new panel, controller and countdown, so what carries over from one start to the
// next is in the preferences: the start count, the countdown key and the CanShowRateUs flag.
// Without a countdown, starts are counted and the fifth shows the panel. Pressing rate now stores
// the current ticks and suspends counting for 24 hours, after which a start shows the panel. Tests
// set the clock first and then call startScene.
constexpr const char* kKey = "RateUsTicks";

/// Microseconds of a UTC wall-clock time; the tests run with TZ=UTC so local equals UTC.
std::int64_t at(int year, int month, int day, int hour, int minute, int second = 0) {
    // std::tm counts years from 1900 and months from 0, so June 2026 is stored as 126 and 5.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // The cast comes before the multiplication, so the microseconds are computed in 64 bits.
    return std::int64_t(timegm(&t)) * 1000000;
}

struct Rate : ::testing::Test {
    Rate() {
        setenv("TZ", "UTC", 1);
        // Makes the C library pick up the changed TZ; the expected times below assume local time
        // equals UTC.
        tzset();
        eng::Log::get().setEcho(false);
        eng::Log::get().clear();
        prefs = world.addService(std::make_unique<eng::Prefs>(":memory:"));
        platform = world.addService(std::make_unique<eng::Platform>());
        // Reads the field at each call, so assigning now is enough to move the world's time.
        world.setClock([this] { return now; });
        // Runs at every load and points controller and countdown at the new components; copies
        // taken before a startScene must not be used after it.
        world.addScene({"Menu", [this](eng::World& w) {
                            eng::GameObject* root = w.createObject("RateUs");
                            eng::GameObject* panel = w.createObject("Panel", root);
                            panel->setActive(false);
                            controller = root->addComponent<RateUsController>();
                            controller->rateUsPanel = panel;
                            countdown = root->addComponent<UnlockTime>();
                            countdown->lastTicksPref = kKey;
                            // With withLabel off, timeText is not assigned, so those tests also
                            // run the countdown without a label.
                            if (withLabel) countdown->timeText = w.createObject("Time")->addComponent<eng::ui::Text>();
                            return true;
                        }});
    }
    ~Rate() override {
        RateUsController::Instance = nullptr;
        UnlockTime::Instance = nullptr;
    }
    /// One start of the scene that carries the prompt (its start steps run in the first frame).
    void startScene() {
        // Log checks after a start then concern that start alone; an older "Count: " line would
        // spoil the tests that expect none.
        eng::Log::get().clear();
        ASSERT_TRUE(world.loadSceneNow("Menu"));
        world.step(1 / 60.f);
    }
    // The panel is usually inactive, so it is looked up with findAny and its own flag is read.
    bool panelShown() const { return world.findAny("RateUs/Panel")->activeSelf(); }
    int count() const { return prefs->getInt("RateCount"); }
    // Valid once a scene has started with withLabel set; otherwise there is no text to read.
    std::string label() const { return countdown->timeText->text(); }

    eng::World world;
    eng::Prefs* prefs = nullptr;
    eng::Platform* platform = nullptr;
    std::int64_t now = at(2026, 6, 10, 10, 0);
    bool withLabel = false;
    RateUsController* controller = nullptr;
    UnlockTime* countdown = nullptr;
};

// The fifth start logs 5 but leaves 0 in the store, since showing the panel resets the count. The
// sixth start therefore logs and stores 1.
TEST_F(Rate, ANewInstallShowsThePanelOnTheFifthStart) {
    struct Row {
        int start;
        bool shown;
        int stored;
    } rows[] = {{1, false, 1}, {2, false, 2}, {3, false, 3}, {4, false, 4}, {5, true, 0}, {6, false, 1}};
    for (const Row& row : rows) {
        startScene();
        EXPECT_TRUE(eng::Log::get().contains("Count: " + std::to_string(row.start == 6 ? 1 : row.start)))
            << "start " << row.start;
        EXPECT_EQ(panelShown(), row.shown) << "start " << row.start;
        EXPECT_EQ(count(), row.stored) << "start " << row.start;
    }
}

// The key holds the moment of the press, not the end of the wait. Pressed at 10:00, it leaves one
// minute at 9:59 the next day, and at 10:01 the wait is over.
TEST_F(Rate, RateNowAtTenShowsNothingAtNineFiftyNineNextDayAndThePanelAtTenOhOne) {
    withLabel = true;
    startScene();
    controller->RateNowButton();
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(prefs->getString(kKey), std::to_string(game::localClockTicks(now)));
    EXPECT_EQ(platform->openedURLs, (std::vector<std::string>{"market://details?id=com.kerbwell.parking"}));
    int counted = count();

    now = at(2026, 6, 11, 9, 59);
    startScene();
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(count(), counted) << "a start during the countdown is not counted";
    EXPECT_FALSE(eng::Log::get().contains("Count: "));
    EXPECT_TRUE(prefs->hasKey(kKey));
    EXPECT_EQ(label(), "00:01:00");

    now = at(2026, 6, 11, 10, 1);
    startScene();
    EXPECT_TRUE(panelShown());
    EXPECT_FALSE(prefs->hasKey(kKey));
    // The start that ends a countdown shows the panel without being counted.
    EXPECT_EQ(count(), counted);
}

TEST_F(Rate, TheCountdownRunningOutDuringPlayShowsThePanelAtTheNextStart) {
    startScene();
    controller->RateNowButton();
    now = at(2026, 6, 11, 9, 0);
    startScene();
    world.step(1 / 60.f);
    EXPECT_TRUE(prefs->hasKey(kKey));
    EXPECT_EQ(prefs->getInt("CanShowRateUs"), 0);

    // One second past the 24 hours, reached while the scene is running rather than at a start.
    now = at(2026, 6, 11, 10, 0, 1);
    world.step(1 / 60.f);
    EXPECT_FALSE(prefs->hasKey(kKey)) << "deleted in the frame it ran out";
    // The flag carries the finished countdown to the next start, which shows the panel and sets
    // the flag back to 0.
    EXPECT_EQ(prefs->getInt("CanShowRateUs"), 1);
    EXPECT_FALSE(panelShown()) << "not during play";

    int counted = count();
    startScene();
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(prefs->getInt("CanShowRateUs"), 0);
    EXPECT_EQ(count(), counted);
    startScene();
    EXPECT_FALSE(panelShown());
    EXPECT_TRUE(eng::Log::get().contains("Count: ")) << "back to counting";
}

// Three starts leave a count of 3. Choosing later discards both that count and the running
// countdown, so the next start logs 1 rather than 4.
TEST_F(Rate, LaterDuringACountdownGoesBackToCountingFromZero) {
    for (int i = 0; i < 3; ++i) startScene();
    controller->RateNowButton();
    startScene();
    controller->ForceShow();
    controller->RateLaterButton();
    EXPECT_FALSE(panelShown());
    EXPECT_FALSE(prefs->hasKey(kKey));
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(prefs->getInt("CanShowRateUs"), 0);
    startScene();
    EXPECT_TRUE(eng::Log::get().contains("Count: 1"));
}

// The first press alone would end at 10:00 on the 11th. The second press moves the end to 9:00 on
// the 12th, so 10:01 on the 11th is too early and 9:01 on the 12th is late enough.
TEST_F(Rate, RateNowAgainRestartsTheCountdownFromNow) {
    startScene();
    controller->RateNowButton();
    now = at(2026, 6, 11, 9, 0);
    controller->RateNowButton();
    now = at(2026, 6, 11, 10, 1);
    startScene();
    EXPECT_FALSE(panelShown());
    now = at(2026, 6, 12, 9, 1);
    startScene();
    EXPECT_TRUE(panelShown());
}

TEST_F(Rate, ACountdownKeyThatIsNotADecimalNumberCountsAsAbsentAndIsDeleted) {
    struct Row {
        const char* what;
        std::string text;
        bool asInt;
    } rows[] = {{"letters", "abc", false},        {"a sign", "-5", false},
                {"a space", "639 ", false},      {"empty", "", false},
                {"too big", "99999999999999999999", false}, {"stored as an integer", "", true}};
    for (const Row& row : rows) {
        // Six starts happen in this loop; without the reset the fifth would show the panel and the
        // count would not be 1.
        prefs->setInt("RateCount", 0);
        // Here the key exists but holds an integer instead of text, and the row's empty text is
        // not used.
        if (row.asInt) prefs->setInt(kKey, 12);
        else prefs->setString(kKey, row.text);
        startScene();
        EXPECT_FALSE(prefs->hasKey(kKey)) << row.what;
        EXPECT_TRUE(eng::Log::get().contains("Count: 1")) << row.what << ": counted as a start without a countdown";
        EXPECT_FALSE(panelShown()) << row.what;
    }
}

// The clock goes from 10:00 back to 9:00, so the elapsed time is minus one hour. That counts as
// finished; otherwise a clock set far back could hold the prompt off for as long.
TEST_F(Rate, AClockSetBackBeforeTheStartEndsTheCountdownAtOnce) {
    withLabel = true;
    startScene();
    controller->RateNowButton();
    now = at(2026, 6, 10, 9, 0);
    startScene();
    EXPECT_TRUE(panelShown());
    EXPECT_FALSE(prefs->hasKey(kKey));
    EXPECT_EQ(label().size(), 8u) << label();
}

// Half an hour after the press 23:30:00 remains, and 61 seconds later 23:28:59, without another
// scene start.
TEST_F(Rate, TheLabelFollowsTheRemainingTimeEveryFrame) {
    withLabel = true;
    startScene();
    controller->RateNowButton();
    now = at(2026, 6, 10, 10, 30);
    startScene();
    EXPECT_EQ(label(), "23:30:00");
    now += 61 * 1000000ll;
    world.step(1 / 60.f);
    EXPECT_EQ(label(), "23:28:59");
}

TEST_F(Rate, WithoutAControllerTheSavedStateIsLeftAlone) {
    prefs->setInt("CanShowRateUs", 1);
    // A valid number from the distant past: with a controller present it would count as run out
    // and be deleted.
    prefs->setString(kKey, "5");
    eng::GameObject* go = world.createObject("Lonely");
    auto* t = go->addComponent<UnlockTime>();
    t->lastTicksPref = kKey;
    RateUsController::Instance = nullptr;
    world.step(1 / 60.f);
    world.step(1 / 60.f);
    EXPECT_EQ(prefs->getInt("CanShowRateUs"), 1);
    EXPECT_EQ(prefs->getString(kKey), "5") << "the countdown it never read is not judged either";
    EXPECT_TRUE(eng::Log::get().contains("no RateUsController"));
}

// The sign is dropped, and hours wrap after a day, so 90000 seconds, 25 hours, reads 01:00:00.
// 0.9996 reaches a full second while 86399.5 stays at 59, so rounding happens in steps finer than
// a second.
TEST(Countdown, FormatsAsHoursMinutesSecondsWithoutSign) {
    struct Row {
        float seconds;
        const char* text;
    } rows[] = {{60, "00:01:00"},       {-60, "00:01:00"},     {86399.5f, "23:59:59"}, {90000, "01:00:00"},
                {0.9996f, "00:00:01"}, {0, "00:00:00"}};
    for (const Row& row : rows) EXPECT_EQ(game::formatCountdown(row.seconds), row.text) << row.seconds;
    // A clock set far back gives an enormous span: still two digits each, never a sign.
    for (float huge : {-1.8e12f, 1e30f, -1e30f}) {
        // 1e30 seconds does not fit a 64-bit integer, so the span has to be reduced before it is
        // converted to one.
        std::string t = game::formatCountdown(huge);
        EXPECT_EQ(t.size(), 8u) << t;
        EXPECT_EQ(t.find('-'), std::string::npos) << t;
    }
    EXPECT_EQ(game::formatCountdown(std::nanf("")), "00:00:00");
}

// The fourth row is the largest 64-bit value plus one, and must be refused rather than wrap to 0.
TEST(Countdown, ParsesOnlyPlainUnsignedDecimals) {
    struct Row {
        const char* text;
        bool ok;
        std::uint64_t value;
    } rows[] = {{"0", true, 0},
                {"639000000000000000", true, 639000000000000000ull},
                {"18446744073709551615", true, 18446744073709551615ull},
                {"18446744073709551616", false, 0},
                {"+1", false, 0},
                {"1.5", false, 0},
                {" 1", false, 0},
                {"", false, 0}};
    for (const Row& row : rows) {
        // A starting value that no row expects, so a success that forgot to write the result would
        // be noticed.
        std::uint64_t v = 77;
        EXPECT_EQ(game::parseUnsignedDecimal(row.text, v), row.ok) << row.text;
        if (row.ok) { EXPECT_EQ(v, row.value) << row.text; }
    }
}

TEST(Countdown, LocalTicksCountFromYearOne) {
    // Set here too, because this test has no fixture to do it.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(game::localClockTicks(0), game::kUnixEpochTicks);
    // One microsecond is ten ticks, so 1500000 microseconds add 15000000.
    EXPECT_EQ(game::localClockTicks(1500000), game::kUnixEpochTicks + 15000000);
}

}  // namespace
