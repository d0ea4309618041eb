// The advert SDK as the game sees it: interstitials, the single rewarded-video object and banners,
// each reporting through events. One implementation per source: house adverts (our own panels, for
// the desktop), the scripted one for tests and demos, and "none", which never fills. Install one as
// the world's `AdsSdk` service (the ads module does, from --ads).
//
// Every event goes through the SDK's EventQueue and is delivered on the main thread at the start
// of a frame, never from inside the call that caused it and never from another thread, so handlers
// may touch the store and the scene directly.
#pragma once

#include "engine/core/world.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace eng::ads {

/// A list of handlers for one SDK event; subscribing twice runs the handler twice.
template <class... Args>
class AdEvent {
public:
    void add(std::function<void(Args...)> handler) { handlers_.push_back(std::move(handler)); }
    void clear() { handlers_.clear(); }
    size_t size() const { return handlers_.size(); }
    void fire(Args... args) const {
        // Copy: a handler may subscribe or clear while the event fires.
        auto copy = handlers_;
        for (auto& h : copy) h(args...);
    }

private:
    std::vector<std::function<void(Args...)>> handlers_;
};

/// Where SDK events wait for the main thread. A network thread may post; only the main thread
/// delivers (SDKs do it at the start of each frame).
class EventQueue {
public:
    /// Safe from any thread.
    void post(std::function<void()> event);
    /// Runs, in order, what was posted before this call; events posted meanwhile wait for the
    /// next delivery. Returns how many ran. Main thread only.
    size_t deliver();
    size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> events_;
};

/// The targeting of a load; the game only ever sends the default one.
struct AdRequest {};

struct AdSize {
    int width = 320, height = 50;
    /// The standard phone banner.
    static AdSize banner() { return {}; }
};

enum class AdPosition { Top, Bottom };

/// A full-screen advert: create, subscribe, load, ask, show. One show per object.
class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    virtual void loadAd(const AdRequest& request) = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;
    const std::string& unitId() const { return unitId_; }

    AdEvent<> onAdLoaded;
    AdEvent<const std::string&> onAdFailedToLoad;  ///< the SDK's message
    AdEvent<> onAdOpened;
    AdEvent<> onAdClosed;
    AdEvent<> onAdLeavingApplication;

protected:
    std::string unitId_;
};

/// A strip advert at the top or bottom of the screen.
class BannerView {
public:
    virtual ~BannerView() = default;
    virtual void loadAd(const AdRequest& request) = 0;
    /// Takes the banner off the screen for good.
    virtual void destroy() = 0;
    const std::string& unitId() const { return unitId_; }

    AdEvent<> onAdLoaded;
    AdEvent<const std::string&> onAdFailedToLoad;
    AdEvent<> onAdOpened;
    AdEvent<> onAdClosed;
    AdEvent<> onAdLeavingApplication;

protected:
    std::string unitId_;
};

/// The SDK's single rewarded-video object; it is loaded again for every video.
class RewardBasedVideoAd {
public:
    virtual ~RewardBasedVideoAd() = default;
    virtual void loadAd(const AdRequest& request, const std::string& unitId) = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;

    AdEvent<> onAdLoaded;
    AdEvent<const std::string&> onAdFailedToLoad;
    AdEvent<> onAdOpened;
    AdEvent<> onAdStarted;
    AdEvent<const std::string&, double> onAdRewarded;  ///< reward type, amount
    AdEvent<> onAdClosed;
    AdEvent<> onAdLeavingApplication;
};

/// The SDK service.
class AdsSdk {
public:
    virtual ~AdsSdk() = default;
    /// Call once before anything else; `onComplete` runs when the SDK is ready.
    virtual void initialize(std::function<void()> onComplete) = 0;
    virtual std::unique_ptr<InterstitialAd> createInterstitial(const std::string& unitId) = 0;
    virtual std::unique_ptr<BannerView> createBanner(const std::string& unitId, AdSize size,
                                                     AdPosition position) = 0;
    /// The same object on every call, for the life of the SDK.
    virtual RewardBasedVideoAd& rewardBasedVideo() = 0;
};

/// An SDK that never fills: every load fails with `message` at the next frame. For --ads none.
class NoAds : public AdsSdk, public System {
public:
    explicit NoAds(std::string message = "adverts are switched off");
    ~NoAds() override;
    void initialize(std::function<void()> onComplete) override;
    std::unique_ptr<InterstitialAd> createInterstitial(const std::string& unitId) override;
    std::unique_ptr<BannerView> createBanner(const std::string& unitId, AdSize size,
                                             AdPosition position) override;
    RewardBasedVideoAd& rewardBasedVideo() override;
    void frameBegin(World& world) override;

    EventQueue events;

private:
    std::string message_;
    std::unique_ptr<RewardBasedVideoAd> video_;
};

/// A deterministic SDK for tests and demos, where the test decides what happens and when.
///
/// Loads finish at the start of the `loadFrames`-th frame after the call (0: inside the call;
/// negative: only when the test calls completeLoads or failLoads), filled or failed as `fill`
/// says at that moment. A shown advert opens and, unless `holdOpen`, closes at once; a shown
/// video also starts, and pays its reward before closing when `watchToEnd`. With `holdOpen` the
/// test ends the show itself: rewardShown, leaveApplication, closeShown.
/// Events reach their handlers at the start of the next frame (or at deliverEvents).
class ScriptedAds : public AdsSdk, public System {
public:
    ScriptedAds();
    ~ScriptedAds() override;

    // ---- the script ----
    bool fill = true;
    std::string failMessage = "No fill";
    int loadFrames = 1;
    bool holdOpen = false;
    bool watchToEnd = true;
    std::string rewardType = "coins";
    double rewardAmount = 100;

    // ---- what happened ----
    struct Counts {
        int initialized = 0;
        int interstitialsCreated = 0;
        int interstitialLoads = 0;
        int interstitialsShown = 0;
        int videoLoads = 0;
        int videosShown = 0;
        int bannersCreated = 0;
        int bannerLoads = 0;
        int bannersDestroyed = 0;
    };
    Counts counts;
    /// Every SDK call in order: "initialize", "createInterstitial UNIT", "interstitial.loadAd",
    /// "interstitial.isLoaded", "interstitial.show", "rewardBasedVideo", "video.loadAd UNIT",
    /// "video.isLoaded", "video.show", "createBanner UNIT top|bottom", "banner.loadAd",
    /// "banner.destroy".
    std::vector<std::string> calls;

    /// Finish every pending load now, as `fill` says.
    void completeLoads();
    /// Fail every pending load now with `message`.
    void failLoads(const std::string& message);
    size_t pendingLoads() const { return jobs_.size(); }
    /// The advert or video that `holdOpen` keeps on screen, if any.
    bool showing() const { return bool(shown_); }
    /// The video on screen reaches its end: the reward event (once per video).
    void rewardShown();
    /// The advert on screen sends the player out of the game.
    void leaveApplication();
    /// The advert or video on screen closes.
    void closeShown();
    /// Deliver queued events now (the start of every frame does this).
    size_t deliverEvents() { return events.deliver(); }

    void initialize(std::function<void()> onComplete) override;
    std::unique_ptr<InterstitialAd> createInterstitial(const std::string& unitId) override;
    std::unique_ptr<BannerView> createBanner(const std::string& unitId, AdSize size,
                                             AdPosition position) override;
    RewardBasedVideoAd& rewardBasedVideo() override;

    void frameBegin(World& world) override;

    EventQueue events;

    /// What a shown advert can still do once it is on screen; kept by the SDK, since the game
    /// may drop its handle while the advert shows.
    struct Shown {
        std::function<void()> reward;  // null for interstitials, and once paid
        std::function<void()> leave;
        std::function<void()> close;
    };

private:
    friend class ScriptedInterstitial;
    friend class ScriptedBanner;
    friend class ScriptedVideo;
    /// `finish(filled, message)` runs when the load ends, unless `alive` has expired by then.
    void queueLoad(std::function<void(bool filled, const std::string& message)> finish, std::weak_ptr<void> alive);
    void present(Shown shown);

    struct Job {
        std::function<void(bool, const std::string&)> finish;
        std::weak_ptr<void> alive;  // the advert object; a dropped advert gets no callback
        int framesLeft = 0;
    };
    std::vector<Job> jobs_;
    std::unique_ptr<RewardBasedVideoAd> video_;
    std::unique_ptr<Shown> shown_;
};

/// The world's SDK, or null when none is installed.
inline AdsSdk* sdkOf(World& world) { return world.service<AdsSdk>(); }

/// Make a scripted SDK the world's `AdsSdk` (and let it take part in the frame).
ScriptedAds& installScriptedAds(World& world);
/// Make an SDK that never fills the world's `AdsSdk`.
NoAds& installNoAds(World& world, std::string message = "adverts are switched off");

/// Where SDKs deliver their events in the frame: after input and the UI's pointers, so a close
/// click is reported in the frame it happens.
inline constexpr int kAdsSystemOrder = 250;

}  // namespace eng::ads
