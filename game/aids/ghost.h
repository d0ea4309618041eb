// The best-run ghost: the best completed run of a level (the vehicle's pose, and its trailer's,
// ten times a second), kept in a file of its own beside the store and replayed as a translucent
// vehicle on the next attempt. A damaged, cut short or foreign file is refused whole.
#pragma once

#include "engine/core/math.h"
#include "engine/core/world.h"
#include "game/state/vehicle_type.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace game::aids {

/// kYes shows the ghost; off unless the player switches it on.
inline constexpr const char* kGhostOn = "AidGhostOn";
/// Seconds between two recorded poses.
inline constexpr float kGhostStep = 0.1f;
inline constexpr std::uint32_t kGhostVersion = 1;
/// Twenty minutes of driving; a longer run is not kept (no level lasts that long).
inline constexpr std::size_t kGhostMaxSamples = 12000;

struct GhostPose {
    eng::vec3 position{0};
    eng::quat rotation{1, 0, 0, 0};
};

struct GhostRun {
    VehicleType vehicleClass = VehicleType::Car;
    int level = 0;
    int stars = 0;        ///< as the result panel awards them: 3 with no hit, one fewer a hit
    float seconds = 0;    ///< from the vehicle becoming drivable to the completion
    std::vector<GhostPose> vehicle;  ///< sample k at k * kGhostStep
    std::vector<GhostPose> trailer;  ///< empty, or one per vehicle sample
};

/// The scoring's order: more stars first, then the shorter time.
bool betterRun(const GhostRun& a, const GhostRun& b);
/// The pose at `seconds` into the run, between the two samples around it; held at the first and
/// last sample outside the run. `samples` must not be empty.
GhostPose poseAt(const std::vector<GhostPose>& samples, float seconds);

/// The file's bytes: a header (magic, version, class, level, stars, time, count), the samples,
/// and a CRC-32 of everything before it, all little-endian.
std::string encodeGhost(const GhostRun& run);
/// The run in `bytes` if it is whole, of this version, checks out and is of `vehicleClass` and
/// `level`; none otherwise, with the reason in `why`.
std::optional<GhostRun> decodeGhost(const std::string& bytes, VehicleType vehicleClass, int level,
                                    std::string* why = nullptr);
/// The largest file decodeGhost can accept.
std::size_t ghostMaxBytes();
std::uint32_t crc32(const void* data, std::size_t size);

/// Samples a run at exactly kGhostStep apart from the poses of whole frames, by interpolating
/// between the frames on either side of each sample time.
class GhostRecorder {
public:
    void begin(float now, const GhostPose& vehicle, const GhostPose* trailer);
    /// The poses at game time `now` (later than the previous call). False once the run is too long.
    bool frame(float now, const GhostPose& vehicle, const GhostPose* trailer);
    bool recording() const { return recording_; }
    float startedAt() const { return start_; }
    void stop() { recording_ = false; }
    /// The run so far, and stops recording.
    GhostRun finish(float now, VehicleType vehicleClass, int level, int stars);

private:
    bool recording_ = false;
    bool trailer_ = false;
    float start_ = 0, lastT_ = 0;
    GhostPose lastVehicle_, lastTrailer_;
    GhostRun run_;
};

/// The kept runs, one per class and level, for the life of the program: a World service, so a
/// level's reload finds what the last attempt kept. With no folder (a store in memory) nothing
/// touches the disk. A new best run's file is written as soon as it is kept, so a crash or a kill
/// after the completion loses nothing; flushing it to the disk can take milliseconds, so that is
/// done on a thread of the store's own, not in the frame of the completion (in the browser, which
/// has no threads and no disk to wait for, at once).
class GhostStore : public eng::System {
public:
    /// `filePrefix`: the path the files start with (the store's path without its extension);
    /// empty keeps runs in memory only.
    explicit GhostStore(std::string filePrefix = {});
    ~GhostStore() override;
    GhostStore(const GhostStore&) = delete;
    GhostStore& operator=(const GhostStore&) = delete;
    /// "<prefix>-ghost-car-3.bin"; empty with no prefix.
    std::string fileFor(VehicleType vehicleClass, int level) const;
    /// The kept run of that level, read from its file the first time; null when there is none
    /// (or its file was refused, with a log line).
    const GhostRun* best(VehicleType vehicleClass, int level);
    /// Keeps `run` when it beats the kept one and starts writing its file. True when kept.
    bool offer(GhostRun run);
    /// Waits until every kept run's file is written, and logs those that could not be (their
    /// runs stay in memory).
    void flush();
    void sceneUnloading(eng::World&) override { flush(); }

private:
    class Writer;
    std::string prefix_;
    std::map<std::pair<int, int>, std::optional<GhostRun>> runs_;  // looked up: run or none
    std::unique_ptr<Writer> writer_;
};

}  // namespace game::aids
