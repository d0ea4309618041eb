// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/ads/ads.h"
#include "engine/ads/house_ads.h"
#include "engine/core/log.h"
#include "engine/core/module.h"

// --ads chooses the advert source: "house" (our own panels; the desktop has no advert network),
// "none" (nothing ever loads) or "scripted" (demos). A world that already has an SDK keeps it.
ENG_MODULE(eng_ads, 450, [](eng::TypeRegistry& r) { eng::ads::registerHouseAdTypes(r); },
    [](eng::World& w, const eng::AppOptions& o) {
        if (eng::ads::sdkOf(w)) return;
        if (o.ads == "scripted") {
            eng::ads::installScriptedAds(w);
        } else if (o.ads == "none") {
            eng::ads::installNoAds(w);
        } else {
            if (o.ads != "house") eng::logWarn("adverts: unknown source \"" + o.ads + "\"; using house adverts");
            std::vector<std::string> warnings;
            auto settings = eng::ads::HouseAdsSettings::fromOptions(o.extra, &warnings);
            for (auto& line : warnings) eng::logWarn(line);
            eng::ads::installHouseAds(w, std::move(settings));
        }
    });
