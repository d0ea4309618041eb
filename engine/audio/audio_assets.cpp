// Scene files name clips; the loader finds them through the audio system of its world.
#include "engine/audio/audio.h"
#include "engine/data/assets.h"

namespace eng {

void registerAudioAssets() {
    AssetResolvers::global().resolver<AudioClip>(
        [](World& w, const std::string& name) -> Asset* { return AudioSystem::of(w).clip(name); });
}

}  // namespace eng
