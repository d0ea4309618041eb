// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/audio/audio.h"
#include "engine/core/module.h"
#include "engine/core/world.h"

#include <memory>

namespace {

eng::AudioBackend chooseBackend(const eng::AppOptions& o) {
    if (o.headless) return eng::AudioBackend::Silent;
    auto it = o.extra.find("audio");
    if (it != o.extra.end() && (it->second == "none" || it->second == "off")) return eng::AudioBackend::Silent;
    return eng::AudioBackend::Device;
}

}  // namespace

// Headless runs never touch a sound device; windowed ones try the default output and go silent
// (with one log line) when there is none.
ENG_SETTINGS(audio,
    {"audio", "choice", 0, 0, {"device", "none", "off"}, "device",
     "play through the default sound device (silent, with one log line, when there is none), or run silent"});

ENG_MODULE(audio, 50,
    [](eng::TypeRegistry& r) {
        eng::registerAudioTypes(r);
        eng::registerAudioAssets();
    },
    [](eng::World& w, const eng::AppOptions& o) {
        if (w.service<eng::AudioSystem>()) return;
        auto sys = std::make_unique<eng::AudioSystem>(chooseBackend(o));
        sys->setAssetsDir(o.assetsDir);
        w.addService(std::move(sys));
    });
