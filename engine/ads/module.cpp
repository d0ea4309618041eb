#include "engine/ads/ads.h"
#include "engine/core/log.h"
#include "engine/core/module.h"

// --ads chooses the advert source. There is no advert network on the desktop build: "house"
// (our own adverts) is not built yet, so it runs like "none" and says so once.
ENG_MODULE(eng_ads, 450, nullptr, [](eng::World& w, const eng::AppOptions& o) {
    if (eng::ads::sdkOf(w)) return;
    if (o.ads == "scripted") {
        eng::ads::installScriptedAds(w);
    } else if (o.ads == "house") {
        eng::logLine("adverts: house adverts are not available in this build; running without adverts");
        eng::ads::installNoAds(w, "house adverts are not available");
    } else {
        eng::ads::installNoAds(w);
    }
});
