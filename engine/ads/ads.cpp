#include "engine/ads/ads.h"

#include <utility>

namespace eng::ads {

// ---- none --------------------------------------------------------------------------------------

namespace {

class EmptyInterstitial : public InterstitialAd {
public:
    EmptyInterstitial(std::string unit, const std::string& message) : message_(message) { unitId_ = std::move(unit); }
    void loadAd(const AdRequest&) override { onAdFailedToLoad.fire(message_); }
    bool isLoaded() const override { return false; }
    void show() override {}

private:
    std::string message_;
};

class EmptyBanner : public BannerView {
public:
    EmptyBanner(std::string unit, const std::string& message) : message_(message) { unitId_ = std::move(unit); }
    void loadAd(const AdRequest&) override { onAdFailedToLoad.fire(message_); }
    void destroy() override {}

private:
    std::string message_;
};

class EmptyVideo : public RewardBasedVideoAd {
public:
    explicit EmptyVideo(const std::string& message) : message_(message) {}
    void loadAd(const AdRequest&, const std::string&) override { onAdFailedToLoad.fire(message_); }
    bool isLoaded() const override { return false; }
    void show() override {}

private:
    std::string message_;
};

}  // namespace

NoAds::NoAds(std::string message) : message_(std::move(message)), video_(std::make_unique<EmptyVideo>(message_)) {}
NoAds::~NoAds() = default;

void NoAds::initialize(std::function<void()> onComplete) {
    if (onComplete) onComplete();
}

std::unique_ptr<InterstitialAd> NoAds::createInterstitial(const std::string& unitId) {
    return std::make_unique<EmptyInterstitial>(unitId, message_);
}

std::unique_ptr<BannerView> NoAds::createBanner(const std::string& unitId, AdSize, AdPosition) {
    return std::make_unique<EmptyBanner>(unitId, message_);
}

RewardBasedVideoAd& NoAds::rewardBasedVideo() { return *video_; }

// ---- scripted ----------------------------------------------------------------------------------

class ScriptedInterstitial : public InterstitialAd {
public:
    ScriptedInterstitial(ScriptedAds& sdk, std::string unit) : sdk_(sdk) { unitId_ = std::move(unit); }
    void loadAd(const AdRequest&) override {
        if (loading_ || loaded_ || shown_) return;
        loading_ = true;
        sdk_.counts.interstitialLoads++;
        sdk_.queue(
            [this](bool filled) {
                loading_ = false;
                if (filled) {
                    loaded_ = true;
                    onAdLoaded.fire();
                } else {
                    onAdFailedToLoad.fire(sdk_.failMessage);
                }
            },
            alive_);
    }
    bool isLoaded() const override { return loaded_ && !shown_; }
    void show() override {
        if (!isLoaded()) return;
        shown_ = true;
        sdk_.counts.interstitialsShown++;
        onAdOpened.fire();
        std::weak_ptr<void> alive = alive_;
        auto close = [this, alive] {
            if (!alive.expired()) onAdClosed.fire();
        };
        if (sdk_.holdOpen) sdk_.closeShown_ = close;
        else close();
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
        if (destroyed_) return;
        sdk_.queue(
            [this](bool filled) {
                if (destroyed_) return;
                if (filled) onAdLoaded.fire();
                else onAdFailedToLoad.fire(sdk_.failMessage);
            },
            alive_);
    }
    void destroy() override {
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
    void loadAd(const AdRequest&, const std::string&) override {
        if (loading_ || loaded_) return;
        loading_ = true;
        sdk_.counts.videoLoads++;
        sdk_.queue(
            [this](bool filled) {
                loading_ = false;
                if (filled) {
                    loaded_ = true;
                    onAdLoaded.fire();
                } else {
                    onAdFailedToLoad.fire(sdk_.failMessage);
                }
            },
            alive_);
    }
    bool isLoaded() const override { return loaded_; }
    void show() override {
        if (!loaded_) return;
        loaded_ = false;
        sdk_.counts.videosShown++;
        onAdOpened.fire();
        onAdStarted.fire();
        bool rewarded = sdk_.watchToEnd;
        auto close = [this, rewarded] {
            if (rewarded) onAdRewarded.fire(sdk_.rewardType, sdk_.rewardAmount);
            onAdClosed.fire();
        };
        if (sdk_.holdOpen) sdk_.closeShown_ = close;
        else close();
    }

private:
    ScriptedAds& sdk_;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
    bool loading_ = false, loaded_ = false;
};

ScriptedAds::ScriptedAds() : video_(std::make_unique<ScriptedVideo>(*this)) {}
ScriptedAds::~ScriptedAds() = default;

void ScriptedAds::initialize(std::function<void()> onComplete) {
    counts.initialized++;
    if (onComplete) onComplete();
}

std::unique_ptr<InterstitialAd> ScriptedAds::createInterstitial(const std::string& unitId) {
    counts.interstitialsCreated++;
    return std::make_unique<ScriptedInterstitial>(*this, unitId);
}

std::unique_ptr<BannerView> ScriptedAds::createBanner(const std::string& unitId, AdSize, AdPosition) {
    counts.bannersCreated++;
    return std::make_unique<ScriptedBanner>(*this, unitId);
}

RewardBasedVideoAd& ScriptedAds::rewardBasedVideo() { return *video_; }

void ScriptedAds::queue(std::function<void(bool)> finish, std::weak_ptr<void> alive) {
    if (loadFrames <= 0) {
        finish(fill);
        return;
    }
    jobs_.push_back(Job{std::move(finish), std::move(alive), loadFrames});
}

void ScriptedAds::completeLoads() {
    auto jobs = std::move(jobs_);
    jobs_.clear();
    for (auto& j : jobs)
        if (!j.alive.expired()) j.finish(fill);
}

void ScriptedAds::closeShown() {
    auto close = std::move(closeShown_);
    closeShown_ = nullptr;
    if (close) close();
}

void ScriptedAds::frameBegin(World&) {
    if (jobs_.empty()) return;
    std::vector<Job> due;
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (--it->framesLeft <= 0) {
            due.push_back(std::move(*it));
            it = jobs_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& j : due)
        if (!j.alive.expired()) j.finish(fill);
}

ScriptedAds& installScriptedAds(World& world) {
    auto* raw = new ScriptedAds();
    world.addService<AdsSdk>(std::unique_ptr<AdsSdk>(raw));
    world.addSystem(raw);
    return *raw;
}

NoAds& installNoAds(World& world, std::string message) {
    auto* raw = new NoAds(std::move(message));
    world.addService<AdsSdk>(std::unique_ptr<AdsSdk>(raw));
    return *raw;
}

}  // namespace eng::ads
