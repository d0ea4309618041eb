#include "game/ads/ads_manager.h"

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace game {

eng::Ref<Ads_Manager> Ads_Manager::instance;

void Ads_Manager::awake() {
    if (!instance) instance = this;
    world().dontDestroyOnLoad(&gameObject());
}

void Ads_Manager::start() {
    auto* s = sdk();
    if (!s) return;
    s->initialize([] {});
    RequestInterstitial();
    rewardBasedVideo = &s->rewardBasedVideo();
    RequestRewardBasedVideo();
}

eng::ads::AdsSdk* Ads_Manager::sdk() {
    auto* s = eng::ads::sdkOf(world());
    if (!s && !warnedNoSdk_) {
        warnedNoSdk_ = true;
        eng::logWarn("Ads_Manager: no advert SDK installed; adverts are not shown");
    }
    return s;
}

void Ads_Manager::RequestInterstitial() {
    auto* s = sdk();
    if (!s) return;
    interstitial = s->createInterstitial(INTERSTITIALID);
    if (interstitial) interstitial->loadAd(eng::ads::AdRequest{});
}

void Ads_Manager::RequestRewardBasedVideo() {
    if (!rewardBasedVideo) {
        if (auto* s = sdk()) rewardBasedVideo = &s->rewardBasedVideo();
    }
    if (rewardBasedVideo) rewardBasedVideo->loadAd(eng::ads::AdRequest{}, RevardedVideoID);
}

void Ads_Manager::ShowInterstitial() {
    if (interstitial && interstitial->isLoaded()) interstitial->show();
    RequestInterstitial();
}

void Ads_Manager::ShowVideoAd() {
    if (rewardBasedVideo && rewardBasedVideo->isLoaded()) rewardBasedVideo->show();
    RequestRewardBasedVideo();
}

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
    });
}

}  // namespace game
