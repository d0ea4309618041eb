// A small RIFF WAVE reader: 16-bit PCM, mono or stereo. Anything else is refused with a reason,
// never half-read.
#include "engine/audio/audio.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace eng {

namespace {

// Turns the bytes of a WAV file into an AudioClip's samples. loadWavFile reads the whole file into
// memory and passes it to decodeWav, which walks the chunks, notes the format and where the
// samples lie, checks both, and only then fills the clip. Multi-byte fields are assembled byte by
// byte through le32 and le16, so neither alignment nor the machine's byte order matters. Each
// failure leaves its reason in `error`.
std::uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

constexpr size_t kMaxWavBytes = 64u << 20;  // a minute of CD audio is 10 MB; more is not a game clip

}  // namespace

bool decodeWav(const unsigned char* data, size_t size, AudioClip& out, std::string& error) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    bool haveFmt = false;
    int format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    const unsigned char* pcm = nullptr;
    size_t pcmBytes = 0;
    size_t pos = 12;
    // Eight bytes must remain for a chunk's id and length, so the subtraction for `avail` cannot
    // wrap below zero.
    while (pos + 8 <= size) {
        const unsigned char* chunk = data + pos;
        std::uint32_t len = le32(chunk + 4);
        size_t bodyAt = pos + 8;
        size_t avail = size - bodyAt;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (len < 16 || len > avail) {
                error = "damaged format chunk";
                return false;
            }
            const unsigned char* f = data + bodyAt;
            format = le16(f);
            channels = le16(f + 2);
            rate = le32(f + 4);
            bits = le16(f + 14);
            // The sub-format ends 26 bytes into the body, beyond the 16 checked above, so the
            // length test must come first. A shorter extensible chunk keeps 0xFFFE and is refused
            // below as not PCM.
            if (format == 0xFFFE && len >= 40) format = le16(f + 24);  // extensible: the sub-format
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Writers that stream sometimes leave the size unset: take what the file holds.
            pcm = data + bodyAt;
            pcmBytes = len > avail ? avail : len;
            // The walk ends at the samples, so a format chunk has to come before them to be seen.
            break;
        }
        // Chunk bodies are padded to an even length: a 5-byte body starting at 20 puts the next
        // chunk at 26.
        size_t next = bodyAt + size_t(len) + (len & 1);
        if (next <= pos || next > size) break;
        pos = next;
    }
    if (!haveFmt) {
        error = "no format chunk";
        return false;
    }
    if (format != 1) {
        error = "format " + std::to_string(format) + " is not PCM";
        return false;
    }
    if (bits != 16) {
        error = std::to_string(bits) + "-bit samples (only 16-bit is read)";
        return false;
    }
    if (channels != 1 && channels != 2) {
        error = std::to_string(channels) + " channels (only mono or stereo)";
        return false;
    }
    if (rate < 1000 || rate > 192000) {
        error = "sample rate " + std::to_string(rate) + " Hz is out of range";
        return false;
    }
    if (!pcm) {
        error = "no data chunk";
        return false;
    }
    size_t frameBytes = size_t(channels) * 2;
    // Integer division drops a torn last frame: 10 bytes of stereo make 2 frames, hence 4 samples.
    size_t frames = pcmBytes / frameBytes;
    if (frames == 0) {
        error = "no samples";
        return false;
    }
    // `out` is first touched here, after the last check, so a refused file leaves it as it was.
    out.sampleRate = int(rate);
    out.channels = channels;
    out.samples.resize(frames * channels);
    for (size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = short(le16(pcm + 2 * i));
    return true;
}

std::unique_ptr<AudioClip> loadWavFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "cannot open " + path;
        return nullptr;
    }
    std::streamoff len = in.tellg();
    if (len < 0 || size_t(len) > kMaxWavBytes) {
        error = path + " is too large for a clip";
        return nullptr;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(len));
    in.seekg(0);
    // An empty file skips the read and is refused by decodeWav for its size.
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), len)) {
        error = "cannot read " + path;
        return nullptr;
    }
    auto clip = std::make_unique<AudioClip>();
    std::string why;
    if (!decodeWav(bytes.data(), bytes.size(), *clip, why)) {
        error = path + ": " + why;
        return nullptr;
    }
    return clip;
}

}  // namespace eng
