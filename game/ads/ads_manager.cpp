/*
 * Loads and shows interstitials, a banner and rewarded videos through the advert SDK, and pays
 * coins for the videos. awake() lets one manager claim the static instance; start() then
 * initialises the SDK, asks for the first interstitial, and hooks up and loads the rewarded video.
 * Each show call for these two presents what has loaded and asks for the next one, while the SDK
 * answers later through the handlers, which log and, for two of the video events, end in
 * payCoins(). Without an SDK the advert pointers stay null and the same calls pass through without
 * effect.
 */
#include "game/ads/ads_manager.h"
#include "engine/core/parse.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/state/keys.h"
#include "game/state/store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace game {

eng::Ref<Ads_Manager> Ads_Manager::instance;

// The first manager claims the empty slot and passes the second test; a later copy finds the slot
// taken and returns before dontDestroyOnLoad is reached.
void Ads_Manager::awake() {
    if (!instance) instance = this;
    if (instance.get() != this) {
        eng::logLine("Ads_Manager: an advert manager is already running; this copy on \"" +
                     gameObject().path() + "\" removes itself");
        world().destroy(this);
        return;
    }
    world().dontDestroyOnLoad(&gameObject());
}

// The order matters: the SDK is initialised before a request is made, and the video's handlers are
// added before its first loadAd, so that no event of that load is missed.
void Ads_Manager::start() {
    // A copy removing itself still starts in the frame it woke (removal waits for the frame's end).
    if (instance.get() != this) return;
    auto* s = sdk();
    if (!s) return;
    s->initialize([] {});
    RequestInterstitial();
    // Points at an object the SDK owns; it stays null without an SDK, which is what ShowVideoAd
    // and RequestRewardBasedVideo test for.
    rewardBasedVideo = &s->rewardBasedVideo();
    // The handlers hold the manager weakly: the SDK's video object outlives any one manager.
    eng::Ref<Ads_Manager> self(this);
    auto& v = *rewardBasedVideo;
    v.onAdLoaded.add([self] { if (auto* m = self.get()) m->HandleRewardBasedVideoLoaded(); });
    v.onAdFailedToLoad.add([self](const std::string& msg) { if (auto* m = self.get()) m->HandleRewardBasedVideoFailedToLoad(msg); });
    v.onAdOpened.add([self] { if (auto* m = self.get()) m->HandleRewardBasedVideoOpened(); });
    v.onAdStarted.add([self] { if (auto* m = self.get()) m->HandleRewardBasedVideoStarted(); });
    v.onAdRewarded.add([self](const std::string& type, double amount) {
        if (auto* m = self.get()) m->HandleRewardBasedVideoRewarded(type, amount);
    });
    v.onAdClosed.add([self] { if (auto* m = self.get()) m->HandleRewardBasedVideoClosed(); });
    v.onAdLeavingApplication.add([self] { if (auto* m = self.get()) m->HandleRewardBasedVideoLeftApplication(); });
    RequestRewardBasedVideo();
}

// Looks the SDK up anew on each call, so one installed later is still found; the flag keeps
// repeated requests without an SDK down to one warning.
eng::ads::AdsSdk* Ads_Manager::sdk() {
    auto* s = eng::ads::sdkOf(world());
    if (!s && !warnedNoSdk_) {
        warnedNoSdk_ = true;
        eng::logWarn("Ads_Manager: no advert SDK installed; adverts are not shown");
    }
    return s;
}

template <class Ad>
void Ads_Manager::subscribeAdHandlers(Ad& ad) {
    eng::Ref<Ads_Manager> self(this);
    ad.onAdLoaded.add([self] { if (auto* m = self.get()) m->HandleOnAdLoaded(); });
    ad.onAdFailedToLoad.add([self](const std::string& msg) { if (auto* m = self.get()) m->HandleOnAdFailedToLoad(msg); });
    ad.onAdOpened.add([self] { if (auto* m = self.get()) m->HandleOnAdOpened(); });
    ad.onAdClosed.add([self] { if (auto* m = self.get()) m->HandleOnAdClosed(); });
    ad.onAdLeavingApplication.add([self] { if (auto* m = self.get()) m->HandleOnAdLeavingApplication(); });
}

void Ads_Manager::RequestInterstitial() {
    auto* s = sdk();
    if (!s) return;
    // The assignment frees the previous advert. If the SDK returns null, the member is null too
    // and ShowInterstitial passes over it.
    interstitial = s->createInterstitial(INTERSTITIALID);
    if (!interstitial) return;
    subscribeAdHandlers(*interstitial);
    interstitial->loadAd(eng::ads::AdRequest{});
}

// Reuses the one video object, so nothing is subscribed here: adding the handlers again per load
// would pay the coins several times for one video.
void Ads_Manager::RequestRewardBasedVideo() {
    if (rewardBasedVideo) rewardBasedVideo->loadAd(eng::ads::AdRequest{}, RevardedVideoID);
}

// The request is made even when nothing was shown. As the failure handler just logs, this call
// also gives a failed load its next try.
void Ads_Manager::ShowInterstitial() {
    if (interstitial && interstitial->isLoaded()) interstitial->show();
    RequestInterstitial();
}

void Ads_Manager::ShowVideoAd() {
    if (rewardBasedVideo && rewardBasedVideo->isLoaded()) rewardBasedVideo->show();
    RequestRewardBasedVideo();
}

void Ads_Manager::RequestBanner() {
    auto* s = sdk();
    if (!s) return;
    bannerView = s->createBanner(BANNERID, eng::ads::AdSize::banner(), eng::ads::AdPosition::Top);
    if (!bannerView) return;
    subscribeAdHandlers(*bannerView);
    bannerView->loadAd(eng::ads::AdRequest{});
}

void Ads_Manager::HideBanner() {
    if (bannerView) bannerView->destroy();
}

// Runs for the rewarded and for the closed event alike: a video that raises both adds 100 + 100 =
// 200 coins, one that is closed without a reward adds 100.
void Ads_Manager::payCoins() {
    addToStored(prefsOf(world()), keys::kCoins, kCoinsPerEvent);
}

void Ads_Manager::HandleOnAdLoaded() { eng::logLine("HandleAdLoaded event received"); }
void Ads_Manager::HandleOnAdFailedToLoad(const std::string& message) {
    eng::logLine("HandleFailedToReceiveAd event received with message: " + message);
}
void Ads_Manager::HandleOnAdOpened() { eng::logLine("HandleAdOpened event received"); }
void Ads_Manager::HandleOnAdClosed() { eng::logLine("HandleAdClosed event received"); }
void Ads_Manager::HandleOnAdLeavingApplication() { eng::logLine("HandleAdLeavingApplication event received"); }

void Ads_Manager::HandleRewardBasedVideoLoaded() { eng::logLine("HandleRewardBasedVideoLoaded event received"); }
void Ads_Manager::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
    eng::logLine("HandleRewardBasedVideoFailedToLoad event received with message: " + message);
}
void Ads_Manager::HandleRewardBasedVideoOpened() { eng::logLine("HandleRewardBasedVideoOpened event received"); }
void Ads_Manager::HandleRewardBasedVideoStarted() { eng::logLine("HandleRewardBasedVideoStarted event received"); }
void Ads_Manager::HandleRewardBasedVideoRewarded(const std::string& type, double amount) {
    eng::logLine("HandleRewardBasedVideoRewarded event received for " + formatRewardAmount(amount) + " " + type);
    payCoins();
}
void Ads_Manager::HandleRewardBasedVideoClosed() {
    eng::logLine("HandleRewardBasedVideoClosed event received");
    payCoins();
}
void Ads_Manager::HandleRewardBasedVideoLeftApplication() {
    eng::logLine("HandleRewardBasedVideoLeftApplication event received");
}

std::string formatRewardAmount(double amount) {
    if (std::isnan(amount)) return "NaN";
    if (std::isinf(amount)) return amount > 0 ? "Infinity" : "-Infinity";
    return eng::shortestText(amount);
}

// Goes to ShowInterstitial, not to RequestInterstitial: a loaded advert appears now, and the next
// one starts loading.
void requestInterstitial() {
    if (Ads_Manager* m = Ads_Manager::instance.get()) m->ShowInterstitial();
}

void registerAdsManager(eng::TypeRegistry& r) {
    r.add<Ads_Manager>("Ads_Manager", [](auto& t) {
        t.field("BANNERID", &Ads_Manager::BANNERID);
        t.field("INTERSTITIALID", &Ads_Manager::INTERSTITIALID);
        t.field("RevardedVideoID", &Ads_Manager::RevardedVideoID);
        t.op("ShowInterstitial", &Ads_Manager::ShowInterstitial);
        t.op("ShowVideoAd", &Ads_Manager::ShowVideoAd);
        t.op("RequestInterstitial", &Ads_Manager::RequestInterstitial);
        t.op("RequestRewardBasedVideo", &Ads_Manager::RequestRewardBasedVideo);
        t.op("RequestBanner", &Ads_Manager::RequestBanner);
        t.op("ShowBanner", &Ads_Manager::ShowBanner);
        t.op("HideBanner", &Ads_Manager::HideBanner);
    });
}

}  // namespace game
