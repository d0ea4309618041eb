#include "game/autopilot/driver.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/ui/ui.h"
#include "game/autopilot/trailer_control.h"
#include "game/level/parking_manager.h"
#include "game/vehicle/car_controller.h"
#include "game/vehicle/car_input.h"
#include "game/vehicle/engine_start.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace game {

namespace ap = autopilot;

namespace {

constexpr float kMph = 2.2369363f;

bool shown(const eng::Ref<eng::ui::Button>& b) { return b && b->isInteractable(); }

std::string format(const char* fmt, double a, double b = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

}  // namespace

eng::GameObject* AutoDriver::stand() const {
    // The active place's stand point (a swapped place brings its own).
    for (eng::GameObject* s : world().findAllWithTag("Stand"))
        if (s->activeInHierarchy()) return s;
    return nullptr;
}

bool AutoDriver::solidsMoved() {
    std::vector<ap::Solid> now = ap::levelSolids(world(), rig_.root);
    bool moved = now.size() != lastSolids_.size();
    for (size_t i = 0; i < now.size() && !moved; ++i)
        moved = glm::length(now[i].centre - lastSolids_[i].centre) > 0.01f ||
                glm::length(now[i].axis[2] - lastSolids_[i].axis[2]) > 0.01f;
    lastSolids_ = std::move(now);
    return moved;
}

int AutoDriver::hits() const { return manager_ ? manager_->CollisionCount : 0; }

bool AutoDriver::parkedByLevel() const { return manager_ && (manager_->isFinish || manager_->FinisheD); }

bool AutoDriver::offset(float& metres, float& degrees) const {
    eng::GameObject* s = stand();
    if (!rig_.root || !s) return false;
    eng::vec3 d = rig_.root->transform().position() - s->transform().position();
    metres = std::hypot(d.x, d.z);
    ap::Pose now = ap::poseOf(rig_), goal = ap::standPose(rig_, *s);
    degrees = std::fabs(glm::degrees(ap::wrapAngle(now.yaw - goal.yaw)));
    return true;
}

float AutoDriver::signedSpeed() const {
    auto* body = rig_.root ? rig_.root->getComponent<eng::Rigidbody>() : nullptr;
    return body ? glm::dot(body->velocity(), rig_.root->transform().forward()) : 0.f;
}

void AutoDriver::setThrottle(bool on) {
    if (!input_ || on == throttle_) return;
    throttle_ = on;
    if (on) input_->Throttle();
    else input_->ThrottleRalease();
}

void AutoDriver::setBrake(bool on) {
    if (!input_ || on == brake_) return;
    brake_ = on;
    input_->Brake(on);
}

void AutoDriver::setSteer(float s) {
    if (!input_) return;
    s = std::clamp(s, -1.f, 1.f);
    // On the steering wheel the finger holds the wheel at the angle; otherwise the arrows'
    // input takes the value directly (the tilt scheme is set aside while the driver has it).
    if (input_->controllType == 1 && input_->SW) {
        input_->SW->wheelBeingHeld = true;
        input_->SW->wheelAngle = s * input_->SW->maximumSteeringAngle;
    } else {
        input_->SteerInput = s;
    }
}

void AutoDriver::setReverse(bool on) {
    if (input_ && input_->ReverseGear != on) input_->ToggleReverse();
}

void AutoDriver::releaseAll() {
    setThrottle(false);
    setBrake(false);
    if (!input_) return;
    if (input_->SW) input_->SW->wheelBeingHeld = false;
    input_->SteerRelease();
    if (savedControls_ >= 0) input_->controllType = savedControls_;
    savedControls_ = -1;
}

void AutoDriver::onDestroy() {
    if (releaseWhenDone) releaseAll();
}

// Stops, then plans again from where the rig came to rest; gives up after too many tries.
void AutoDriver::stopToReplan(const std::string& where, const char* giveUpWhy, const char* status) {
    eng::logLine("AutoDriver: " + where);
    if (++attempts_ > 6) {
        giveUp(giveUpWhy);
        return;
    }
    state_ = State::Stopping;
    stillTime_ = quietTime_ = 0;
    stateTime_ = 0;
    replanAfterStop_ = true;
    status_ = status;
}

void AutoDriver::giveUp(const std::string& why) {
    state_ = State::GaveUp;
    status_ = why;
    setThrottle(false);
    setBrake(true);
    setSteer(0);
    eng::logLine("AutoDriver: gave up: " + why);
    if (releaseWhenDone) releaseAll();
}

bool AutoDriver::replan() {
    eng::GameObject* s = stand();
    if (!s) {
        giveUp("the level has no active stand point");
        return false;
    }
    goalAt_ = s->transform().position();
    ap::Pose start = ap::poseOf(rig_), goal = ap::standPose(rig_, *s);
    mapOptions_ = ap::mapAround(rig_, start, goal, goalAt_.y);
    auto t0 = std::chrono::steady_clock::now();
    lastSolids_ = ap::levelSolids(world(), rig_.root);
    grid_ = ap::buildGrid(lastSolids_, mapOptions_);
    ap::Plan p = ap::planFor(grid_, rig_.shape, start, goal);
    planSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++plans_;
    if (!p.found) {
        giveUp("no path: " + p.why);
        return false;
    }
    path_ = std::move(p.points);
    segmentEnds_.clear();
    for (size_t i = 1; i < path_.size(); ++i)
        if (path_[i].dir != path_[i - 1].dir) segmentEnds_.push_back(i);
    segmentEnds_.push_back(path_.size());
    eng::logLine(format("AutoDriver: plan %.0f: ", double(plans_)) + format("%.1f m in ", double(path_.size()) * 0.1) +
                 std::to_string(segmentEnds_.size()) + " runs (" + std::to_string(p.expansions) + " moves, " +
                 std::to_string(p.tries) + (p.tries == 1 ? " try)" : " tries)"));
    segment_ = 0;
    progress_ = 0;
    stuckTime_ = 0;
    state_ = State::Driving;
    stateTime_ = 0;
    status_ = "driving";
    return true;
}

bool AutoDriver::trailerFarOffAtCusp() const {
    // A trailer that comes to a reverse run's start well off its planned path (its tractor fell
    // behind a turn before the cusp) is steered back by the trailer law with more than the whole
    // lock, and the tractor swings round until the driver replans in the middle of the run.
    // Standing at the cusp, a plan from where the rig is costs nothing. (Either alone is common:
    // a tight reverse turn asks for the whole lock from a trailer on its path, and a trailer
    // half a metre off with lock to spare is steered back.)
    if (attempts_ >= 6) return false;
    ap::Pose now = ap::poseOf(rig_);
    ap::ReverseSteer rs = ap::steerTrailerBack(rig_.shape, now, path_, progress_, segmentEnds_[segment_]);
    float wheel = std::atan(rs.curvature * rig_.shape.wheelbase);
    if (std::fabs(wheel) <= rig_.shape.maxSteer || rs.trailerOff <= 0.5f) return false;
    eng::logLine(format("AutoDriver: replanning at the cusp: the trailer %.2f m off its path, ", rs.trailerOff) +
                 format("the reversing law asks for %.2f of the lock", std::fabs(wheel) / rig_.shape.maxSteer));
    return true;
}

void AutoDriver::update() {
    float dt = time().deltaTime;
    if (dt <= 0) return;
    stateTime_ += dt;
    if (finished()) return;
    if (!manager_) manager_ = world().findFirst<ParkingManager>();
    if (!input_) input_ = CarInput::instance;

    if (manager_ && manager_->FailedMenu && manager_->FailedMenu->activeSelf()) {
        giveUp("the level failed");
        return;
    }
    if (state_ != State::Waiting && hits() != lastHits_) {
        lastHits_ = hits();
        ap::Pose now = ap::poseOf(rig_);
        const ap::Pose& want = path_.empty() ? now : path_[std::min(progress_, path_.size() - 1)].pose;
        eng::logLine(format("AutoDriver: a counted hit at %.2f", now.x, now.z) + format(" %.2f, heading %.1f", now.z, glm::degrees(now.yaw)) +
                     format("; the path wanted %.2f %.2f", want.x, want.z) + format(" heading %.1f", glm::degrees(want.yaw)) + " (" + status_ +
                     (path_.empty() ? "" : path_[std::min(progress_, path_.size() - 1)].dir > 0 ? ", forwards" : ", in reverse") + ")");
    }
    if (state_ != State::Waiting && hits() - startHits_ >= hitBudget) {
        giveUp("hit something " + std::to_string(hits() - startHits_) + " times");
        return;
    }

    switch (state_) {
    case State::Waiting: {
        if (!input_ || !input_->started || !manager_) return;
        std::string why;
        if (!ap::readVehicle(world(), rig_, why)) {
            giveUp(why);
            return;
        }
        startHits_ = lastHits_ = hits();
        if (input_->controllType == 2) {
            savedControls_ = 2;
            input_->controllType = 0;
        }
        state_ = State::Starting;
        stateTime_ = 0;
        status_ = "starting the engine";
        return;
    }
    case State::Starting: {
        // The cockpit ritual through its buttons, as a player presses them.
        auto* sounds = world().findFirst<Start_Stop_Engine_Sounds>();
        if (stateTime_ < 0.3f) return;
        if (!sounds) {
            giveUp("the level has no engine and seat-belt buttons");
            return;
        }
        if (shown(sounds->start_engine_btn)) {
            sounds->start_engine_btn->onClick.invoke();
            stateTime_ = 0;
            return;
        }
        // A fastened belt keeps its button but hides its picture.
        auto* beltPicture = sounds && sounds->wearseatbelt_btn ? sounds->wearseatbelt_btn->gameObject().getComponent<eng::ui::Graphic>() : nullptr;
        if (shown(sounds->wearseatbelt_btn) && beltPicture && beltPicture->enabled()) {
            sounds->wearseatbelt_btn->onClick.invoke();
            stateTime_ = 0;
            return;
        }
        if (stateTime_ < 0.5f) return;
        state_ = State::Planning;
        return;
    }
    case State::Planning:
        replan();
        return;
    case State::Driving:
        drive();
        return;
    case State::Stopping: {
        stuckTime_ = 0;  // counted afresh in the next run
        setThrottle(false);
        setBrake(true);
        if (std::fabs(signedSpeed()) < 0.05f) stillTime_ += dt;
        else stillTime_ = 0;
        if (stillTime_ < 0.2f) return;
        if (replanAfterStop_) {
            // Something moved into the way: wait until nothing has moved for a second.
            checkTime_ += dt;
            if (checkTime_ > 0.25f) {
                checkTime_ = 0;
                quietTime_ = solidsMoved() ? 0 : quietTime_ + 0.25f;
            }
            if (quietTime_ < 1.0f && stateTime_ < 8) return;
        }
        setBrake(false);
        if (replanAfterStop_) {
            replanAfterStop_ = false;
            state_ = State::Planning;
        } else if (segment_ + 1 < segmentEnds_.size()) {
            progress_ = segmentEnds_[segment_];
            ++segment_;
            state_ = State::Driving;
            if (rig_.shape.hasTrailer && path_[progress_].dir < 0 && trailerFarOffAtCusp()) {
                ++attempts_;
                status_ = "replanning at the cusp";
                state_ = State::Planning;
            }
        } else {
            state_ = State::Holding;
            status_ = "holding in the place";
        }
        stateTime_ = 0;
        return;
    }
    case State::Holding: {
        setThrottle(false);
        setBrake(true);
        setSteer(0);
        if (manager_ && manager_->FinisheD) {
            state_ = State::Parked;
            status_ = "parked";
            if (releaseWhenDone) releaseAll();
            return;
        }
        if (parkedByLevel()) return;  // the level is counting its seconds
        if (stateTime_ < 1.0f) return;
        {
            float m = 0, d = 0;
            offset(m, d);
            ap::Pose now = ap::poseOf(rig_);
            const ap::Pose& last = path_.empty() ? now : path_.back().pose;
            eng::logLine(format("AutoDriver: stopped %.2f m and ", m) + format("%.1f degrees from the stand point, trailer ", d) +
                         format("%.1f degrees off the tractor", glm::degrees(ap::wrapAngle(now.yaw - now.trailerYaw))) +
                         format("; %.2f m and ", std::hypot(now.x - last.x, now.z - last.z)) +
                         format("%.1f degrees from the path's end", glm::degrees(ap::wrapAngle(now.yaw - last.yaw))));
        }
        if (++attempts_ > 3) {
            float m = 0, d = 0;
            offset(m, d);
            std::string missing;
            if (manager_) {
                const std::pair<bool, const char*> parts[] = {{manager_->tFront, "front volume"}, {manager_->tBack, "back volume"},
                                                              {manager_->t0, "area 1"}, {manager_->t1, "area 2"},
                                                              {manager_->t2, "area 3"}, {manager_->t3, "area 4"}};
                for (const auto& [in, name] : parts)
                    if (!in) missing += std::string(missing.empty() ? " (not in: " : ", ") + name;
                if (!missing.empty()) missing += ")";
            }
            giveUp(format("the level does not judge it parked %.2f m from the stand point", m) +
                   format(", %.1f degrees off", d) + missing);
            return;
        }
        status_ = "not parked: trying again";
        state_ = State::Planning;
        return;
    }
    case State::Parked:
    case State::GaveUp:
        return;
    }
}

void AutoDriver::drive() {
    float dt = time().deltaTime;
    if (segment_ >= segmentEnds_.size()) {
        state_ = State::Holding;
        return;
    }
    // A moved place (a reserved bay swapped for the next) or a stand that moved: plan anew.
    eng::GameObject* s = stand();
    if (!s || glm::length(s->transform().position() - goalAt_) > 0.05f) {
        setThrottle(false);
        state_ = State::Planning;
        return;
    }
    ap::Pose now = ap::poseOf(rig_);
    size_t end = segmentEnds_[segment_];
    int dir = path_[progress_].dir;
    bool isLast = segment_ + 1 == segmentEnds_.size();

    // Nearest point ahead on this run.
    size_t best = progress_;
    float bestD = 1e9f;
    for (size_t i = progress_; i < end && i < progress_ + 80; ++i) {
        float d = std::hypot(path_[i].pose.x - now.x, path_[i].pose.z - now.z);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    progress_ = best;
    const ap::Pose& at = path_[best].pose;
    float tx = std::sin(at.yaw) * dir, tz = std::cos(at.yaw) * dir;  // the way the path runs
    float along = (now.x - at.x) * tx + (now.z - at.z) * tz;
    float remaining = float(end - 1 - best) * 0.1f - along;
    float lateral = std::fabs((now.x - at.x) * tz - (now.z - at.z) * tx);
    float headingErr = std::fabs(ap::wrapAngle(now.yaw - at.yaw));

    // Five times a second, see whether anything solid moved; if so, look again at the next
    // twelve metres of the path on a fresh map.
    checkTime_ += dt;
    bool replanNeeded = lateral > 0.7f || headingErr > 0.45f;
    if (checkTime_ > 0.2f && !replanNeeded) {
        checkTime_ = 0;
        if (solidsMoved()) {
            ap::Grid fresh = ap::buildGrid(ap::levelSolids(world(), rig_.root), mapOptions_);
            for (size_t i = best; i < path_.size() && i < best + 120; i += 5)
                if (!ap::fits(fresh, rig_.shape, path_[i].pose, 0.05f)) {
                    replanNeeded = true;
                    break;
                }
        }
    }
    // Where the rig stands against the path, for a replan's log line.
    auto offPath = [&] {
        return format("%.2f m beside the path, ", lateral) + format("%.1f degrees off its heading", glm::degrees(headingErr)) +
               format(", trailer %.1f degrees off the tractor", glm::degrees(ap::wrapAngle(now.yaw - now.trailerYaw))) +
               format(" (the path: %.1f), ", glm::degrees(ap::wrapAngle(at.yaw - at.trailerYaw))) + (dir > 0 ? "forwards" : "in reverse");
    };
    if (replanNeeded) {
        stopToReplan("replanning " + offPath(), "drifted off the path too often", "replanning");
        return;
    }

    if (remaining < (isLast ? 0.08f : 0.15f)) {
        state_ = State::Stopping;
        stillTime_ = 0;
        return;
    }

    // Steering: the path's own curvature a little ahead, plus a turn towards the path that
    // closes the heading error and the sideways error. The wheels take the angle at once, so a
    // car's or a bus's look-ahead is short: a longer one straightens the wheels before a turn's
    // end while the car still lags the planned heading, and on an S-bend it then falls ever
    // further behind. A rig with a trailer keeps the longer one (its trailer swings late).
    bool big = rig_.shape.cab.front + rig_.shape.cab.back > 6 || rig_.shape.hasTrailer;
    float v = signedSpeed();
    float lookAhead = rig_.shape.hasTrailer ? 0.3f + 0.25f * std::fabs(v) : 0.2f + 0.1f * std::fabs(v);
    size_t j = std::min(end - 1, best + size_t(lookAhead / 0.1f));
    size_t j0 = j >= best + 3 ? j - 3 : best, j1 = std::min(end - 1, j + 3);
    float feed = 0;
    if (j1 > j0) feed = ap::wrapAngle(path_[j1].pose.yaw - path_[j0].pose.yaw) / (dir * 0.1f * float(j1 - j0));
    // Sideways error seen along the motion: positive when the path lies to its right.
    float mx = std::sin(now.yaw) * dir, mz = std::cos(now.yaw) * dir;
    float side = (at.x - now.x) * mz - (at.z - now.z) * mx;
    float turn = ap::wrapAngle(at.yaw - now.yaw) + std::atan(0.9f * side);
    float wheel = std::atan(feed * rig_.shape.wheelbase) + dir * 1.2f * turn;
    if (dir < 0 && rig_.shape.hasTrailer) {
        // Backwards the trailer leads: steer to hold its fold where its own path needs it.
        size_t runStart = segment_ == 0 ? 0 : segmentEnds_[segment_ - 1];
        ap::ReverseSteer rs = ap::steerTrailerBack(rig_.shape, now, path_, std::max(runStart, best >= 20 ? best - 20 : 0), end);
        wheel = std::atan(rs.curvature * rig_.shape.wheelbase);
    }
    float maxNow = glm::radians(std::max(5.f, rig_.maxSteerDegrees - std::fabs(v) * kMph / 3));
    setSteer(wheel / maxNow);

    // Speed: slow on full lock and towards the end of the run; throttle and brake as a player.
    float top = dir > 0 ? (forwardSpeed > 0 ? forwardSpeed : (big ? 1.8f : 3.0f))
                        : (reverseSpeed > 0 ? reverseSpeed : (big ? 1.1f : 1.6f));
    if (std::fabs(wheel) > 0.7f * rig_.shape.maxSteer) top *= 0.7f;
    // Round a planned turn, and the next 2.5 m's, no faster than the tyres hold its line (a heavy
    // car's slip grows with speed).
    float sharpest = std::fabs(feed);
    for (size_t i = best; i + 2 < end && i < best + 25; i += 2)
        sharpest = std::max(sharpest, std::fabs(ap::wrapAngle(path_[i + 2].pose.yaw - path_[i].pose.yaw)) / 0.2f);
    if (!rig_.shape.hasTrailer && sharpest * rig_.shape.wheelbase > 0.5f * std::tan(rig_.shape.maxSteer)) top = std::min(top, big ? 1.2f : 1.5f);
    float target = std::min(top, 0.35f + std::sqrt(2 * 0.8f * std::max(0.f, remaining - 0.1f)));
    if (remaining < 0.6f) target = std::min(target, 0.35f);
    // Off the line, or still turning, on the way into the place: slow, so the car settles within
    // the metres left instead of swinging past (a heavy car runs wide of a turn at speed).
    if (!rig_.shape.hasTrailer && isLast && remaining < 8 && (std::fabs(side) > 0.1f || headingErr > 0.05f || std::fabs(feed) > 0.02f))
        target = std::min(target, 1.0f);
    float ahead_v = v * dir;
    bool wrongGear = input_ && input_->ReverseGear != (dir < 0);
    if (wrongGear) {
        stuckTime_ = 0;
        setThrottle(false);
        if (std::fabs(v) > 0.3f) {
            setBrake(true);
            return;
        }
        setBrake(false);
        setReverse(dir < 0);
        return;
    }
    if (ahead_v > target + 0.6f) setBrake(true);
    else if (ahead_v < target + 0.2f) setBrake(false);
    if (ahead_v < target - 0.15f) setThrottle(true);
    else if (ahead_v > target) setThrottle(false);

    // The throttle on and the wheels not turning (a tyre against a kerb's edge, the trailer held
    // by something the map does not have): a player would not wait for the clock to run out.
    stuckTime_ = throttle_ && !brake_ && std::fabs(v) < 0.05f ? stuckTime_ + dt : 0;
    if (stuckTime_ > 3) {
        stuckTime_ = 0;
        stopToReplan(format("stuck with the throttle on, %.1f m left of the run, ", remaining) + offPath(),
                     "stuck with the throttle on", "stuck: replanning");
    }
}

void registerAutoDriver(eng::TypeRegistry& r) {
    r.add<AutoDriver>("AutoDriver", [](auto& t) {
        t.field("hitBudget", &AutoDriver::hitBudget);
        t.field("forwardSpeed", &AutoDriver::forwardSpeed);
        t.field("reverseSpeed", &AutoDriver::reverseSpeed);
        t.field("releaseWhenDone", &AutoDriver::releaseWhenDone);
    });
}

}  // namespace game
