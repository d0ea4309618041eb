// The advert manager: the game's one contact with the advert SDK. Every caller reaches it through
// `Ads_Manager::instance`; its object survives scene loads, so one manager serves the whole run.
// Both requests return at once and never fail towards the caller: an advert that is not ready is
// simply not shown, and the next one is asked for.
#pragma once

#include "engine/ads/ads.h"
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

#include <memory>
#include <string>

namespace game {

class Ads_Manager : public eng::Component {
public:
    /// The first manager that woke up; later copies (a scene loaded again) leave it alone.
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
    /// Loads the next rewarded video for RevardedVideoID.
    void RequestRewardBasedVideo();

    void awake() override;
    void start() override;

private:
    eng::ads::AdsSdk* sdk();
    bool warnedNoSdk_ = false;
};

/// Ask the running advert manager for an interstitial; nothing happens when there is none.
void requestInterstitial();

void registerAdsManager(eng::TypeRegistry& r);

}  // namespace game
