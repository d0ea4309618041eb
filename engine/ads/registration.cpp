// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/ads/ads.h"
#include "engine/ads/house_ads.h"
#include "engine/core/log.h"
#include "engine/core/module.h"

// --ads chooses the advert source: "house" (our own panels; the desktop has no advert network),
// "none" (nothing ever loads) or "scripted" (demos). A world that already has an SDK keeps it.
ENG_SETTINGS(eng_ads,
    {"ads.fill", "float", 0, 1, {}, "1", "house adverts: the chance that a request fills"},
    {"ads.delay", "float", 0, 60, {}, "1.5", "house adverts: seconds from a request to its answer"},
    {"ads.video", "float", 0.1, 120, {}, "6", "house adverts: length of a rewarded video in seconds"},
    {"ads.seed", "int", 0, 999999999, {}, "1", "house adverts: seed of the fill roll, so a run repeats"},
    {"ads.visit", "text", 0, 0, {}, "no link", "house adverts: the http, https or store address VISIT opens"});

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
