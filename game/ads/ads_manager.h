// The advert manager: the game's one contact with the advert SDK. Every caller reaches it through
// `Ads_Manager::instance`; its object survives scene loads, so one manager serves the whole run.
// Both requests return at once and never fail towards the caller: an advert that is not ready is
// simply not shown, and the next one is asked for. A watched video pays coins into "Coins".
//
// A second manager (its scene loaded again) removes itself when it wakes: it would otherwise
// subscribe to the SDK's single rewarded-video object too and every video would pay twice.
#pragma once

#include "engine/ads/ads.h"
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

#include <memory>
#include <string>

namespace game {

class Ads_Manager : public eng::Component {
public:
    /// The first manager that woke up; later copies remove themselves.
    static eng::Ref<Ads_Manager> instance;
    std::string BANNERID;
    std::string INTERSTITIALID;
    std::string RevardedVideoID;
    std::unique_ptr<eng::ads::BannerView> bannerView;
    std::unique_ptr<eng::ads::InterstitialAd> interstitial;
    eng::ads::RewardBasedVideoAd* rewardBasedVideo = nullptr;

    /// Shows the interstitial if it has loaded; then always starts loading a fresh one.
    void ShowInterstitial();
    /// Shows the rewarded video if it has loaded; then always loads the next one.
    void ShowVideoAd();
    /// Drops the current interstitial and loads a new one for INTERSTITIALID.
    void RequestInterstitial();
    /// Loads the next rewarded video for RevardedVideoID (its handlers were subscribed at start).
    void RequestRewardBasedVideo();
    /// A banner for BANNERID at the top of the screen, loaded at once. No screen asks for one.
    void RequestBanner();
    void ShowBanner() { RequestBanner(); }
    /// Takes the current banner off the screen.
    void HideBanner();

    // SDK event handlers: each logs one line; the video's rewarded and closed handlers each pay
    // 100 coins, whatever amount the SDK reports.
    void HandleOnAdLoaded();
    void HandleOnAdFailedToLoad(const std::string& message);
    void HandleOnAdOpened();
    void HandleOnAdClosed();
    void HandleOnAdLeavingApplication();
    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailedToLoad(const std::string& message);
    void HandleRewardBasedVideoOpened();
    void HandleRewardBasedVideoStarted();
    void HandleRewardBasedVideoRewarded(const std::string& type, double amount);
    void HandleRewardBasedVideoClosed();
    void HandleRewardBasedVideoLeftApplication();

    /// Coins paid per rewarded-video event.
    static constexpr int kCoinsPerEvent = 100;

    void awake() override;
    void start() override;

private:
    eng::ads::AdsSdk* sdk();
    void payCoins();
    /// The five handlers of an interstitial or a banner.
    template <class Ad>
    void subscribeAdHandlers(Ad& ad);
    bool warnedNoSdk_ = false;
};

/// Ask the running advert manager for an interstitial; nothing happens when there is none.
void requestInterstitial();

/// The reward amount as the log shows it: shortest form, "100", "2.5".
std::string formatRewardAmount(double amount);

void registerAdsManager(eng::TypeRegistry& r);

}  // namespace game
