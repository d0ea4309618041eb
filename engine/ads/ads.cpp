/*
 * Holds advert events until the main thread is ready for them, and supplies an SDK whose loads
 * fail. The advert objects made by NoAds keep a reference to its event queue; loadAd only posts a
 * failure there, and frameBegin delivers it. Since isLoaded stays false and show does nothing, a
 * caller goes through the same path as when a network has no advert to offer.
 */
#include "engine/ads/ads.h"

#include <utility>

namespace eng::ads {

// ---- the event queue ---------------------------------------------------------------------------

void EventQueue::post(std::function<void()> event) {
    // Calling an empty std::function throws, so one is dropped here rather than left to break
    // deliver.
    if (!event) return;
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
}

// Swapping takes the whole batch in one short lock and leaves events_ empty, so an event posted by
// a handler lands there and waits for the next call.
size_t EventQueue::deliver() {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        due.swap(events_);
    }
    // Outside the lock: a handler may post again (a show from inside a loaded handler).
    for (auto& e : due) e();
    return due.size();
}

size_t EventQueue::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
}

// ---- none --------------------------------------------------------------------------------------

namespace {

// Each failure is queued with the advert's life token, so a dropped advert hears nothing.
class EmptyInterstitial : public InterstitialAd {
public:
    EmptyInterstitial(EventQueue& q, std::string unit, const std::string& message) : q_(q), message_(message) {
        unitId_ = std::move(unit);
    }
    void loadAd(const AdRequest&) override {
        // The lambda holds a raw this, so the token is tested before message_ or the handlers are
        // touched; the weak pointer does not itself keep the advert alive.
        std::weak_ptr<void> alive = alive_;
        q_.post([this, alive] {
            if (!alive.expired()) onAdFailedToLoad.fire(message_);
        });
    }
    bool isLoaded() const override { return false; }
    void show() override {}

private:
    EventQueue& q_;
    std::string message_;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

class EmptyBanner : public BannerView {
public:
    EmptyBanner(EventQueue& q, std::string unit, const std::string& message) : q_(q), message_(message) {
        unitId_ = std::move(unit);
    }
    void loadAd(const AdRequest&) override {
        std::weak_ptr<void> alive = alive_;
        q_.post([this, alive] {
            if (!alive.expired()) onAdFailedToLoad.fire(message_);
        });
    }
    void destroy() override {}

private:
    EventQueue& q_;
    std::string message_;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

class EmptyVideo : public RewardBasedVideoAd {
public:
    EmptyVideo(EventQueue& q, const std::string& message) : q_(q), message_(message) {}
    void loadAd(const AdRequest&, const std::string&) override {
        // No life token here: NoAds owns both this object and the queue, so they go together.
        q_.post([this] { onAdFailedToLoad.fire(message_); });
    }
    bool isLoaded() const override { return false; }
    void show() override {}

private:
    EventQueue& q_;
    std::string message_;
};

}  // namespace

// events and message_ are declared before video_, so both are ready when EmptyVideo takes them.
NoAds::NoAds(std::string message)
    : message_(std::move(message)), video_(std::make_unique<EmptyVideo>(events, message_)) {
    order = kAdsSystemOrder;
}
NoAds::~NoAds() = default;

void NoAds::initialize(std::function<void()> onComplete) {
    if (onComplete) events.post(std::move(onComplete));
}

std::unique_ptr<InterstitialAd> NoAds::createInterstitial(const std::string& unitId) {
    return std::make_unique<EmptyInterstitial>(events, unitId, message_);
}

std::unique_ptr<BannerView> NoAds::createBanner(const std::string& unitId, AdSize, AdPosition) {
    return std::make_unique<EmptyBanner>(events, unitId, message_);
}

RewardBasedVideoAd& NoAds::rewardBasedVideo() { return *video_; }

void NoAds::frameBegin(World&) { events.deliver(); }

NoAds& installNoAds(World& world, std::string message) {
    // The service's unique_ptr owns the object; the same pointer is added as a system so that
    // frameBegin runs and the queue is emptied.
    auto* raw = new NoAds(std::move(message));
    world.addService<AdsSdk>(std::unique_ptr<AdsSdk>(raw));
    world.addSystem(raw);
    return *raw;
}

}  // namespace eng::ads
