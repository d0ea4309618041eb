// Clips, sources and the listener, on OpenAL Soft. With no device (headless runs, machines with
// no sound) every call still works and keeps its state (is playing, time), silently.
// Sources keep playing while game time is paused.
//
// Timing without a device: a playing voice advances by the unscaled frame time times its pitch
// at the start of every frame, so a non-looping clip is playing until its length (at its pitch)
// has passed. With a device the mixer's own state is the truth.
#pragma once

#include "engine/core/component.h"
#include "engine/core/asset.h"
#include "engine/core/world.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class TypeRegistry;

/// Decoded mono or stereo 16-bit samples, shared by name ("engine_loop").
class AudioClip : public Asset {
public:
    int sampleRate = 44100;
    int channels = 1;
    std::vector<short> samples;
    float length() const { return channels && sampleRate ? float(samples.size()) / channels / sampleRate : 0.f; }
    unsigned buffer = 0;  ///< OpenAL buffer, 0 when there is no device
    const void* bufferOwner = nullptr;  ///< the audio system whose device holds `buffer`
};

/// Decode a RIFF WAVE file of 16-bit PCM, mono or stereo. On failure returns false and says why.
bool decodeWav(const unsigned char* data, size_t size, AudioClip& out, std::string& error);
/// Read and decode a file; null (with `error` set) when it is missing or not such a WAV.
std::unique_ptr<AudioClip> loadWavFile(const std::string& path, std::string& error);

class AudioSource : public Component {
public:
    AudioClip* clip = nullptr;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playOnAwake = true;
    float spatialBlend = 0;  ///< 0 flat, 1 positioned at this object
    float minDistance = 1, maxDistance = 500;
    bool mute = false;

    /// Starts `clip` from its beginning (a disabled source or object refuses, with a log line).
    void play();
    /// Stops the clip and every one-shot.
    void stop();
    /// Holds the clip and one-shots where they are; unPause() goes on, play() starts over.
    void pause();
    void unPause();
    bool isPlaying() const;
    /// Play a clip once on top of whatever plays, at a volume scale.
    void playOneShot(AudioClip* clip, float volumeScale = 1);
    /// Seconds into the clip (0 when stopped).
    float playbackTime() const;

    AudioSource();
    ~AudioSource() override;
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void lateUpdate() override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

/// Hears the world from its object (put it on the shown camera).
class AudioListener : public Component {
public:
    float volume = 1;
};

enum class AudioBackend {
    Silent,    ///< no device: state and timing only
    Device,    ///< the system's default output
    Loopback,  ///< ALC_SOFT_loopback: the mix is rendered on request (tests)
};

/// The audio service: owns the OpenAL device and context, the clips loaded by name and the
/// voices of every source. Lookup: world.service<AudioSystem>(), or AudioSystem::of(world),
/// which adds a silent one if the world has none.
class AudioSystem : public System {
public:
    /// Device or Loopback that cannot open logs one line and falls back to Silent.
    explicit AudioSystem(AudioBackend backend = AudioBackend::Silent, int loopbackRate = 44100);
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    static AudioSystem& of(World& world);

    AudioBackend backend() const { return backend_; }
    bool hasDevice() const { return backend_ != AudioBackend::Silent; }
    /// Whether this OpenAL offers the loopback device at all.
    static bool loopbackAvailable();

    /// Where clips are read from: DIR/sounds/NAME.wav.
    void setAssetsDir(std::string dir) { assetsDir_ = std::move(dir); }
    /// A clip by name, loaded once; null, with one log line per name, when it cannot be read.
    AudioClip* clip(const std::string& name);
    /// Take ownership of a clip made in code, under its name.
    AudioClip* addClip(std::unique_ptr<AudioClip> clip);

    /// Loopback only: mix `frames` stereo frames (interleaved, 16-bit) into `out`.
    bool render(std::vector<short>& out, int frames);
    using System::render;  // the per-frame hook stays visible beside the loopback mix
    int mixRate() const { return mixRate_; }

    void frameBegin(World& world) override;
    void lateUpdate(World& world) override;

    // ---- used by AudioSource ----
    unsigned bufferFor(AudioClip& clip);
    unsigned newSource();
    void freeSource(unsigned source);
    void attach(AudioSource::Impl* voice);
    void detach(AudioSource::Impl* voice);
    /// The enabled listener's pose this frame (identity and volume 1 when there is none).
    struct ListenerPose {
        vec3 position{0};
        quat rotation{1, 0, 0, 0};
        float volume = 1;
    };
    ListenerPose listener(World& world);
    void makeCurrent();

private:
    bool open(AudioBackend backend, int rate);
    AudioBackend backend_ = AudioBackend::Silent;
    void* device_ = nullptr;
    void* context_ = nullptr;
    int mixRate_ = 0;
    std::string assetsDir_;
    std::map<std::string, std::unique_ptr<AudioClip>> clips_;  // null: failed once, not retried
    std::vector<std::unique_ptr<AudioClip>> ownedClips_;
    std::vector<unsigned> buffers_;
    std::vector<AudioSource::Impl*> voices_;
    std::int64_t listenerFrame_ = -1;
    ListenerPose listener_;
    float appliedListenerGain_ = -1;
};

/// Register "AudioSource" and "AudioListener".
void registerAudioTypes(TypeRegistry& registry);
/// Let scene files name clips ("engine_loop" -> DIR/sounds/engine_loop.wav of the world's
/// audio system).
void registerAudioAssets();

}  // namespace eng
