// House adverts: the desktop build's advert source, showing our own panels instead of a network's.
//
// A load completes after `loadDelay` seconds of real time, filled with probability `fillRate`
// (a seeded roll, so a run repeats). A shown interstitial is the full-screen template
// `advertTemplate` with a close button; a shown video is the same panel with a progress bar that
// fills over `videoSeconds` and pays the reward at its end, and it can be closed early. The panel
// draws over everything and takes the pointers, but the game goes on behind it: nothing here
// touches the time scale, and the panel survives scene loads until it is closed.
#pragma once

#include "engine/ads/ads.h"
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng {
class Platform;
namespace ui {
class Image;
class Text;
}  // namespace ui
}  // namespace eng

namespace eng::ads {

struct HouseAdsSettings {
    float fillRate = 1;        ///< 0 to 1: the chance that a load fills
    float loadDelay = 1.5f;    ///< seconds of real time from load to loaded (or failed)
    float videoSeconds = 6;    ///< length of a rewarded video
    std::uint32_t seed = 1;    ///< of the fill roll
    std::string rewardType = "coins";
    double rewardAmount = 100;
    std::string advertTemplate = "HouseAdvert";
    std::string bannerTemplate = "HouseBanner";
    /// Where a click on the advert takes the player; empty: the advert is not a link.
    std::string visitURL;
    std::string noFillMessage = "No fill";

    /// Settings from --set ads.fill=, ads.delay=, ads.video=, ads.seed=, ads.visit=. A value out of
    /// range or not a number keeps the default, with a warning line in `warnings`.
    static HouseAdsSettings fromOptions(const std::map<std::string, std::string>& extra,
                                        std::vector<std::string>* warnings = nullptr);
};

/// The panel of a shown house advert (on the root of the advert template). The template's
/// buttons call its operations "Close" and "Visit".
class HouseAdvertPanel : public Component {
public:
    Ref<GameObject> progressGroup;  ///< shown for videos only
    Ref<ui::Image> progressBar;     ///< fillAmount follows the video
    Ref<ui::Text> status;           ///< "Reward in 4 s", "Reward earned"
    Ref<GameObject> visitButton;    ///< hidden when the advert is not a link

    void Close();
    void Visit();

    // Set by the SDK while the panel shows.
    std::function<void()> onClose;
    std::function<void()> onVisit;
};

class HouseAds : public AdsSdk, public System {
public:
    explicit HouseAds(World& world, HouseAdsSettings settings = {});
    ~HouseAds() override;

    const HouseAdsSettings& settings() const;

    void initialize(std::function<void()> onComplete) override;
    std::unique_ptr<InterstitialAd> createInterstitial(const std::string& unitId) override;
    std::unique_ptr<BannerView> createBanner(const std::string& unitId, AdSize size,
                                             AdPosition position) override;
    RewardBasedVideoAd& rewardBasedVideo() override;

    void frameBegin(World& world) override;

    /// The panel on screen now, or null.
    HouseAdvertPanel* shownPanel() const;
    /// Loads still waiting for their delay.
    size_t pendingLoads() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
    std::unique_ptr<RewardBasedVideoAd> video_;
};

/// Make house adverts the world's `AdsSdk`.
HouseAds& installHouseAds(World& world, HouseAdsSettings settings = {});

void registerHouseAdTypes(TypeRegistry& registry);

}  // namespace eng::ads
