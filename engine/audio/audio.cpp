/*
 * Plays clips through OpenAL, or only keeps their timing when there is no device. An AudioSource
 * owns one main voice and a short list of one-shots, and attaches them to the world's AudioSystem
 * in awake. The system loads clips, uploads them as buffers on first use, and hands out OpenAL
 * sources. Each frame frameBegin retires finished voices and lateUpdate pushes volume, pitch and
 * position to the live ones. Several systems can exist at once, so makeCurrent must come before
 * OpenAL calls that act on a system's sources or buffers.
 */
#include "engine/audio/audio.h"

#include "engine/core/log.h"
#include "engine/core/type_registry.h"

#include <AL/al.h>
#include <AL/alc.h>
#if __has_include(<AL/alext.h>)
#include <AL/alext.h>
#endif
#ifndef ALC_SOFT_loopback
// The browser's OpenAL (over WebAudio) has no extension header; the loopback device it lacks is
// then reported absent at run time, and these few names keep the code the same.
#define ALC_SOFT_loopback 1
#define ALC_FORMAT_CHANNELS_SOFT 0x1990
#define ALC_FORMAT_TYPE_SOFT 0x1991
#define ALC_SHORT_SOFT 0x1402
#define ALC_STEREO_SOFT 0x1501
typedef ALCdevice* (*LPALCLOOPBACKOPENDEVICESOFT)(const ALCchar*);
typedef void (*LPALCRENDERSAMPLESSOFT)(ALCdevice*, ALCvoid*, ALCsizei);
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace eng {

namespace {

AudioSystem* g_current = nullptr;  // whose context is current (tests may run several worlds)

constexpr size_t kMaxOneShots = 8;  // per source; more at once is noise, not sound

// A script that divides by zero must not silence the mixer: non-finite values fall back.
float alPitch(float p) { return std::isfinite(p) ? mathf::clamp(p, 0.01f, 8.f) : 1.f; }
float alGain(float g) { return std::isfinite(g) ? std::max(0.f, g) : 0.f; }

}  // namespace

// ---- voices ----------------------------------------------------------------------------------

struct Voice {
    unsigned source = 0;  // OpenAL source, 0 without a device
    AudioClip* clip = nullptr;
    // Advanced by frameBegin only for voices without an OpenAL source; with one, the device keeps
    // the time and playbackTime asks it.
    double position = 0;  // seconds into the clip
    float gain = 1;       // one-shot volume scale
    // A paused voice keeps `playing` true, which is how unPause tells it from a stopped one.
    bool playing = false, paused = false;
};

struct AudioSource::Impl {
    AudioSource* owner = nullptr;
    // Null until awake and again once the system is destroyed, so each use has to check it.
    AudioSystem* system = nullptr;
    Voice main;
    std::vector<Voice> shots;
    bool refusalLogged = false;  // a caller retrying every frame gets one line, not one a frame
};

namespace {

// Without a source the flag alone decides. With one, OpenAL is asked, because a clip that ran out
// stops there before frameBegin has cleared the flag.
bool voiceActive(const Voice& v, const AudioSystem& sys) {
    if (!v.playing) return false;
    if (!sys.hasDevice() || !v.source) return true;
    ALint state = 0;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
}

}  // namespace

// ---- the system ------------------------------------------------------------------------------

AudioSystem::AudioSystem(AudioBackend backend, int loopbackRate) {
    order = 200;
    if (const char* env = std::getenv("PARKING_ASSETS")) assetsDir_ = env;
    else assetsDir_ = "assets";
    // A backend that fails to open leaves a working but silent system instead of an error for the
    // caller.
    if (backend != AudioBackend::Silent && !open(backend, loopbackRate)) backend_ = AudioBackend::Silent;
}

bool AudioSystem::loopbackAvailable() { return alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") == ALC_TRUE; }

bool AudioSystem::open(AudioBackend backend, int rate) {
    ALCdevice* dev = nullptr;
    std::vector<ALCint> attrs;
    if (backend == AudioBackend::Loopback) {
        if (!loopbackAvailable()) {
            logLine("audio: no loopback device in this OpenAL; running silent");
            return false;
        }
        // Extension functions are not linked directly; they are looked up by name at run time, and
        // a null result is handled like a device that did not open.
        auto openLoop = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        dev = openLoop ? openLoop(nullptr) : nullptr;
        // Key and value pairs closed by a 0. The 16-bit stereo format chosen here is what render
        // relies on when it sizes its output.
        attrs = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                 ALC_FREQUENCY, rate, 0};
        mixRate_ = rate;
    } else {
        dev = alcOpenDevice(nullptr);
        attrs = {0};
    }
    if (!dev) {
        logLine(backend == AudioBackend::Loopback ? "audio: the loopback device did not open; running silent"
                                                  : "audio: no sound device; running silent");
        return false;
    }
    ALCcontext* ctx = alcCreateContext(dev, attrs.data());
    if (!ctx || !alcMakeContextCurrent(ctx)) {
        // Undone in reverse order: the context has to go before the device it was made on.
        if (ctx) alcDestroyContext(ctx);
        alcCloseDevice(dev);
        logLine("audio: the sound device would not start; running silent");
        return false;
    }
    // A real device picks its own mixing rate, so it is read back; for loopback the caller's rate
    // was requested above.
    if (backend == AudioBackend::Device) {
        ALCint f = 0;
        alcGetIntegerv(dev, ALC_FREQUENCY, 1, &f);
        mixRate_ = f;
    }
    // The handles are stored only after everything succeeded, so a null context_ means silent
    // throughout the class.
    device_ = dev;
    context_ = ctx;
    backend_ = backend;
    g_current = this;
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return true;
}

AudioSystem::~AudioSystem() {
    // Done even for a silent system: sources destroyed later then see a null system and do not
    // call back into this one.
    for (AudioSource::Impl* v : voices_) v->system = nullptr;
    if (!context_) return;
    makeCurrent();
    // Sources are gone with their components (the world ends them first); buffers last.
    for (unsigned b : buffers_) alDeleteBuffers(1, &b);
    // The clips must forget their buffers, which were just deleted and whose names mean nothing
    // without this context.
    for (auto& [name, c] : clips_)
        if (c) c->buffer = 0, c->bufferOwner = nullptr;
    for (auto& c : ownedClips_) c->buffer = 0, c->bufferOwner = nullptr;
    // A context should not be destroyed while it is current, so it is released first.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
    alcCloseDevice(static_cast<ALCdevice*>(device_));
    if (g_current == this) g_current = nullptr;
}

// Created on first request; a world that was given its own AudioSystem beforehand keeps that one.
AudioSystem& AudioSystem::of(World& world) {
    if (AudioSystem* s = world.service<AudioSystem>()) return *s;
    return *world.addService(std::make_unique<AudioSystem>());
}

void AudioSystem::makeCurrent() {
    // g_current saves the switch when this context is already the current one.
    if (context_ && g_current != this) {
        alcMakeContextCurrent(static_cast<ALCcontext*>(context_));
        g_current = this;
    }
}

AudioClip* AudioSystem::clip(const std::string& name) {
    auto it = clips_.find(name);
    // Failed names are cached as null too, so a missing file is tried and logged once. As this
    // cache is asked first, a clip for addClip has to be added before its name is first looked up.
    if (it != clips_.end()) return it->second.get();
    for (auto& c : ownedClips_)
        if (c->name == name) return c.get();
    std::string error;
    // The name becomes part of a file path, so separators and \"..\" are refused to keep the
    // lookup inside the sounds folder.
    bool safe = !name.empty() && name.find("..") == std::string::npos && name.find('/') == std::string::npos &&
                name.find('\\') == std::string::npos;
    std::unique_ptr<AudioClip> c;
    if (!safe) error = "not a clip name";
    else c = loadWavFile(assetsDir_ + "/sounds/" + name + ".wav", error);
    if (!c) {
        logLine("audio: cannot load the clip \"" + name + "\": " + error);
        clips_[name] = nullptr;
        return nullptr;
    }
    c->name = name;
    AudioClip* raw = c.get();
    clips_[name] = std::move(c);
    return raw;
}

// Takes ownership; the clip must not be null, since clip() reads the name of each one. The
// returned pointer stays valid as the list grows, because the vector moves only the unique_ptrs.
AudioClip* AudioSystem::addClip(std::unique_ptr<AudioClip> clip) {
    AudioClip* raw = clip.get();
    ownedClips_.push_back(std::move(clip));
    return raw;
}

unsigned AudioSystem::bufferFor(AudioClip& clip) {
    if (!context_ || clip.samples.empty()) return 0;
    // A buffer belongs to the context it was made in, so one uploaded by another system does not
    // count and the clip is uploaded again. A return of 0 means there is nothing the device can
    // play.
    if (clip.buffer && clip.bufferOwner == this) return clip.buffer;
    makeCurrent();
    // Clears any error left by earlier calls, so the check below reports on this upload alone.
    alGetError();
    ALuint b = 0;
    alGenBuffers(1, &b);
    ALenum fmt = clip.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    alBufferData(b, fmt, clip.samples.data(), ALsizei(clip.samples.size() * sizeof(short)), clip.sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        if (b) alDeleteBuffers(1, &b);
        logLine("audio: the clip \"" + clip.name + "\" would not go to the sound device");
        return 0;
    }
    clip.buffer = b;
    clip.bufferOwner = this;
    // Listed so that the destructor can delete it; buffers are kept for the system's whole life.
    buffers_.push_back(b);
    return b;
}

unsigned AudioSystem::newSource() {
    if (!context_) return 0;
    makeCurrent();
    alGetError();
    ALuint s = 0;
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) return 0;  // out of voices: the sound is skipped
    // Positions are then read as offsets from the listener. applyParams works out that offset
    // itself, so OpenAL's own listener is never moved.
    alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    return s;
}

void AudioSystem::freeSource(unsigned s) {
    if (!context_ || !s) return;
    makeCurrent();
    alSourceStop(s);
    // Detaches the buffer before the source is deleted, so the buffer is no longer in use by it.
    alSourcei(s, AL_BUFFER, 0);
    alDeleteSources(1, &s);
}

void AudioSystem::attach(AudioSource::Impl* v) {
    if (std::find(voices_.begin(), voices_.end(), v) == voices_.end()) voices_.push_back(v);
}

void AudioSystem::detach(AudioSource::Impl* v) { voices_.erase(std::remove(voices_.begin(), voices_.end(), v), voices_.end()); }

AudioSystem::ListenerPose AudioSystem::listener(World& world) {
    // Worked out once per frame and shared by all sources; a listener that moves after the first
    // call is picked up next frame. The first active listener found wins, and without one the
    // default pose is used.
    if (listenerFrame_ == world.time().frameCount) return listener_;
    listenerFrame_ = world.time().frameCount;
    listener_ = ListenerPose{};
    for (AudioListener* l : world.findAll<AudioListener>())
        if (l->isActiveAndEnabled()) {
            listener_.position = l->transform().position();
            listener_.rotation = l->transform().rotation();
            listener_.volume = l->volume;
            break;
        }
    return listener_;
}

void AudioSystem::frameBegin(World& world) {
    // Unscaled time, so silent voices run on while the game's time scale is 0, as sounds on a real
    // device do.
    double dt = world.time().unscaledDeltaTime;
    for (AudioSource::Impl* v : voices_) {
        auto advance = [&](Voice& voice, bool loop) {
            if (!voice.playing || voice.paused || !voice.clip) return;
            if (hasDevice() && voice.source) {
                if (!voiceActive(voice, *this)) voice.playing = false;
                return;
            }
            float pitch = v->owner->pitch;
            // Half a second at pitch 2 moves the position by 1 second. A negative pitch holds it
            // still, and a non-finite one counts as 1.
            voice.position += dt * (std::isfinite(pitch) ? std::max(0.f, pitch) : 1.f);
            double len = voice.clip->length();
            // The small margin lets a clip end on the expected frame despite rounding in the
            // summed steps. A loop keeps the overshoot: position 2.1 in a 2 second clip becomes
            // 0.1. The length test avoids dividing by zero for an empty clip.
            if (voice.position + 1e-6 >= len) {
                if (loop && len > 0) voice.position = std::fmod(voice.position, len);
                else if (!loop) voice.playing = false;
            }
        };
        advance(v->main, v->owner->loop);
        for (Voice& s : v->shots) advance(s, false);
        // Finished one-shots give their OpenAL source back here, while the main voice keeps its
        // source for the next play.
        for (auto it = v->shots.begin(); it != v->shots.end();) {
            if (!it->playing && !it->paused) {
                freeSource(it->source);
                it = v->shots.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void AudioSystem::lateUpdate(World& world) {
    if (!context_) return;
    float gain = listener(world).volume;
    // The gain is sent only when it has changed since the last time it was applied.
    if (gain != appliedListenerGain_) {
        makeCurrent();
        alListenerf(AL_GAIN, alGain(gain));
        appliedListenerGain_ = gain;
    }
}

bool AudioSystem::render(std::vector<short>& out, int frames) {
    if (backend_ != AudioBackend::Loopback || frames <= 0) return false;
    auto renderFn = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(static_cast<ALCdevice*>(device_), "alcRenderSamplesSOFT"));
    if (!renderFn) return false;
    makeCurrent();
    // Two interleaved samples per frame: 480 frames give 960 shorts. `out` is left untouched when
    // the call returns false.
    out.assign(size_t(frames) * 2, 0);
    renderFn(static_cast<ALCdevice*>(device_), out.data(), frames);
    return true;
}

// ---- sources ---------------------------------------------------------------------------------

AudioSource::AudioSource() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }

AudioSource::~AudioSource() {
    // The system is null if awake never ran or the system went first, and then there is nothing to
    // give back. Detaching matters because the system holds a plain pointer to impl_.
    if (impl_->system) {
        impl_->system->freeSource(impl_->main.source);
        for (Voice& s : impl_->shots) impl_->system->freeSource(s.source);
        impl_->system->detach(impl_.get());
    }
}

void AudioSource::awake() {
    impl_->system = &AudioSystem::of(world());
    impl_->system->attach(impl_.get());
}

void AudioSource::onEnable() {
    // Runs on each enable, so switching an object off and on starts its clip again from the
    // beginning.
    if (playOnAwake && clip) play();
}

void AudioSource::onDisable() { stop(); }

void AudioSource::onDestroy() { stop(); }

namespace {

void applyParams(AudioSource& src, Voice& v, AudioSystem& sys, bool loop) {
    if (!v.source) return;
    sys.makeCurrent();
    // Muting only sets the gain to 0; the voice keeps running and is heard at its current place
    // once unmuted.
    float g = src.mute ? 0.f : alGain(src.volume) * v.gain;
    alSourcef(v.source, AL_GAIN, g);
    alSourcef(v.source, AL_PITCH, alPitch(src.pitch));
    alSourcei(v.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(v.source, AL_REFERENCE_DISTANCE, std::max(0.001f, src.minDistance));
    // Never below the minimum distance, even if the fields are set the other way round.
    alSourcef(v.source, AL_MAX_DISTANCE, std::max(src.minDistance, src.maxDistance));
    // Spatial blend: scale the offset from the listener, so 0 sounds at the listener (flat) and
    // 1 at the object. Our +Z is forward; OpenAL's forward is -Z.
    float blend = mathf::clamp01(src.spatialBlend);
    vec3 local{0};
    if (blend > 0) {
        auto l = sys.listener(src.world());
        // The inverse rotation turns the world offset into the listener's own axes. An object 10
        // units straight ahead at blend 0.5 gives (0, 0, 5), passed on below with z as -5.
        local = glm::inverse(l.rotation) * (src.transform().position() - l.position) * blend;
        // Summing the parts catches a bad value in any one of them, as infinities and NaN do not
        // cancel to a finite number.
        if (!std::isfinite(local.x + local.y + local.z)) local = vec3(0);
    }
    alSource3f(v.source, AL_POSITION, local.x, local.y, -local.z);
}

bool startVoice(AudioSource& src, Voice& v, AudioClip* clip, AudioSystem* sys, bool loop) {
    v.clip = clip;
    v.position = 0;
    v.paused = false;
    // Set before the device is tried: if no source can be had, frameBegin still times the voice
    // and it ends when the clip would have.
    v.playing = true;
    if (!sys || !sys->hasDevice()) return true;
    unsigned buf = sys->bufferFor(*clip);
    if (!buf) return true;  // keep the silent timing
    if (!v.source) v.source = sys->newSource();
    if (!v.source) return true;
    sys->makeCurrent();
    // OpenAL refuses to change the buffer of a source that is playing, so it is stopped first.
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, ALint(buf));
    // Applied before the start, so the first samples already have the right gain, pitch and
    // position.
    applyParams(src, v, *sys, loop);
    alSourcePlay(v.source);
    return true;
}

}  // namespace

void AudioSource::play() {
    if (!isActiveAndEnabled()) {
        if (!impl_->refusalLogged)
            logLine("audio: cannot play a disabled audio source on \"" + gameObject().path() + "\"");
        // Never cleared, and shared with playOneShot: a source logs one refusal in its life.
        impl_->refusalLogged = true;
        return;
    }
    if (!clip) return;
    // The one main voice is reused, so calling play again restarts the clip instead of layering
    // it.
    startVoice(*this, impl_->main, clip, impl_->system, loop);
}

void AudioSource::playOneShot(AudioClip* c, float volumeScale) {
    if (!c) return;
    if (!isActiveAndEnabled()) {
        if (!impl_->refusalLogged)
            logLine("audio: cannot play a disabled audio source on \"" + gameObject().path() + "\"");
        impl_->refusalLogged = true;
        return;
    }
    auto& shots = impl_->shots;
    if (shots.size() >= kMaxOneShots) {  // the oldest makes way
        if (impl_->system) impl_->system->freeSource(shots.front().source);
        shots.erase(shots.begin());
    }
    Voice v;
    v.gain = std::max(0.f, volumeScale);
    // Stored first and then started in place, so the source handle startVoice writes ends up in
    // the list, where it is later freed.
    shots.push_back(v);
    startVoice(*this, shots.back(), c, impl_->system, false);
}

void AudioSource::stop() {
    // Only halts the voices. Their sources stay allocated: the main one for reuse, the one-shots'
    // until the next frameBegin removes them.
    auto halt = [&](Voice& v) {
        v.playing = v.paused = false;
        v.position = 0;
        if (v.source && impl_->system) {
            impl_->system->makeCurrent();
            alSourceStop(v.source);
        }
    };
    halt(impl_->main);
    for (Voice& s : impl_->shots) halt(s);
}

void AudioSource::pause() {
    auto hold = [&](Voice& v) {
        if (!v.playing || v.paused) return;
        v.paused = true;
        if (v.source && impl_->system) {
            impl_->system->makeCurrent();
            alSourcePause(v.source);
        }
    };
    hold(impl_->main);
    for (Voice& s : impl_->shots) hold(s);
}

void AudioSource::unPause() {
    auto resume = [&](Voice& v) {
        if (!v.playing || !v.paused) return;
        v.paused = false;
        if (v.source && impl_->system) {
            impl_->system->makeCurrent();
            // Playing a paused OpenAL source continues from where it was held, not from the start.
            alSourcePlay(v.source);
        }
    };
    resume(impl_->main);
    for (Voice& s : impl_->shots) resume(s);
}

// True if the main voice or a one-shot is sounding; paused voices do not count.
bool AudioSource::isPlaying() const {
    auto on = [&](const Voice& v) {
        if (!v.playing || v.paused) return false;
        return !impl_->system || voiceActive(v, *impl_->system);
    };
    if (on(impl_->main)) return true;
    for (const Voice& s : impl_->shots)
        if (on(s)) return true;
    return false;
}

float AudioSource::playbackTime() const {
    // Reports the main voice alone; one-shots have no visible position.
    const Voice& v = impl_->main;
    if (!v.playing) return 0;
    if (v.source && impl_->system && impl_->system->hasDevice()) {
        impl_->system->makeCurrent();
        ALfloat t = 0;
        alGetSourcef(v.source, AL_SEC_OFFSET, &t);
        return t;
    }
    return float(v.position);
}

// Re-sent every frame so that changes to the fields, and movement of the object or the listener,
// reach sounds already playing. One-shots ignore `loop`.
void AudioSource::lateUpdate() {
    if (!impl_->system || !impl_->system->hasDevice()) return;
    applyParams(*this, impl_->main, *impl_->system, loop);
    for (Voice& s : impl_->shots) applyParams(*this, s, *impl_->system, false);
}

// ---- registration ----------------------------------------------------------------------------

void registerAudioTypes(TypeRegistry& r) {
    r.add<AudioSource>("AudioSource", [](TypeBuilder<AudioSource>& t) {
        t.field("clip", &AudioSource::clip);
        t.field("volume", &AudioSource::volume);
        t.field("pitch", &AudioSource::pitch);
        t.field("loop", &AudioSource::loop);
        t.field("playOnAwake", &AudioSource::playOnAwake);
        t.field("spatialBlend", &AudioSource::spatialBlend);
        t.field("minDistance", &AudioSource::minDistance);
        t.field("maxDistance", &AudioSource::maxDistance);
        t.field("mute", &AudioSource::mute);
        t.op("Play", &AudioSource::play);
        t.op("Stop", &AudioSource::stop);
        t.op("Pause", &AudioSource::pause);
        t.op("UnPause", &AudioSource::unPause);
    });
    // Volume is the listener's one registered field; its position and rotation come from the
    // object's transform.
    r.add<AudioListener>("AudioListener", [](TypeBuilder<AudioListener>& t) {
        t.field("volume", &AudioListener::volume);
    });
}

}  // namespace eng
