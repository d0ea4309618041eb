// The automatic driver: parks the loaded level with the player's own controls. It presses the
// engine and seat-belt buttons, plans a path (planner.h) on the level's map (level_map.h) and
// follows it with the driving panel's inputs alone (throttle, brake, steer, handbrake, reverse),
// with pure-pursuit steering and a speed held by throttle and brake. It replans when it drifts
// or something moves into its way, and stops for good after `hitBudget` counted collisions, when
// the level fails, or when it has nothing left to try.
#pragma once

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "game/autopilot/level_map.h"
#include "game/autopilot/planner.h"

#include <string>
#include <vector>

namespace game {

class CarInput;
class ParkingManager;

class AutoDriver : public eng::Component {
public:
    enum class State { Waiting, Starting, Planning, Driving, Stopping, Holding, Parked, GaveUp };

    int hitBudget = 1;             ///< counted collisions after which it gives up
    float forwardSpeed = 0;        ///< m/s; 0 picks one for the vehicle's size
    float reverseSpeed = 0;
    /// Let go of every control when it stops (SHOW ME gives the wheel back).
    bool releaseWhenDone = true;

    State state() const { return state_; }
    /// Parked (the level judged it so) or gave up: nothing more will happen.
    bool finished() const { return state_ == State::Parked || state_ == State::GaveUp; }
    /// Why it gave up, or what it is doing.
    const std::string& status() const { return status_; }
    /// Distance (m) and heading (degrees) from the vehicle to the place; false before a map.
    bool offset(float& metres, float& degrees) const;
    /// Wall-clock cost of the searches so far (seconds) and how many were made.
    double planSeconds() const { return planSeconds_; }
    int plans() const { return plans_; }
    int hits() const;
    /// True once the level's manager judges the vehicle parked (its completion or confirmation).
    bool parkedByLevel() const;

    void update() override;
    void onDestroy() override;

private:
    void giveUp(const std::string& why);
    void stopToReplan(const std::string& where, const char* giveUpWhy, const char* status);
    bool replan();
    void drive();
    void stopAndHold();
    void setThrottle(bool on);
    void setBrake(bool on);
    void setSteer(float s);
    void setReverse(bool on);
    void releaseAll();
    float signedSpeed() const;
    /// Has any solid moved since the last look (or the plan)?
    bool solidsMoved();
    /// Standing before a reverse run: is the trailer too far off its path for the law to steer it back?
    bool trailerFarOffAtCusp() const;
    eng::GameObject* stand() const;

    State state_ = State::Waiting;
    std::string status_ = "waiting for the vehicle";
    autopilot::VehicleRig rig_;
    autopilot::Grid grid_;
    autopilot::MapOptions mapOptions_;
    std::vector<autopilot::PathPoint> path_;
    std::vector<size_t> segmentEnds_;  // index one past each run in one direction
    size_t segment_ = 0, progress_ = 0;
    eng::vec3 goalAt_{0};
    float stateTime_ = 0, checkTime_ = 0, stillTime_ = 0, quietTime_ = 0, stuckTime_ = 0;
    std::vector<autopilot::Solid> lastSolids_;
    int attempts_ = 0, startHits_ = 0, lastHits_ = 0, plans_ = 0;
    double planSeconds_ = 0;
    bool throttle_ = false, brake_ = false, replanAfterStop_ = false;
    int savedControls_ = -1;
    eng::Ref<CarInput> input_;
    eng::Ref<ParkingManager> manager_;
};

void registerAutoDriver(eng::TypeRegistry& r);

}  // namespace game
