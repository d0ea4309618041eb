/*
 * Turns a drive into poses a tenth of a second apart, packs such a run into checksummed bytes and
 * back, and keeps the best run of each class and level. Recording goes through begin, a frame call
 * per game frame, then finish. A run given to the store's offer is compared with what best finds
 * in memory or on disk, and a winner is encoded on the calling thread and queued for a writer
 * thread. The two threads share the job queue and the list of failures under one mutex, and flush
 * collects those failures for the log.
 */
#include "game/aids/ghost.h"

#include "engine/core/log.h"
#include "engine/platform/files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace game::aids {

namespace {
constexpr char kMagic[4] = {'P', 'K', 'G', 'H'};
// magic, version, class, trailer flag, two spare bytes, level, stars, seconds, sample count
constexpr std::size_t kHeaderBytes = 4 + 4 + 1 + 1 + 2 + 4 + 4 + 4 + 4;
// Position x, y, z, then rotation w, x, y, z, as 4-byte floats: 28 bytes.
constexpr std::size_t kPoseBytes = 7 * 4;

// Lowest byte first whatever the machine's own order, so 0x01020304 is stored as 04 03 02 01.
void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}
void putF32(std::string& out, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    putU32(out, v);
}
// Does no bounds check: the caller makes sure that four bytes exist at the offset. The inner cast
// to an unsigned byte matters where char is signed, since 0xff would otherwise widen to 0xffffffff
// and spoil the higher bytes.
std::uint32_t getU32(const std::string& in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(in[at + std::size_t(i)])) << (8 * i);
    return v;
}
float getF32(const std::string& in, std::size_t at) {
    std::uint32_t v = getU32(in, at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
void putPose(std::string& out, const GhostPose& p) {
    for (int i = 0; i < 3; ++i) putF32(out, p.position[i]);
    putF32(out, p.rotation.w);
    putF32(out, p.rotation.x);
    putF32(out, p.rotation.y);
    putF32(out, p.rotation.z);
}
bool getPose(const std::string& in, std::size_t at, GhostPose& p) {
    float f[7];
    for (int i = 0; i < 7; ++i) {
        f[i] = getF32(in, at + std::size_t(i) * 4);
        if (!std::isfinite(f[i])) return false;
    }
    p.position = {f[0], f[1], f[2]};
    eng::quat q(f[3], f[4], f[5], f[6]);
    const float len = glm::length(q);
    if (!(len > 0.5f && len < 2.f)) return false;
    p.rotation = q / len;
    return true;
}
bool refuse(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
}
GhostPose mix(const GhostPose& a, const GhostPose& b, float t) {
    return {eng::lerp(a.position, b.position, t), eng::slerp(a.rotation, b.rotation, t)};
}
}  // namespace

// Table-driven CRC-32, low bit first. The table is built on the first call, each entry being one
// byte value pushed through eight shift steps. Empty input gives 0, as the start value and the
// final inversion cancel out.
std::uint32_t crc32(const void* data, std::size_t size) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ p[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// A strict order: 3 stars in 50 s beats 2 stars in 30 s, and a full tie is not better, so the run
// already kept stays.
bool betterRun(const GhostRun& a, const GhostRun& b) {
    if (a.stars != b.stars) return a.stars > b.stars;
    return a.seconds < b.seconds;
}

GhostPose poseAt(const std::vector<GhostPose>& samples, float seconds) {
    // Written as a negation so that a NaN time also lands on the first sample.
    if (samples.size() < 2 || !(seconds > 0)) return samples.front();
    // At 0.25 s this is 2.5, so the result lies halfway between samples 2 and 3. The check below
    // keeps i + 1 inside the vector.
    const float at = seconds / kGhostStep;
    if (at >= float(samples.size() - 1)) return samples.back();
    const auto i = std::size_t(at);
    return mix(samples[i], samples[i + 1], at - float(i));
}

// 28 header bytes, 12000 samples of two 28-byte poses and the 4-byte checksum: 672032 bytes.
std::size_t ghostMaxBytes() { return kHeaderBytes + kGhostMaxSamples * 2 * kPoseBytes + 4; }

std::string encodeGhost(const GhostRun& run) {
    // Trailer poses are written only when they pair up one to one with the vehicle's; otherwise
    // the run is stored without them. Each pair is interleaved, vehicle first, and decodeGhost
    // reads in that same order.
    const bool trailer = !run.trailer.empty() && run.trailer.size() == run.vehicle.size();
    std::string out(kMagic, 4);
    putU32(out, kGhostVersion);
    out.push_back(char(int(run.vehicleClass)));
    out.push_back(char(trailer ? 1 : 0));
    out.push_back(0);
    out.push_back(0);
    putU32(out, std::uint32_t(run.level));
    putU32(out, std::uint32_t(run.stars));
    putF32(out, run.seconds);
    putU32(out, std::uint32_t(run.vehicle.size()));
    for (std::size_t i = 0; i < run.vehicle.size(); ++i) {
        putPose(out, run.vehicle[i]);
        if (trailer) putPose(out, run.trailer[i]);
    }
    // The checksum is computed before its own four bytes are appended, so it covers everything
    // ahead of it.
    putU32(out, crc32(out.data(), out.size()));
    return out;
}

// The checks are ordered so that each read is already covered: the minimum size before the header
// fields, the count's range before the size derived from it, and the exact size before the
// checksum at the end. Poses are unpacked last, and one bad pose refuses the whole run.
std::optional<GhostRun> decodeGhost(const std::string& bytes, VehicleType vehicleClass, int level, std::string* why) {
    auto no = [&](const char* reason) -> std::optional<GhostRun> {
        refuse(why, reason);
        return std::nullopt;
    };
    if (bytes.size() < 4 || std::memcmp(bytes.data(), kMagic, 4) != 0) return no("not a ghost file");
    if (bytes.size() < kHeaderBytes + 4) return no("cut short");
    if (getU32(bytes, 4) != kGhostVersion) return no("another version");
    const std::uint32_t count = getU32(bytes, 24);
    const bool trailer = bytes[9] == 1;
    if (count == 0 || count > kGhostMaxSamples) return no("a sample count out of range");
    const std::size_t stride = kPoseBytes * (trailer ? 2 : 1);
    // For 600 samples with no trailer: 28 + 600 * 28 + 4 = 16832 bytes. The size must match
    // exactly, so a longer file is refused as well as a shorter one.
    const std::size_t whole = kHeaderBytes + std::size_t(count) * stride + 4;
    if (bytes.size() < whole) return no("cut short");
    if (bytes.size() > whole) return no("bytes after its end");
    if (getU32(bytes, whole - 4) != crc32(bytes.data(), whole - 4)) return no("a checksum that does not match");
    // Only now is the header trusted.
    if (bytes[8] != char(int(vehicleClass)) || std::int32_t(getU32(bytes, 12)) != level)
        return no("of another level");
    // Any flag but 1 was sized above as having no trailer; values other than 0 and 1 are turned
    // away here.
    if (bytes[9] != 0 && bytes[9] != 1) return no("unknown flags");
    GhostRun run;
    run.vehicleClass = vehicleClass;
    run.level = level;
    run.stars = int(getU32(bytes, 16));
    run.seconds = getF32(bytes, 20);
    // A stored star count with its top bit set becomes negative as an int, which the lower bound
    // catches.
    if (run.stars < 0 || run.stars > 3 || !std::isfinite(run.seconds) || run.seconds < 0) return no("a score out of range");
    run.vehicle.resize(count);
    if (trailer) run.trailer.resize(count);
    std::size_t at = kHeaderBytes;
    for (std::size_t i = 0; i < count; ++i) {
        if (!getPose(bytes, at, run.vehicle[i])) return no("a pose that is not a number");
        at += kPoseBytes;
        if (trailer) {
            if (!getPose(bytes, at, run.trailer[i])) return no("a pose that is not a number");
            at += kPoseBytes;
        }
    }
    return run;
}

// ---- recording -------------------------------------------------------------------------------

void GhostRecorder::begin(float now, const GhostPose& vehicle, const GhostPose* trailer) {
    // Starts afresh with sample 0 at the start time. Whether there is a trailer is settled here:
    // one that first appears in a later frame is not recorded.
    run_ = GhostRun{};
    recording_ = true;
    trailer_ = trailer != nullptr;
    start_ = lastT_ = now;
    lastVehicle_ = vehicle;
    run_.vehicle.push_back(vehicle);
    if (trailer) {
        lastTrailer_ = *trailer;
        run_.trailer.push_back(*trailer);
    }
}

bool GhostRecorder::frame(float now, const GhostPose& vehicle, const GhostPose* trailer) {
    if (!recording_) return false;
    if (trailer_ && !trailer) {  // the trailer came off: record the tractor alone from here
        trailer_ = false;
        // The earlier trailer poses go too, because a run holds either one per vehicle sample or
        // none.
        run_.trailer.clear();
    }
    // With no time passed there is nothing to interpolate and the division below would be by zero;
    // the last pose is still updated.
    if (now > lastT_) {
        // Each sample time comes from the sample count, not from a running sum, so rounding errors
        // do not build up. A slow frame can fill several: from 0 to 0.25 s it adds samples at 0.1
        // and 0.2, with t at 0.4 and 0.8. The small tolerance accepts a frame that falls a hair
        // short of a sample time, and the clamp then keeps t at 1.
        for (float next = start_ + float(run_.vehicle.size()) * kGhostStep; next <= now + 1e-5f;
             next = start_ + float(run_.vehicle.size()) * kGhostStep) {
            if (run_.vehicle.size() >= kGhostMaxSamples) {
                recording_ = false;
                // Ten samples a second make 600 a minute, so 12000 reads as 20 minutes.
                eng::logLine("ghost: the run is longer than " + std::to_string(kGhostMaxSamples / 600) +
                             " minutes; it is not kept");
                return false;
            }
            const float t = std::clamp((next - lastT_) / (now - lastT_), 0.f, 1.f);
            run_.vehicle.push_back(mix(lastVehicle_, vehicle, t));
            if (trailer_) run_.trailer.push_back(mix(lastTrailer_, *trailer, t));
        }
    }
    lastT_ = now;
    lastVehicle_ = vehicle;
    if (trailer_) lastTrailer_ = *trailer;
    return true;
}

// Hands over the samples and leaves the recorder empty. It does not look at recording_, so poses
// taken before a stop or before the length limit are still returned. The time is exact while the
// samples are not stretched to it: a run of 12.34 s ends with the sample at 12.3, which poseAt
// then holds.
GhostRun GhostRecorder::finish(float now, VehicleType vehicleClass, int level, int stars) {
    recording_ = false;
    GhostRun run = std::move(run_);
    run_ = GhostRun{};
    run.vehicleClass = vehicleClass;
    run.level = level;
    run.stars = stars;
    run.seconds = std::max(0.f, now - start_);
    if (!trailer_) run.trailer.clear();
    return run;
}

// ---- the kept runs ---------------------------------------------------------------------------

/// Writes the files handed to it in order, each replacing the last one of its path. On its own
/// thread where there are threads; the log is the game thread's, so the failures wait in a list.
class GhostStore::Writer {
public:
    Writer() {
#ifndef __EMSCRIPTEN__
        // Started in the constructor's body, when the mutex and queue declared after thread_
        // already exist.
        thread_ = std::thread([this] { run(); });
#endif
    }
    ~Writer() {
#ifndef __EMSCRIPTEN__
        {
            std::lock_guard<std::mutex> lock(m_);
            // Set under the lock so that the worker cannot miss it between testing its condition
            // and going to sleep. The worker still empties the queue before it ends, so the join
            // waits for pending files.
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
#endif
    }
    void write(std::string path, std::string bytes) {
#ifdef __EMSCRIPTEN__
        writeNow(path, bytes);
#else
        {
            std::lock_guard<std::mutex> lock(m_);
            // A newer best run of the same level replaces one not written yet.
            auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& j) { return j.first == path; });
            // A job being written has already left the queue, so a newer run for its path is
            // queued behind it and reaches the disk last.
            if (it != jobs_.end()) it->second = std::move(bytes);
            else jobs_.emplace_back(std::move(path), std::move(bytes));
        }
        wake_.notify_one();
#endif
    }
    /// Waits for every file handed over so far; the reasons of those that failed.
    std::vector<std::string> finish() {
        std::unique_lock<std::mutex> lock(m_);
        // An empty queue is not enough, since the last job leaves it before its file is written;
        // busy_ covers that gap. Without threads both conditions hold at once.
        idle_.wait(lock, [&] { return jobs_.empty() && !busy_; });
        return std::exchange(failures_, {});
    }

private:
    // Locks the mutex itself to store a failure, so it must be called without it held; run unlocks
    // first, which also lets the game thread queue work during a slow write.
    void writeNow(const std::string& path, const std::string& bytes) {
        std::string error;
        if (!eng::writeFileReplacing(path, bytes, &error)) {
            std::lock_guard<std::mutex> lock(m_);
            failures_.push_back(error);
        }
    }
#ifndef __EMSCRIPTEN__
    void run() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) break;  // stopping, nothing left
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            writeNow(job.first, job.second);
            lock.lock();
            busy_ = false;
            idle_.notify_all();
        }
    }
    std::thread thread_;
    std::condition_variable wake_;
    bool stop_ = false;
#endif
    // Guards the queue, both flags and the failures.
    std::mutex m_;
    std::condition_variable idle_;
    std::deque<std::pair<std::string, std::string>> jobs_;
    bool busy_ = false;
    std::vector<std::string> failures_;
};

GhostStore::GhostStore(std::string filePrefix) : prefix_(std::move(filePrefix)) {}

std::string GhostStore::fileFor(VehicleType vehicleClass, int level) const {
    if (prefix_.empty()) return {};
    std::string cls = vehicleTypeName(vehicleClass);
    // The cast is needed because tolower is undefined for negative char values.
    for (char& c : cls) c = char(std::tolower(static_cast<unsigned char>(c)));
    return prefix_ + "-ghost-" + cls + "-" + std::to_string(level) + ".bin";
}

// A miss is remembered as well as a hit, so the disk is asked once per class and level. The
// pointer leads into the map, where entries do not move, but a later offer that wins for the same
// key overwrites the run behind it.
const GhostRun* GhostStore::best(VehicleType vehicleClass, int level) {
    auto key = std::make_pair(int(vehicleClass), level);
    auto it = runs_.find(key);
    if (it == runs_.end()) {
        std::optional<GhostRun> run;
        const std::string path = fileFor(vehicleClass, level);
        std::string error;
        // With an error code the existence test does not throw; a path that cannot be examined
        // counts as no file.
        std::error_code ec;
        // No file is the usual case (the level was never finished with the ghost on): no line.
        if (!path.empty() && std::filesystem::exists(path, ec)) {
            if (auto bytes = eng::readFileBounded(path, ghostMaxBytes(), &error))
                run = decodeGhost(*bytes, vehicleClass, level, &error);
            if (!run) eng::logLine("ghost: ignored " + path + ": " + error);
        }
        it = runs_.emplace(key, std::move(run)).first;
    }
    return it->second ? &*it->second : nullptr;
}

bool GhostStore::offer(GhostRun run) {
    if (run.vehicle.empty()) return false;
    // Going through best loads a run saved by an earlier session first; otherwise a worse run
    // could replace its file. It also creates the map entry that slot refers to below.
    const GhostRun* kept = best(run.vehicleClass, run.level);
    if (kept && !betterRun(run, *kept)) return false;
    const auto key = std::make_pair(int(run.vehicleClass), run.level);
    std::optional<GhostRun>& slot = runs_[key];
    slot = std::move(run);
    if (!prefix_.empty()) {
        // Created on the first kept run, so a store in memory starts no thread.
        if (!writer_) writer_ = std::make_unique<Writer>();
        // The bytes are made here (tens of microseconds); only the disk's part waits elsewhere.
        writer_->write(fileFor(slot->vehicleClass, slot->level), encodeGhost(*slot));
    }
    return true;
}

void GhostStore::flush() {
    if (!writer_) return;
    for (const std::string& error : writer_->finish())
        eng::logLine("ghost: the best run stays in memory only: " + error);
}

GhostStore::~GhostStore() {
    // Flushing comes first because the writer's destructor would finish the files but drop the
    // reasons of any that failed.
    flush();
    writer_.reset();
}

}  // namespace game::aids
