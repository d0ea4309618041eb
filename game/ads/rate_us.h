// The rate-the-app prompt: RateUsController shows its panel on every fifth scene start;
// UnlockTime runs a 24-hour countdown on the device's clock from the moment the player chose to
// rate, and when it has run out the panel comes back at the next start. All state lives in the
// store ("RateCount", "CanShowRateUs" and the countdown key), so it carries across runs.
// The two reach each other only through their static `Instance`, taken on wake.
#pragma once

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

#include <cstdint>
#include <string>

namespace eng::ui {
class Text;
}

namespace game {

class RateUsController : public eng::Component {
public:
    /// The controller of the running scene.
    static eng::Ref<RateUsController> Instance;
    /// The panel with the rate-now and later buttons.
    eng::Ref<eng::GameObject> rateUsPanel;

    /// Counts a start in "RateCount" and shows the panel on every fifth.
    void TryShow();
    void ForceShow();
    void Hide();
    void ClearCount();
    /// Starts the countdown, opens the game's store page, hides the panel.
    void RateNowButton();
    /// Back to counting from 0: no countdown, "CanShowRateUs" 0, panel hidden.
    void RateLaterButton();

    void awake() override;

private:
    void setPanel(bool shown);
    bool warnedNoPanel_ = false;
};

class UnlockTime : public eng::Component {
public:
    /// The countdown of the running scene.
    static eng::Ref<UnlockTime> Instance;
    /// Start of the countdown in ticks of the device's local clock (100 ns since 1 January of year 1).
    std::uint64_t lastTicks = 0;
    /// Length of the countdown in seconds.
    float delay = 86400;
    /// The saved key holding lastTicks as decimal digits while a countdown runs.
    std::string lastTicksPref;
    /// Shows the remaining time; optional.
    eng::Ref<eng::ui::Text> timeText;

    void StartCountDown();
    void ClearUnlockTime();
    /// Shows the remaining time and reports whether the countdown has run out.
    bool IsCountDownFinished();

    void awake() override;
    void start() override;
    void update() override;

    /// The world's device clock as local-clock ticks.
    std::uint64_t nowTicks() const;
};

/// Unix microseconds (UTC) as ticks of the local clock: 100 ns units from 0001-01-01 local time.
std::uint64_t localClockTicks(std::int64_t unixMicros);
/// Ticks between 0001-01-01 and 1970-01-01.
inline constexpr std::uint64_t kUnixEpochTicks = 621355968000000000ull;
/// Strict unsigned decimal: digits only, no sign or spaces, no overflow.
bool parseUnsignedDecimal(const std::string& text, std::uint64_t& out);
/// A span of seconds as "hh:mm:ss": hours of the day, minutes, seconds; no sign when negative.
std::string formatCountdown(float seconds);

void registerRateUs(eng::TypeRegistry& r);

}  // namespace game
