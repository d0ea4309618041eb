// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"
#include "game/ads/ads_manager.h"
#include "game/ads/rate_us.h"

ENG_MODULE(game_ads, 590,
    [](eng::TypeRegistry& r) {
        game::registerAdsManager(r);
        game::registerRateUs(r);
    },
    nullptr);
