// Writes the game's sound clips as WAV files (22050 Hz, mono, 16-bit), so the game ships its own
// sounds. Deterministic: the same build writes the same bytes.
//
//   synth OUTPUT_DIR        (the game reads them from assets/sounds)
//
// Loops (engine_loop, alarm, reverse_alarm, ambient_garage) use only frequencies that fit a whole
// number of cycles into the loop and noise that wraps around, so they repeat without a click.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTau = 2 * kPi;

using Buffer = std::vector<double>;

struct Rng {  // xorshift: fixed seed per clip, so files are reproducible
    std::uint32_t s;
    explicit Rng(std::uint32_t seed) : s(seed ? seed : 1) {}
    double next() {  // -1 .. 1
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s / 2147483647.5 - 1.0;
    }
};

int samplesFor(double seconds) { return int(std::lround(seconds * kRate)); }

/// Attack / decay envelope with smooth (raised-cosine) ends, in seconds.
double fadeInOut(double t, double len, double attack, double release) {
    double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    double r = release > 0 ? std::min(1.0, (len - t) / release) : 1.0;
    a = std::max(0.0, a);
    r = std::max(0.0, r);
    return (0.5 - 0.5 * std::cos(kPi * a)) * (0.5 - 0.5 * std::cos(kPi * r));
}

/// One-pole low-pass; `wrap` runs it twice round a loop so its output is periodic too.
void lowpass(Buffer& b, double cutoffHz, bool wrap = false) {
    double k = 1 - std::exp(-kTau * cutoffHz / kRate);
    double y = 0;
    if (wrap)
        for (double x : b) y += k * (x - y);
    for (double& x : b) x = y += k * (x - y);
}

void highpass(Buffer& b, double cutoffHz, bool wrap = false) {
    Buffer low = b;
    lowpass(low, cutoffHz, wrap);
    for (size_t i = 0; i < b.size(); ++i) b[i] -= low[i];
}

Buffer noise(int n, std::uint32_t seed) {
    Rng r(seed);
    Buffer b(n);
    for (double& x : b) x = r.next();
    return b;
}

void normalize(Buffer& b, double peak) {
    double m = 0;
    for (double x : b) m = std::max(m, std::fabs(x));
    if (m > 0)
        for (double& x : b) x *= peak / m;
}

/// Gentle saturation: rounds off peaks instead of clipping them.
double soft(double x) { return std::tanh(x); }

bool writeWav(const std::string& path, const Buffer& b) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto u32 = [&](std::uint32_t v) { unsigned char c[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; std::fwrite(c, 1, 4, f); };
    auto u16 = [&](std::uint16_t v) { unsigned char c[2] = {std::uint8_t(v), std::uint8_t(v >> 8)}; std::fwrite(c, 1, 2, f); };
    std::uint32_t dataBytes = std::uint32_t(b.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);          // PCM
    u16(1);          // mono
    u32(kRate);
    u32(kRate * 2);  // bytes per second
    u16(2);          // bytes per frame
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    for (double x : b) {
        long v = std::lround(std::clamp(x, -1.0, 1.0) * 32767.0);
        u16(std::uint16_t(std::int16_t(v)));
    }
    return std::fclose(f) == 0;
}

// ---- the clips -------------------------------------------------------------------------------

/// Idle engine: a 4-stroke rumble at 40 Hz firing with its harmonics and a little wrapped noise.
/// One second long, every partial a whole number of hertz, so it loops cleanly.
Buffer engineLoop() {
    const int n = samplesFor(1.0);
    Buffer b(n);
    Buffer rough = noise(n, 11);
    lowpass(rough, 300, true);
    lowpass(rough, 300, true);
    const double amps[] = {1.0, 0.55, 0.42, 0.25, 0.18, 0.1, 0.06};
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double v = 0;
        for (int h = 0; h < 7; ++h) v += amps[h] * std::sin(kTau * 40 * (h + 1) * t + h * 0.7);
        // Firing pulses: a slow 20 Hz swell of the upper harmonics.
        double pulse = 0.75 + 0.25 * std::sin(kTau * 20 * t);
        v = v * pulse + 1.6 * rough[i];
        b[i] = soft(0.55 * v);
    }
    normalize(b, 0.6);
    return b;
}

/// Starter motor: a whining crank with compression chugs speeding up, then the engine catches
/// and settles, and the clip fades out.
Buffer starter() {
    const double len = 1.6;
    const int n = samplesFor(len);
    Buffer b(n);
    Buffer grit = noise(n, 23);
    lowpass(grit, 1200);
    lowpass(grit, 1200);  // two passes: a gravelly crank, not a hiss
    double crankPhase = 0, whinePhase = 0, enginePhase = 0;
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double v = 0;
        if (t < 0.95) {
            double chugRate = 6 + 4 * t;  // chugs per second, quickening
            crankPhase += kTau * chugRate / kRate;
            double chug = std::pow(0.5 + 0.5 * std::sin(crankPhase), 3);
            whinePhase += kTau * (180 + 60 * t) / kRate;
            double whine = 0.25 * std::sin(whinePhase) + 0.12 * std::sin(2 * whinePhase);
            v += (whine + 0.6 * grit[i]) * (0.35 + 0.65 * chug);
            v += 0.5 * chug * std::sin(kTau * 70 * t);
            v *= fadeInOut(t, 0.95, 0.02, 0.06);
        }
        if (t > 0.85) {
            double e = t - 0.85;
            double f = 40 + 50 * std::exp(-e * 4);  // revs flare then settle
            enginePhase += kTau * f / kRate;
            double eng = 0;
            for (int h = 1; h <= 5; ++h) eng += std::sin(h * enginePhase) / h;
            v += 0.8 * eng * std::min(1.0, e / 0.05);
        }
        b[i] = soft(v * 0.9) * fadeInOut(t, len, 0.005, 0.35);
    }
    normalize(b, 0.7);
    return b;
}

/// The seat-belt chime: a soft two-partial bell that dies away.
Buffer seatbeltBeep() {
    const double len = 0.5;
    const int n = samplesFor(len);
    Buffer b(n);
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double v = std::sin(kTau * 988 * t) + 0.35 * std::sin(kTau * 1976 * t) * std::exp(-t * 12) +
                   0.15 * std::sin(kTau * 2964 * t) * std::exp(-t * 20);
        b[i] = v * std::exp(-t * 6) * fadeInOut(t, len, 0.004, 0.05);
    }
    normalize(b, 0.55);
    return b;
}

/// Car alarm: a siren sweeping 700-1300 Hz four times in two seconds, a rounded square wave
/// through a low-pass so it is loud but not shrill. The mean pitch gives whole cycles per loop.
Buffer alarm() {
    const double len = 2.0;
    const int n = samplesFor(len);
    Buffer b(n);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double f = 1000 + 300 * std::sin(kTau * 2 * t);
        phase += kTau * f / kRate;
        double sq = 0;
        for (int h = 1; h <= 5; h += 2) sq += std::sin(h * phase) / h;
        b[i] = soft(1.4 * sq);
    }
    lowpass(b, 3500, true);
    normalize(b, 0.35);
    return b;
}

/// A crash: a low thud, a burst of crunching noise and a few ringing metal partials.
Buffer crash() {
    const double len = 1.2;
    const int n = samplesFor(len);
    Buffer crunch = noise(n, 37);
    lowpass(crunch, 2500);
    Buffer b(n);
    const double metal[] = {523, 787, 1163, 1607, 2213};
    Rng jitter(41);
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double thud = std::sin(kTau * (55 + 40 * std::exp(-t * 20)) * t) * std::exp(-t * 9);
        // The crunch comes in a few bursts as parts give way.
        double bursts = std::exp(-t * 7) + 0.5 * std::exp(-std::max(0.0, t - 0.12) * 14) * (t > 0.12) +
                        0.3 * std::exp(-std::max(0.0, t - 0.27) * 18) * (t > 0.27);
        double ring = 0;
        for (int k = 0; k < 5; ++k) ring += std::sin(kTau * metal[k] * t + k) * std::exp(-t * (3 + k * 1.5)) / (k + 1);
        b[i] = 1.1 * thud + 0.9 * crunch[i] * bursts + 0.25 * ring;
        b[i] = soft(b[i]) * fadeInOut(t, len, 0.002, 0.2);
    }
    (void)jitter;
    normalize(b, 0.8);
    return b;
}

double bell(double t, double f) {
    if (t < 0) return 0;
    return (std::sin(kTau * f * t) + 0.4 * std::sin(kTau * 2 * f * t) * std::exp(-t * 6) +
            0.2 * std::sin(kTau * 3 * f * t) * std::exp(-t * 9)) *
           std::exp(-t * 3.5) * std::min(1.0, t / 0.006);
}

/// Success: a rising major arpeggio (C5 E5 G5 C6) ending on a held chord.
Buffer success() {
    const double len = 1.6;
    const int n = samplesFor(len);
    Buffer b(n);
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double v = 0;
        for (int k = 0; k < 4; ++k) v += bell(t - 0.11 * k, notes[k]) * (k == 3 ? 1.2 : 0.8);
        b[i] = v * fadeInOut(t, len, 0.0, 0.3);
    }
    normalize(b, 0.7);
    return b;
}

/// Lost: three falling notes (G4, E-flat 4, C4) on a soft reed tone, the last one sagging.
Buffer lost() {
    const double len = 1.6;
    const int n = samplesFor(len);
    Buffer b(n);
    const double starts[] = {0.0, 0.3, 0.6};
    const double freqs[] = {392.0, 311.13, 261.63};
    const double lens[] = {0.28, 0.28, 0.95};
    double phase[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double v = 0;
        for (int k = 0; k < 3; ++k) {
            double lt = t - starts[k];
            if (lt < 0 || lt > lens[k]) continue;
            double f = freqs[k] * (k == 2 ? 1 - 0.06 * std::min(1.0, lt / lens[k]) : 1.0);
            f *= 1 + 0.006 * std::sin(kTau * 5 * lt);  // a little vibrato
            phase[k] += kTau * f / kRate;
            double tone = std::sin(phase[k]) + 0.5 * std::sin(2 * phase[k]) + 0.25 * std::sin(3 * phase[k]);
            v += tone * fadeInOut(lt, lens[k], 0.02, 0.12);
        }
        b[i] = soft(0.8 * v);
    }
    lowpass(b, 2500);
    normalize(b, 0.45);
    return b;
}

/// Reversing beeper: beep - beep in one second (1 kHz, 0.25 s each), silent at the loop point.
Buffer reverseAlarm() {
    const double len = 1.0;
    const int n = samplesFor(len);
    Buffer b(n);
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double local = std::fmod(t, 0.5);
        double env = local < 0.25 ? fadeInOut(local, 0.25, 0.01, 0.02) : 0;
        b[i] = env * (std::sin(kTau * 1000 * t) + 0.2 * std::sin(kTau * 3000 * t));
    }
    normalize(b, 0.5);
    return b;
}

/// A short rev: the engine's harmonics sweep up and fall back.
Buffer accelerator() {
    const double len = 1.4;
    const int n = samplesFor(len);
    Buffer b(n);
    Buffer rough = noise(n, 53);
    lowpass(rough, 500);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double rise = t < 0.45 ? 0.5 - 0.5 * std::cos(kPi * t / 0.45) : std::exp(-(t - 0.45) * 2.5);
        double f = 40 + 110 * rise;
        phase += kTau * f / kRate;
        double v = 0;
        for (int h = 1; h <= 8; ++h) v += std::sin(h * phase + h) / std::pow(h, 0.9);
        v = v * (0.6 + 0.4 * rise) + 1.5 * rough[i];
        b[i] = soft(0.45 * v) * fadeInOut(t, len, 0.03, 0.3);
    }
    normalize(b, 0.65);
    return b;
}

/// Garage ambience: ventilation air (wrapped, filtered noise) over a faint 50 Hz lamp hum.
Buffer ambientGarage() {
    const double len = 2.0;
    const int n = samplesFor(len);
    Buffer air = noise(n, 67);
    lowpass(air, 700, true);
    lowpass(air, 700, true);
    highpass(air, 80, true);
    Buffer b(n);
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double hum = 0.12 * std::sin(kTau * 50 * t) + 0.06 * std::sin(kTau * 100 * t) + 0.03 * std::sin(kTau * 150 * t);
        double swell = 0.85 + 0.15 * std::sin(kTau * 0.5 * t);  // one slow breath per loop
        b[i] = 3.0 * air[i] * swell + hum;
    }
    normalize(b, 0.3);
    return b;
}

/// UI click: a very short filtered tick.
Buffer click() {
    const double len = 0.04;
    const int n = samplesFor(len);
    Buffer b = noise(n, 71);
    lowpass(b, 4000);
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        b[i] = (0.6 * b[i] + std::sin(kTau * 1800 * t)) * std::exp(-t * 160) * std::min(1.0, t / 0.0008) *
               fadeInOut(t, len, 0, 0.01);
    }
    normalize(b, 0.5);
    return b;
}

/// Coin: the classic two-step chime (B5 then E6).
Buffer coin() {
    const double len = 0.5;
    const int n = samplesFor(len);
    Buffer b(n);
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double f = t < 0.08 ? 987.77 : 1318.5;
        double env = t < 0.08 ? fadeInOut(t, 0.08, 0.003, 0.005) : std::exp(-(t - 0.08) * 7) * std::min(1.0, (t - 0.08) / 0.003);
        double sq = std::sin(kTau * f * t) + 0.3 * std::sin(kTau * 3 * f * t);
        b[i] = sq * env * fadeInOut(t, len, 0, 0.05);
    }
    normalize(b, 0.45);
    return b;
}

/// Parking sensor: a short 1600 Hz pip, higher than the reverse alarm so the two never blur.
Buffer sensorBeep() {
    const double len = 0.09;
    const int n = samplesFor(len);
    Buffer b(n);
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        b[i] = (std::sin(kTau * 1600 * t) + 0.15 * std::sin(kTau * 3200 * t)) * fadeInOut(t, len, 0.004, 0.03);
    }
    normalize(b, 0.45);
    return b;
}

/// The sensor's steady tone for the last 0.3 m: the same pitch, whole cycles so it loops cleanly.
Buffer sensorTone() {
    const double len = 1.0;
    const int n = samplesFor(len);
    Buffer b(n);
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        b[i] = std::sin(kTau * 1600 * t) + 0.15 * std::sin(kTau * 3200 * t);
    }
    normalize(b, 0.4);
    return b;
}

/// A soft knock for a touch that is not counted: a low, damped thump with a little grit.
Buffer touchKnock() {
    const double len = 0.18;
    const int n = samplesFor(len);
    Buffer b = noise(n, 83);
    lowpass(b, 900);
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        b[i] = (std::sin(kTau * (140 + 60 * std::exp(-t * 40)) * t) + 0.4 * b[i]) * std::exp(-t * 28) *
               fadeInOut(t, len, 0.002, 0.04);
    }
    normalize(b, 0.35);
    return b;
}

/// A sliding tyre: a rubber squeal (a few close partials beating against each other) over rough,
/// wrapped road noise. `base` sets the pitch: painted lines are slicker and squeal higher.
/// One second, whole-hertz partials, so it loops cleanly.
Buffer squeal(double base, double grit, std::uint32_t seed) {
    const int n = samplesFor(1.0);
    Buffer rough = noise(n, seed);
    lowpass(rough, 2500, true);
    highpass(rough, 300, true);
    Buffer b(n);
    const double partials[] = {base, base + 7, 2 * base + 3, 3 * base - 11};
    const double amps[] = {1.0, 0.7, 0.35, 0.15};
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double v = 0;
        for (int k = 0; k < 4; ++k) v += amps[k] * std::sin(kTau * partials[k] * t + k * 1.3);
        // The rubber chatters: a 9 Hz flutter of the squeal's loudness.
        double flutter = 0.7 + 0.3 * std::sin(kTau * 9 * t);
        b[i] = soft(0.6 * v * flutter + grit * rough[i]);
    }
    normalize(b, 0.5);
    return b;
}

Buffer skidAsphalt() { return squeal(820, 2.2, 89); }
Buffer skidPaint() { return squeal(1240, 1.0, 97); }

/// Tyres over a kerb: low thumps at 12 a second, each a damped 60 Hz knock with some gravel.
Buffer kerbRumble() {
    const int n = samplesFor(1.0);
    Buffer gravel = noise(n, 101);
    lowpass(gravel, 600, true);
    lowpass(gravel, 600, true);
    Buffer b(n);
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double local = std::fmod(t, 1.0 / 12);
        double knock = std::sin(kTau * 60 * t) * std::exp(-local * 45);
        b[i] = soft(1.2 * knock + 2.5 * gravel[i] * (0.4 + 0.6 * std::exp(-local * 30)));
    }
    normalize(b, 0.6);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: synth OUTPUT_DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    struct Clip {
        const char* name;
        std::function<Buffer()> make;
    };
    const Clip clips[] = {
        {"engine_loop", engineLoop}, {"starter", starter},       {"seatbelt_beep", seatbeltBeep},
        {"alarm", alarm},            {"crash", crash},           {"success", success},
        {"lost", lost},              {"reverse_alarm", reverseAlarm}, {"accelerator", accelerator},
        {"ambient_garage", ambientGarage}, {"click", click},     {"coin", coin},
        {"sensor_beep", sensorBeep}, {"sensor_tone", sensorTone}, {"touch_knock", touchKnock},
        {"skid_asphalt", skidAsphalt}, {"skid_paint", skidPaint}, {"kerb_rumble", kerbRumble},
    };
    int failed = 0;
    for (auto& c : clips) {
        std::string path = dir + "/" + c.name + ".wav";
        Buffer b = c.make();
        if (!writeWav(path, b)) {
            std::fprintf(stderr, "synth: cannot write %s\n", path.c_str());
            ++failed;
        } else {
            std::printf("%s  %.2f s\n", path.c_str(), double(b.size()) / kRate);
        }
    }
    return failed ? 1 : 0;
}
