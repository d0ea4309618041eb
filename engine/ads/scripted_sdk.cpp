/*
 * Stands in for an advert SDK without drawing anything: handles log and count the calls made on
 * them, and the SDK's settings decide whether a load fills and how a shown advert goes. A load
 * goes through queueLoad, which finishes it at once or some frames later; the finish sets the
 * handle's flags and posts an event. A show passes its reward, leave and close callbacks to
 * present, which runs them straight away or holds them for later calls. Handlers run when
 * frameBegin delivers the queue, so loadAd and show do not call back into the game themselves.
 */
#include "engine/ads/ads.h"

#include <utility>

namespace eng::ads {

namespace {
// Handlers as they stand when the advert is shown: the game drops an interstitial handle right
// after showing it, and the advert on screen must still report its close.
template <class... Args>
std::function<void(Args...)> fireLater(EventQueue& q, const AdEvent<Args...>& event) {
    // The event is captured by value, so handlers added or removed after this point make no
    // difference and the handle may be gone when the post runs. The queue is captured by reference
    // and must outlive the returned function.
    return [&q, event](Args... args) { q.post([event, args...] { event.fire(args...); }); };
}
}  // namespace

class ScriptedInterstitial : public InterstitialAd {
public:
    ScriptedInterstitial(ScriptedAds& sdk, std::string unit) : sdk_(sdk) { unitId_ = std::move(unit); }
    void loadAd(const AdRequest&) override {
        // Logged ahead of the guard, so ignored calls show up in `calls` too. After a failed load
        // all three flags are false and the handle may load again; once filled or shown it takes
        // no further load.
        sdk_.calls.push_back("interstitial.loadAd");
        if (loading_ || loaded_ || shown_) return;
        // Must be set before queueLoad, which with loadFrames at 0 runs the finish inside the call
        // and clears it again.
        loading_ = true;
        sdk_.counts.interstitialLoads++;
        sdk_.queueLoad(
            [this](bool filled, const std::string& message) {
                loading_ = false;
                loaded_ = filled;
                // The handle can be destroyed between the finish and the delivery, so the post
                // checks this token before it touches `this`.
                std::weak_ptr<void> alive = alive_;
                sdk_.events.post([this, alive, filled, message] {
                    if (alive.expired()) return;
                    if (filled) onAdLoaded.fire();
                    else onAdFailedToLoad.fire(message);
                });
            },
            alive_);
    }
    bool isLoaded() const override {
        sdk_.calls.push_back("interstitial.isLoaded");
        return loaded_ && !shown_;
    }
    void show() override {
        sdk_.calls.push_back("interstitial.show");
        if (!loaded_ || shown_) return;
        // Never reset: a handle shows one advert in its life.
        shown_ = true;
        sdk_.counts.interstitialsShown++;
        // Posted before present, which may post the close at once, so the game hears of the
        // opening first.
        fireLater(sdk_.events, onAdOpened)();
        ScriptedAds::Shown s;
        auto leave = fireLater(sdk_.events, onAdLeavingApplication);
        auto close = fireLater(sdk_.events, onAdClosed);
        s.leave = [leave] { leave(); };
        s.close = [close] { close(); };
        sdk_.present(std::move(s));
    }

private:
    ScriptedAds& sdk_;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
    bool loading_ = false, loaded_ = false, shown_ = false;
};

class ScriptedBanner : public BannerView {
public:
    ScriptedBanner(ScriptedAds& sdk, std::string unit) : sdk_(sdk) { unitId_ = std::move(unit); }
    void loadAd(const AdRequest&) override {
        sdk_.calls.push_back("banner.loadAd");
        if (destroyed_) return;
        sdk_.counts.bannerLoads++;
        // Unlike the other two kinds there is no loading flag: each call before destroy counts and
        // queues an answer of its own.
        sdk_.queueLoad(
            [this](bool filled, const std::string& message) {
                std::weak_ptr<void> alive = alive_;
                sdk_.events.post([this, alive, filled, message] {
                    // The token comes first because destroyed_ is itself read through `this`. A
                    // banner that was destroyed but is still held gets no answer either.
                    if (alive.expired() || destroyed_) return;
                    if (filled) onAdLoaded.fire();
                    else onAdFailedToLoad.fire(message);
                });
            },
            alive_);
    }
    void destroy() override {
        sdk_.calls.push_back("banner.destroy");
        if (destroyed_) return;
        destroyed_ = true;
        sdk_.counts.bannersDestroyed++;
    }

private:
    ScriptedAds& sdk_;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
    bool destroyed_ = false;
};

class ScriptedVideo : public RewardBasedVideoAd {
public:
    explicit ScriptedVideo(ScriptedAds& sdk) : sdk_(sdk) {}
    void loadAd(const AdRequest&, const std::string& unitId) override {
        sdk_.calls.push_back("video.loadAd " + unitId);
        if (loading_ || loaded_) return;
        loading_ = true;
        sdk_.counts.videoLoads++;
        sdk_.queueLoad(
            [this](bool filled, const std::string& message) {
                loading_ = false;
                loaded_ = filled;
                // No token is checked here: the SDK creates the video in its constructor and keeps
                // it, instead of handing it to the caller.
                sdk_.events.post([this, filled, message] {
                    if (filled) onAdLoaded.fire();
                    else onAdFailedToLoad.fire(message);
                });
            },
            alive_);
    }
    bool isLoaded() const override {
        sdk_.calls.push_back("video.isLoaded");
        return loaded_;
    }
    void show() override {
        sdk_.calls.push_back("video.show");
        if (!loaded_) return;
        // Cleared on show, so the next video can be loaded while this one is still held open.
        loaded_ = false;
        sdk_.counts.videosShown++;
        fireLater(sdk_.events, onAdOpened)();
        fireLater(sdk_.events, onAdStarted)();
        ScriptedAds::Shown s;
        auto reward = fireLater(sdk_.events, onAdRewarded);
        auto leave = fireLater(sdk_.events, onAdLeavingApplication);
        auto close = fireLater(sdk_.events, onAdClosed);
        // Copied now, so changing the SDK's reward settings later does not alter what this showing
        // pays.
        std::string type = sdk_.rewardType;
        double amount = sdk_.rewardAmount;
        s.reward = [reward, type, amount] { reward(type, amount); };
        s.leave = [leave] { leave(); };
        s.close = [close] { close(); };
        sdk_.present(std::move(s));
    }

private:
    ScriptedAds& sdk_;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
    bool loading_ = false, loaded_ = false;
};

ScriptedAds::ScriptedAds() : video_(std::make_unique<ScriptedVideo>(*this)) { order = kAdsSystemOrder; }
ScriptedAds::~ScriptedAds() = default;

void ScriptedAds::initialize(std::function<void()> onComplete) {
    calls.push_back("initialize");
    counts.initialized++;
    if (onComplete) events.post(std::move(onComplete));
}

std::unique_ptr<InterstitialAd> ScriptedAds::createInterstitial(const std::string& unitId) {
    calls.push_back("createInterstitial " + unitId);
    counts.interstitialsCreated++;
    return std::make_unique<ScriptedInterstitial>(*this, unitId);
}

std::unique_ptr<BannerView> ScriptedAds::createBanner(const std::string& unitId, AdSize, AdPosition position) {
    calls.push_back("createBanner " + unitId + (position == AdPosition::Top ? " top" : " bottom"));
    counts.bannersCreated++;
    return std::make_unique<ScriptedBanner>(*this, unitId);
}

RewardBasedVideoAd& ScriptedAds::rewardBasedVideo() {
    calls.push_back("rewardBasedVideo");
    return *video_;
}

void ScriptedAds::queueLoad(std::function<void(bool, const std::string&)> finish, std::weak_ptr<void> alive) {
    // The flags are then settled before loadAd returns, though the event still waits for delivery.
    if (loadFrames == 0) {
        finish(fill, failMessage);
        return;
    }
    jobs_.push_back(Job{std::move(finish), std::move(alive), loadFrames});
}

void ScriptedAds::completeLoads() {
    // `fill` and `failMessage` are read when a load completes, not when it was requested. Jobs of
    // dropped handles are skipped, as their finish holds a plain `this`.
    auto jobs = std::move(jobs_);
    jobs_.clear();
    for (auto& j : jobs)
        if (!j.alive.expired()) j.finish(fill, failMessage);
}

void ScriptedAds::failLoads(const std::string& message) {
    auto jobs = std::move(jobs_);
    jobs_.clear();
    for (auto& j : jobs)
        if (!j.alive.expired()) j.finish(false, message);
}

void ScriptedAds::present(Shown shown) {
    // One advert on screen at a time: a new one replaces (closes) the last.
    if (shown_) closeShown();
    shown_ = std::make_unique<Shown>(std::move(shown));
    // A held advert stays until closeShown is called or another advert is presented.
    if (holdOpen) return;
    // The reward is posted ahead of the close, so they are delivered in that order.
    if (watchToEnd) rewardShown();
    closeShown();
}

void ScriptedAds::rewardShown() {
    if (!shown_ || !shown_->reward) return;
    auto reward = std::move(shown_->reward);
    // A moved-from std::function has no specified content; nulling it makes a second call stop at
    // the check above, so a showing pays at most once.
    shown_->reward = nullptr;
    reward();
}

void ScriptedAds::leaveApplication() {
    if (shown_ && shown_->leave) shown_->leave();
}

void ScriptedAds::closeShown() {
    if (!shown_) return;
    auto shown = std::move(shown_);
    if (shown->close) shown->close();
}

void ScriptedAds::frameBegin(World&) {
    std::vector<Job> due;
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        // With loadFrames at 2, a job goes from 2 to 1 in the first frameBegin and to 0 in the
        // second, which finishes it. A job whose count is not above zero is left for completeLoads
        // or failLoads.
        if (it->framesLeft > 0 && --it->framesLeft == 0) {
            due.push_back(std::move(*it));
            it = jobs_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& j : due)
        if (!j.alive.expired()) j.finish(fill, failMessage);
    // Comes after the finishes, so the events they post are already in the queue.
    events.deliver();
}

ScriptedAds& installScriptedAds(World& world) {
    auto* raw = new ScriptedAds();
    world.addService<AdsSdk>(std::unique_ptr<AdsSdk>(raw));
    world.addSystem(raw);
    return *raw;
}

}  // namespace eng::ads
