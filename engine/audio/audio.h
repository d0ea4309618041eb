// Clips, sources and the listener, on OpenAL Soft. With no device (headless runs, machines with
// no sound) every call still works and keeps its state (is playing, time), silently.
// Sources keep playing while game time is paused.
#pragma once

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

/// Decoded mono or stereo 16-bit samples, shared by name ("engine_loop").
class AudioClip : public Asset {
public:
    int sampleRate = 44100;
    int channels = 1;
    std::vector<short> samples;
    float length() const { return channels && sampleRate ? float(samples.size()) / channels / sampleRate : 0.f; }
    unsigned buffer = 0;  ///< OpenAL buffer, 0 when there is no device
};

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

    void play();
    void stop();
    void pause();
    bool isPlaying() const;
    /// Play a clip once on top of whatever plays, at a volume scale.
    void playOneShot(AudioClip* clip, float volumeScale = 1);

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

}  // namespace eng
