/*
 * Looks a clip up as a scene file would, by type and name through the global AssetResolvers table,
 * and checks that an unknown name gives null.
 */
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/data/assets.h"

#include <gtest/gtest.h>

namespace {

TEST(AudioAssets, SceneFilesFindClipsByNameThroughTheWorldsAudio) {
    eng::Log::get().setEcho(false);
    eng::registerAudioAssets();
    eng::World world;
    // The folder belongs to this world's AudioSystem, so it is set before the first lookup.
    eng::AudioSystem::of(world).setAssetsDir(PARKING_TEST_ASSETS);
    auto& table = eng::AssetResolvers::global();
    eng::Asset* a = table.resolve(world, typeid(eng::AudioClip), "seatbelt_beep");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "seatbelt_beep");
    EXPECT_NE(dynamic_cast<eng::AudioClip*>(a), nullptr);
    EXPECT_EQ(table.resolve(world, typeid(eng::AudioClip), "seatbelt_beep"), a) << "loaded once";
    EXPECT_EQ(table.resolve(world, typeid(eng::AudioClip), "not_a_clip"), nullptr);
}

}  // namespace
