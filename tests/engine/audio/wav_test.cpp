/*
 * Builds WAV files byte by byte and feeds them to eng::decodeWav, checking what it reads, what it
 * refuses and the reason it gives. wav() writes the header from a Fmt and then the samples through
 * put16 and put32, and its options produce the odd layouts a reader must cope with. The last test
 * runs loadWavFile over the game's own sounds and checks the properties that keep them free of
 * clicks.
 */
#include "engine/audio/audio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Lowest byte first, as WAV stores numbers: 22050 is 0x5622 and goes out as 22 56 00 00.
void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xff);
}
void put16(Bytes& b, std::uint16_t v) {
    b.push_back(v & 0xff);
    b.push_back(v >> 8);
}

// The defaults describe a file the decoder accepts, so a test changes only the field it is about.
struct Fmt {
    std::uint16_t format = 1, channels = 1, bits = 16;
    std::uint32_t rate = 22050;
};

/// A WAV with an optional extra chunk before the data; `dataSize` may lie about the data.
Bytes wav(Fmt f, const std::vector<short>& samples, bool extraChunk = false, long dataSize = -1) {
    Bytes b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The overall RIFF size stays 0 in every file built here, so the tests that decode
    // successfully also show that the reader doesn't depend on it.
    put32(b, 0);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // Length of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    put32(b, 16);
    put16(b, f.format);
    put16(b, f.channels);
    put32(b, f.rate);
    // Bytes per second, 44100 for the default format, followed by bytes per frame, 2 for mono and
    // 4 for stereo.
    put32(b, f.rate * f.channels * f.bits / 8);
    put16(b, std::uint16_t(f.channels * f.bits / 8));
    put16(b, f.bits);
    if (extraChunk) {
        b.insert(b.end(), {'L', 'I', 'S', 'T'});
        // The size leaves out the padding byte. A reader that skipped only 3 bytes would look for
        // the data chunk one byte too early.
        put32(b, 3);
        b.insert(b.end(), {'a', 'b', 'c', 0});  // odd size: padded
    }
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, dataSize < 0 ? std::uint32_t(samples.size() * 2) : std::uint32_t(dataSize));
    for (short s : samples) put16(b, std::uint16_t(s));
    return b;
}

TEST(Wav, ReadsMonoAndStereoPcm16) {
    eng::AudioClip c;
    std::string err;
    // The file is built twice, once for the pointer and once for the size. Both temporaries live
    // until the whole call has finished, so the pointer stays valid.
    ASSERT_TRUE(eng::decodeWav(wav({}, {1, -2, 3}, true).data(), wav({}, {1, -2, 3}, true).size(), c, err)) << err;
    EXPECT_EQ(c.channels, 1);
    EXPECT_EQ(c.sampleRate, 22050);
    EXPECT_EQ(c.samples, (std::vector<short>{1, -2, 3}));

    Fmt stereo;
    stereo.channels = 2;
    stereo.rate = 44100;
    // Decoded into the clip that still holds the mono samples, which must be replaced. Ten bytes
    // make two whole frames of 4, so four samples remain.
    Bytes b = wav(stereo, {10, 20, 30, 40, 50});  // a dangling half frame is dropped
    ASSERT_TRUE(eng::decodeWav(b.data(), b.size(), c, err)) << err;
    EXPECT_EQ(c.channels, 2);
    EXPECT_EQ(c.samples.size(), 4u);
    EXPECT_FLOAT_EQ(c.length(), 2.f / 44100);

    // A data size larger than the file (a streamed write): what is there is read.
    b = wav({}, {7, 8}, false, 1000);
    ASSERT_TRUE(eng::decodeWav(b.data(), b.size(), c, err)) << err;
    EXPECT_EQ(c.samples.size(), 2u);
}

TEST(Wav, RefusesWhatItCannotPlayAndSaysWhy) {
    Fmt eightBit;
    eightBit.bits = 8;
    Fmt adpcm;
    adpcm.format = 2;
    Fmt surround;
    surround.channels = 6;
    Fmt silly;
    silly.rate = 7;
    Bytes garbage(200, 0x5a);
    Bytes truncated = wav({}, {1, 2, 3});
    // The format fields start at byte 20, so 30 bytes keep only 10 of their 16.
    truncated.resize(30);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"garbage", garbage, "not a RIFF WAVE"},
        {"empty", {}, "not a RIFF WAVE"},
        {"8-bit", wav(eightBit, {1}), "8-bit"},
        {"ADPCM", wav(adpcm, {1}), "not PCM"},
        {"six channels", wav(surround, {1, 2, 3, 4, 5, 6}), "channels"},
        {"7 Hz", wav(silly, {1}), "sample rate"},
        {"no samples", wav({}, {}), "no samples"},
        {"cut in the format", truncated, "format"},
    };
    for (const Case& c : cases) {
        eng::AudioClip clip;
        // A marker value: if it is still there after the refusal, the decoder wrote no samples
        // before it had accepted the file.
        clip.samples = {42};
        std::string err;
        EXPECT_FALSE(eng::decodeWav(c.bytes.data(), c.bytes.size(), clip, err)) << c.what;
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(clip.samples, std::vector<short>{42}) << c.what << ": a refused file leaves the clip alone";
    }
    std::string err;
    EXPECT_EQ(eng::loadWavFile("/nonexistent/x.wav", err), nullptr);
    EXPECT_NE(err.find("cannot open"), std::string::npos);
}

// The game's own clips: the reader takes them, they are short, and loops wrap without a jump.
TEST(Wav, TheShippedClipsLoadAndTheLoopsWrapCleanly) {
    const char* loops[] = {"engine_loop", "alarm", "reverse_alarm", "ambient_garage", "sensor_tone"};
    const char* shots[] = {"starter", "seatbelt_beep", "crash", "success", "lost", "accelerator", "click", "coin",
                           "sensor_beep", "touch_knock"};
    auto load = [](const std::string& name) {
        std::string err;
        auto c = eng::loadWavFile(std::string(PARKING_TEST_ASSETS) + "/sounds/" + name + ".wav", err);
        EXPECT_NE(c, nullptr) << err;
        return c;
    };
    for (const char* name : loops) {
        auto c = load(name);
        // load() has already recorded the failure; moving on avoids the null pointer and still
        // checks the other clips.
        if (!c) continue;
        EXPECT_EQ(c->channels, 1) << name;
        EXPECT_EQ(c->sampleRate, 22050) << name;
        EXPECT_GE(c->length(), 0.99f) << name;
        EXPECT_LE(c->length(), 2.01f) << name;
        // The jump from the last sample back to the first may be no larger than the largest step
        // inside the clip. If neighbours differ by up to 900, a wrap of 700 passes and one of 2000
        // fails.
        int biggestStep = 0;
        for (size_t i = 1; i < c->samples.size(); ++i)
            biggestStep = std::max(biggestStep, std::abs(c->samples[i] - c->samples[i - 1]));
        EXPECT_LE(std::abs(c->samples.front() - c->samples.back()), biggestStep) << name << ": a click at the loop";
    }
    for (const char* name : shots) {
        auto c = load(name);
        if (!c) continue;
        EXPECT_LE(c->length(), 2.01f) << name;
        // One-shots start and end in silence, so they never click on or off.
        EXPECT_LT(std::abs(c->samples.front()), 200) << name;
        EXPECT_LT(std::abs(c->samples.back()), 200) << name;
    }
}

}  // namespace
