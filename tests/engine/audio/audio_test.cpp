/*
 * Drives AudioSource and AudioSystem in three settings: with no device, where play state follows
 * the stepped frames alone; through OpenAL's loopback device, where the mix is rendered into a
 * buffer and measured; and through the default device. Most clips come from tone(), which builds a
 * named sine wave in memory. A test fills in a source's fields, calls play() and steps the world
 * to move playback on. Clips are lent to sources as raw pointers, so the test or fixture must keep
 * them alive while they play.
 */
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Builds a sine clip that peaks at 12000, well above the 1000 that measureHz needs to see a swing.
// The fixed name "tone" is what the JSON test later looks up.
std::unique_ptr<eng::AudioClip> tone(float seconds, float hz, int rate = 22050) {
    auto c = std::make_unique<eng::AudioClip>();
    c->name = "tone";
    c->sampleRate = rate;
    // Rounds to the nearest sample: 0.25 s at 22050 Hz is 5512.5, which becomes 5513.
    c->samples.resize(size_t(std::lround(seconds * rate)));
    for (size_t i = 0; i < c->samples.size(); ++i)
        c->samples[i] = short(12000 * std::sin(2 * 3.14159265358979 * hz * double(i) / rate));
    return c;
}

// Fixture with an active speaker holding a one-second clip. No test here adds an AudioSystem, and
// the one that comes with the world has no device, so results don't depend on the machine's sound
// hardware.
class AudioSilent : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::get().setEcho(false);
        // The log is shared by the whole process, so lines from earlier tests must go before a
        // test counts its own.
        eng::Log::get().clear();
        clip = tone(1.0f, 440);
        go = world.createObject("speaker");
        src = go->addComponent<eng::AudioSource>();
        src->clip = clip.get();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(1 / 60.f);
    }
    eng::World world;
    std::unique_ptr<eng::AudioClip> clip;
    eng::GameObject* go = nullptr;
    eng::AudioSource* src = nullptr;
};

TEST_F(AudioSilent, WithoutADeviceANonLoopingClipPlaysForItsLengthAtItsPitch) {
    struct Case {
        float pitch;
        int stillPlayingAfter, stoppedAfter;  // frames of 1/60 s
    };
    // The clip lasts 1 / pitch seconds: 60 frames at pitch 1, 30 at 2 and 120 at 0.5. Each case
    // looks one frame before and one frame after that end, so rounding in the summed 1/60 steps
    // can't tip the result.
    for (Case c : {Case{1, 59, 61}, Case{2, 29, 31}, Case{0.5f, 119, 121}}) {
        src->pitch = c.pitch;
        src->play();
        frames(c.stillPlayingAfter);
        EXPECT_TRUE(src->isPlaying()) << "pitch " << c.pitch;
        frames(c.stoppedAfter - c.stillPlayingAfter);
        EXPECT_FALSE(src->isPlaying()) << "pitch " << c.pitch;
    }
    EXPECT_FALSE(world.service<eng::AudioSystem>()->hasDevice());
}

TEST_F(AudioSilent, LoopsKeepPlayingAndEverythingRunsWhileGameTimeIsPaused) {
    src->loop = true;
    src->play();
    // 200 frames are about 3.3 s, more than three rounds of the clip, so a playback time below its
    // length shows that the position wraps.
    frames(200);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_LT(src->playbackTime(), clip->length());

    src->loop = false;
    src->play();
    // With a time scale of 0 game time stands still, yet 30 frames must still move the sound on by
    // 0.5 s. The 31 frames after that make 61 in all, one past the clip's end.
    world.time().timeScale = 0;
    frames(30);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_NEAR(src->playbackTime(), 0.5f, 1e-3f) << "a paused game does not hold the sound";
    frames(31);
    EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioSilent, OneShotsStopAndPauseWithTheirSource) {
    auto shortClip = tone(0.25f, 880);
    src->playOneShot(shortClip.get(), 0.5f);
    EXPECT_TRUE(src->isPlaying()) << "a one-shot counts as playing";
    // The short clip lasts 0.25 s, which is 15 frames, so the 16th is past its end.
    frames(16);
    EXPECT_FALSE(src->isPlaying());

    src->play();
    src->playOneShot(shortClip.get());
    // No frame runs between play and pause, so the held position is exactly 0. Since a one-shot
    // counts as playing, the false below also shows that it was paused along with the main clip.
    src->pause();
    EXPECT_FALSE(src->isPlaying());
    // Two seconds, longer than either clip: had the pause not held them, both would have run out
    // and unPause would find nothing to play.
    frames(120);
    src->unPause();
    EXPECT_TRUE(src->isPlaying()) << "pause holds the clip where it was";
    EXPECT_NEAR(src->playbackTime(), 0.f, 1e-6f);
    // Stop has to drop the one-shot too, or isPlaying would stay true, and it puts the position
    // back to 0.
    src->stop();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_EQ(src->playbackTime(), 0.f);
}

TEST_F(AudioSilent, PlayOnAwakeStartsWithTheObjectAndDisablingStops) {
    auto* other = world.createObject("radio");
    // Deactivated before the source is added, so play on awake can't start it until the object is
    // activated below.
    other->setActive(false);
    auto* s = other->addComponent<eng::AudioSource>();
    s->clip = clip.get();
    s->loop = true;
    s->play();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(eng::Log::get().contains("cannot play a disabled audio source on \"radio\""));
    // With the call above that makes six refused plays, and the log still holds the single line.
    for (int i = 0; i < 5; ++i) s->play();
    EXPECT_EQ(eng::Log::get().lines().size(), 1u) << "retrying every frame logs once";
    other->setActive(true);
    EXPECT_TRUE(s->isPlaying()) << "plays on awake by default";
    other->setActive(false);
    EXPECT_FALSE(s->isPlaying());

    auto* quiet = world.createObject("quiet")->addComponent<eng::AudioSource>();
    EXPECT_FALSE(quiet->isPlaying()) << "nothing to play without a clip";
}

TEST_F(AudioSilent, ClipsLoadByNameOnceAndBadNamesAreRefusedWithAMessage) {
    auto& sys = eng::AudioSystem::of(world);
    // Clip names are looked up under this folder, so it is set before the first one is asked for.
    sys.setAssetsDir(PARKING_TEST_ASSETS);
    eng::AudioClip* a = sys.clip("engine_loop");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, sys.clip("engine_loop"));
    EXPECT_EQ(a->name, "engine_loop");
    for (const char* bad : {"no_such_clip", "../scenes/build", ""}) {
        // Cleared for each name, so the message found must come from this attempt.
        eng::Log::get().clear();
        EXPECT_EQ(sys.clip(bad), nullptr) << bad;
        EXPECT_TRUE(eng::Log::get().contains(std::string("cannot load the clip \"") + bad + "\"")) << bad;
    }
    eng::Log::get().clear();
    // This name already failed in the loop above. Asking again still gives null, but the cleared
    // log has to stay empty.
    EXPECT_EQ(sys.clip("no_such_clip"), nullptr);
    EXPECT_TRUE(eng::Log::get().lines().empty()) << "a failed name is reported once";
}

// The mix rendered through the loopback device: the pitch really changes the frequency.
// Crossings count with hysteresis, so the mixer's dither in silence is not a tone.
float measureHz(const std::vector<short>& stereo, int rate) {
    // side is the last half of the wave seen, 1 or -1, and 0 until the first loud sample.
    int crossings = 0, side = 0;
    size_t first = 0, last = 0;
    for (size_t i = 0; i < stereo.size(); i += 2) {
        // Only the left channel is read, as the index moves by two. Samples between -1000 and 1000
        // count as neither side and leave the last one standing.
        int s = stereo[i] > 1000 ? 1 : stereo[i] < -1000 ? -1 : 0;
        if (!s || s == side) continue;
        // The first loud sample only sets the side; a crossing needs a change from one side to the
        // other.
        if (side) {
            if (!crossings) first = i / 2;
            last = i / 2;
            ++crossings;
        }
        side = s;
    }
    if (crossings < 3) return 0;
    // Crossings come twice a cycle, and n of them enclose n - 1 half cycles. Example: 11 crossings
    // over 500 frames at 44100 Hz are 5 cycles in 0.01134 s, or 441 Hz.
    return float(crossings - 1) / 2.f / (float(last - first) / rate);
}

TEST(AudioLoopback, PitchScalesTheHeardFrequency) {
    if (!eng::AudioSystem::loopbackAvailable()) GTEST_SKIP() << "this OpenAL has no loopback device";
    eng::Log::get().setEcho(false);
    eng::World world;
    auto* sys = world.addService(std::make_unique<eng::AudioSystem>(eng::AudioBackend::Loopback, 44100));
    if (!sys->hasDevice()) GTEST_SKIP() << "the loopback device did not open";
    auto clip = tone(1.0f, 440, 44100);
    auto* src = world.createObject("speaker")->addComponent<eng::AudioSource>();
    src->clip = clip.get();
    for (float pitch : {1.f, 2.f}) {
        src->pitch = pitch;
        src->play();
        world.step(1 / 60.f);
        std::vector<short> mix;
        // An eighth of a second holds about 55 cycles at 440 Hz, enough for the 2 percent
        // tolerance, and ends well before the clip does even at pitch 2.
        ASSERT_TRUE(sys->render(mix, 44100 / 8));
        EXPECT_NEAR(measureHz(mix, 44100), 440 * pitch, 440 * pitch * 0.02f) << "pitch " << pitch;
        src->stop();
    }
    // Stopped: silence once the mixer has taken the stop (it fades out over its next update).
    std::vector<short> mix;
    sys->render(mix, 4096);
    int loudest = 0;
    // Skips the first 2048 values, which are 1024 stereo frames, to leave room for the fade.
    for (size_t i = 2048; i < mix.size(); ++i) loudest = std::max(loudest, std::abs(int(mix[i])));
    EXPECT_LT(loudest, 64);
}

// Spatial blend 1 places the sound at its object, as heard from the listener; 0 is flat.
TEST(AudioLoopback, BlendedSourcesSoundFromTheirSideOfTheListener) {
    if (!eng::AudioSystem::loopbackAvailable()) GTEST_SKIP() << "this OpenAL has no loopback device";
    eng::Log::get().setEcho(false);
    eng::World world;
    auto* sys = world.addService(std::make_unique<eng::AudioSystem>(eng::AudioBackend::Loopback, 44100));
    if (!sys->hasDevice()) GTEST_SKIP() << "the loopback device did not open";
    auto* ears = world.createObject("camera")->addComponent<eng::AudioListener>();
    ears->transform().setEulerAngles({0, 180, 0});  // facing -Z: world +X is on its left
    auto clip = tone(1.0f, 300, 44100);
    auto* src = world.createObject("speaker")->addComponent<eng::AudioSource>();
    src->clip = clip.get();
    src->loop = true;
    src->transform().setPosition({4, 0, 0});
    // Plays with the given blend and returns the left channel's RMS level over the right's: 1
    // means equal, above 1 louder on the left. The first 2048 stereo frames are left out, and the
    // + 1 avoids dividing by zero when the right side is silent.
    auto balance = [&](float blend) {
        src->spatialBlend = blend;
        src->play();
        world.step(1 / 60.f);
        std::vector<short> mix;
        sys->render(mix, 8192);
        double left = 0, right = 0;
        for (size_t i = 4096; i < mix.size(); i += 2) {
            left += double(mix[i]) * mix[i];
            right += double(mix[i + 1]) * mix[i + 1];
        }
        return std::sqrt(left / (right + 1));
    };
    EXPECT_NEAR(balance(0), 1.0, 0.05) << "flat: both ears alike";
    EXPECT_GT(balance(1), 1.5) << "positioned: louder on the listener's left";
}

}  // namespace

#include <nlohmann/json.hpp>

namespace {

// Stands in for a scene load that knows a single asset. The type is compared first, so clip has to
// be set before an AudioClip is asked for, because its name is then read.
struct OneClip : eng::LoadContext {
    eng::AudioClip* clip = nullptr;
    eng::GameObject* resolveObject(const std::string&) override { return nullptr; }
    eng::Asset* resolveAsset(std::type_index t, const std::string& n) override {
        return t == typeid(eng::AudioClip) && n == clip->name ? clip : nullptr;
    }
    eng::Prefab* resolveTemplate(const std::string&) override { return nullptr; }
};

TEST(AudioFields, SceneDataSetsASourceAndNamesItsClip) {
    eng::registerAudioTypes(eng::TypeRegistry::global());
    const eng::TypeInfo* info = eng::TypeRegistry::global().find("AudioSource");
    ASSERT_NE(info, nullptr);
    ASSERT_NE(eng::TypeRegistry::global().find("AudioListener"), nullptr);
    eng::World world;
    auto* s = world.createObject("alarm")->addComponent<eng::AudioSource>();
    auto clip = tone(0.5f, 1000);
    OneClip ctx;
    ctx.clip = clip.get();
    auto data = nlohmann::json::parse(R"({"clip": "tone", "volume": 0.4, "pitch": 1.5, "loop": true,
        "playOnAwake": false, "spatialBlend": 1, "minDistance": 2, "maxDistance": 40, "mute": false})");
    // Each key must be a registered field. The setter gets the context as well as the value,
    // because "clip" holds a name that has to be turned into a pointer.
    for (auto it = data.begin(); it != data.end(); ++it) {
        const eng::FieldInfo* f = info->findField(it.key());
        ASSERT_NE(f, nullptr) << it.key();
        f->set(*s, it.value(), ctx);
    }
    EXPECT_EQ(s->clip, clip.get());
    EXPECT_FLOAT_EQ(s->volume, 0.4f);
    EXPECT_TRUE(s->loop);
    EXPECT_FLOAT_EQ(s->maxDistance, 40.f);
    // A name the context can't resolve throws instead of quietly leaving the source without a
    // clip.
    EXPECT_THROW(info->findField("clip")->set(*s, nlohmann::json("missing"), ctx), eng::FieldError);
    for (const char* op : {"Play", "Stop", "Pause", "UnPause"}) EXPECT_NE(info->findOp(op), nullptr) << op;
    info->findOp("Play")->call(*s, {});
    EXPECT_TRUE(s->isPlaying());
}

// A windowed run: the default device opens (the null one here) or the game goes silent with one
// line; either way sources work.
TEST(AudioDevice, OpensOrRunsSilentWithoutCrashing) {
    eng::Log::get().setEcho(false);
    eng::Log::get().clear();
    eng::World world;
    auto* sys = world.addService(std::make_unique<eng::AudioSystem>(eng::AudioBackend::Device));
    if (!sys->hasDevice()) {
        EXPECT_EQ(eng::Log::get().lines().size(), 1u);
        EXPECT_TRUE(eng::Log::get().contains("running silent"));
    }
    auto clip = tone(2.f, 440);
    auto* s = world.createObject("speaker")->addComponent<eng::AudioSource>();
    s->clip = clip.get();
    // A positioned source must work even though this world has no AudioListener.
    s->spatialBlend = 1;
    s->play();
    world.step(1 / 60.f);
    EXPECT_TRUE(s->isPlaying());
    s->stop();
    EXPECT_FALSE(s->isPlaying());
}

}  // namespace
