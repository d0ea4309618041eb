/*
 * Decides at scene start whether the rating prompt appears, and keeps what that decision needs in
 * the store between runs. UnlockTime::start() either shows the panel because a countdown has run
 * out, passes the start to TryShow() to be counted, or lets a saved countdown go on. update() then
 * watches that countdown and leaves a flag for the next start when it ends. The panel's buttons
 * work the other way, from RateUsController into UnlockTime. Both classes set Instance in awake(),
 * so it is there when start() reads it.
 */
#include "game/ads/rate_us.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "engine/platform/platform.h"
#include "game/state/keys.h"
#include "game/state/store.h"
#include "game/state/store_pages.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace game {

eng::Ref<RateUsController> RateUsController::Instance;
eng::Ref<UnlockTime> UnlockTime::Instance;

// ---- helpers -----------------------------------------------------------------------------------

std::uint64_t localClockTicks(std::int64_t unixMicros) {
    std::time_t seconds = std::time_t(unixMicros / 1000000);
    std::tm local{};
    long offset = 0;
    // tm_gmtoff is the zone's offset in seconds at that moment; if the conversion fails, offset
    // stays 0 and the result is in UTC. An offset of 3600 moves the time by 3,600,000,000
    // microseconds, or 36,000,000,000 ticks.
    if (localtime_r(&seconds, &local)) offset = local.tm_gmtoff;
    std::int64_t localMicros = unixMicros + std::int64_t(offset) * 1000000;
    // Computed unsigned, like the countdown itself: a clock before year 1 wraps rather than traps.
    return kUnixEpochTicks + std::uint64_t(localMicros) * 10u;
}

bool parseUnsignedDecimal(const std::string& text, std::uint64_t& out) {
    if (text.empty()) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        unsigned d = unsigned(c - '0');
        // Tests before multiplying, as v * 10 + d could overflow: with v at 1844674407370955161 a
        // 5 still fits and gives the largest 64-bit value, while a 6 is refused. On failure out is
        // left untouched.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

std::string formatCountdown(float seconds) {
    // Whole milliseconds, rounded half away from zero, as a time span built from seconds would be.
    double ms = std::isfinite(seconds) ? std::fabs(double(seconds)) * 1000.0 + 0.5 : 0.0;
    // A clock set far back makes the span enormous; cap it rather than overflow.
    if (ms > 9.0e18) ms = 9.0e18;
    std::int64_t total = std::int64_t(ms);
    // Whole days drop out: 90061 seconds is one day, one hour, one minute and one second, and
    // reads "01:01:01".
    int h = int((total / 3600000) % 24), m = int((total / 60000) % 60), s = int((total / 1000) % 60);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
    return buf;
}

namespace {

// The same page as the main menu's rate buttons.
void openGameStorePage(eng::World& world) {
    std::string address = storePages(world).gameStorePage();
    if (auto* platform = world.service<eng::Platform>()) platform->openURL(address);  // logs a refusal itself
    else eng::logWarn("RateUsController: no platform to open " + address);
}

}  // namespace

// ---- RateUsController --------------------------------------------------------------------------

void RateUsController::awake() { Instance = this; }

void RateUsController::setPanel(bool shown) {
    if (eng::GameObject* panel = rateUsPanel.get()) {
        panel->setActive(shown);
    } else if (!warnedNoPanel_) {
        warnedNoPanel_ = true;
        eng::logWarn("RateUsController on \"" + gameObject().path() + "\": rateUsPanel is not set");
    }
}

// With 4 stored, this start makes 5: the panel opens and 0 is written back. Testing >= instead of
// == also catches a larger stored number.
void RateUsController::TryShow() {
    eng::Prefs& prefs = prefsOf(world());
    int count = addClamped(prefs.getInt(keys::kRateCount), 1);
    eng::logLine("Count: " + std::to_string(count));
    if (count >= 5) {
        setPanel(true);
        count = 0;
    }
    prefs.setInt(keys::kRateCount, count);
}

void RateUsController::ForceShow() { setPanel(true); }

void RateUsController::Hide() { setPanel(false); }

void RateUsController::ClearCount() { prefsOf(world()).setInt(keys::kRateCount, 0); }

void RateUsController::RateNowButton() {
    if (UnlockTime* countdown = UnlockTime::Instance.get()) countdown->StartCountDown();
    else eng::logWarn("RateUsController: no UnlockTime in the scene; the countdown does not start");
    openGameStorePage(world());
    Hide();
}

// All three marks have to go: a countdown key left behind would keep update() counting, and a flag
// left at 1 would bring the panel back at the next start.
void RateUsController::RateLaterButton() {
    ClearCount();
    if (UnlockTime* countdown = UnlockTime::Instance.get()) countdown->ClearUnlockTime();
    else eng::logWarn("RateUsController: no UnlockTime in the scene; no countdown to clear");
    prefsOf(world()).setInt(keys::kCanShowRateUs, 0);
    Hide();
}

// ---- UnlockTime --------------------------------------------------------------------------------

void UnlockTime::awake() { Instance = this; }

std::uint64_t UnlockTime::nowTicks() const { return localClockTicks(world().clockMicros()); }

void UnlockTime::start() {
    RateUsController* controller = RateUsController::Instance.get();
    if (!controller) {
        // Leave the saved state alone for a scene that has the panel. The per-frame step stops
        // too: it would judge the stored countdown from a start it never read and end it at once.
        eng::logWarn("UnlockTime on \"" + gameObject().path() + "\": no RateUsController in the scene");
        setEnabled(false);
        return;
    }
    if (lastTicksPref.empty())
        eng::logWarn("UnlockTime on \"" + gameObject().path() + "\": lastTicksPref is not set");
    eng::Prefs& prefs = prefsOf(world());
    // Set by update() when a countdown ended during play. Flag and key are cleared before showing,
    // so one finished countdown brings the panel up once.
    if (prefs.getInt(keys::kCanShowRateUs) == 1) {
        prefs.setInt(keys::kCanShowRateUs, 0);
        prefs.deleteKey(lastTicksPref);
        controller->ForceShow();
        return;
    }
    if (!prefs.hasKey(lastTicksPref)) {
        controller->TryShow();
        return;
    }
    std::string stored = prefs.getString(lastTicksPref);
    std::uint64_t ticks = 0;
    if (!parseUnsignedDecimal(stored, ticks)) {
        // Not a countdown we can read: as if none ran.
        eng::logLine("UnlockTime: the countdown key \"" + lastTicksPref + "\" holds \"" + stored +
                     "\", not a tick count; it is deleted");
        prefs.deleteKey(lastTicksPref);
        controller->TryShow();
        return;
    }
    // Must be set before IsCountDownFinished(), which measures from it. A countdown that ended
    // while the game was closed shows the panel here directly; one still running is left to
    // update().
    lastTicks = ticks;
    if (IsCountDownFinished()) {
        prefs.deleteKey(lastTicksPref);
        controller->ForceShow();
    }
}

// Ends the countdown without interrupting play: the panel waits for the next start. Deleting the
// key makes this happen once, and testing hasKey first leaves the label alone while no countdown
// is stored.
void UnlockTime::update() {
    eng::Prefs& prefs = prefsOf(world());
    if (prefs.hasKey(lastTicksPref) && IsCountDownFinished()) {
        prefs.deleteKey(lastTicksPref);
        prefs.setInt(keys::kCanShowRateUs, 1);
    }
}

bool UnlockTime::IsCountDownFinished() {
    // One millisecond is 10000 ticks. One hour into a delay of 86400, 36,000,000,000 ticks give
    // 3,600,000 ms, and 82,800 s remain, shown as "23:00:00". The subtraction is unsigned: a clock
    // now behind lastTicks wraps to a huge elapsed time, which counts as finished.
    std::uint64_t elapsedMs = (nowTicks() - lastTicks) / 10000u;
    float remaining = (delay * 1000.f - float(elapsedMs)) / 1000.f;
    if (eng::ui::Text* label = timeText.get()) label->setText(formatCountdown(remaining));
    return remaining < 0;
}

// Sets the member as well as the key: update() measures from the member, the next run reads the
// key.
void UnlockTime::StartCountDown() {
    lastTicks = nowTicks();
    prefsOf(world()).setString(lastTicksPref, std::to_string(lastTicks));
}

void UnlockTime::ClearUnlockTime() { prefsOf(world()).deleteKey(lastTicksPref); }

void registerRateUs(eng::TypeRegistry& r) {
    r.add<RateUsController>("RateUsController", [](auto& t) {
        t.field("rateUsPanel", &RateUsController::rateUsPanel);
        t.op("TryShow", &RateUsController::TryShow);
        t.op("ForceShow", &RateUsController::ForceShow);
        t.op("Hide", &RateUsController::Hide);
        t.op("ClearCount", &RateUsController::ClearCount);
        t.op("RateNowButton", &RateUsController::RateNowButton);
        t.op("RateLaterButton", &RateUsController::RateLaterButton);
    });
    // lastTicks is run-time state (0 until a countdown is read or started), not scene data.
    r.add<UnlockTime>("UnlockTime", [](auto& t) {
        t.field("delay", &UnlockTime::delay);
        t.field("lastTicksPref", &UnlockTime::lastTicksPref);
        t.field("timeText", &UnlockTime::timeText);
        t.op("StartCountDown", &UnlockTime::StartCountDown);
        t.op("ClearUnlockTime", &UnlockTime::ClearUnlockTime);
    });
}

}  // namespace game
