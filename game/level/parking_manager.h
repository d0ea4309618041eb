// The rules of one level. `_ParkingManager` judges parking from six occupancy flags that the
// park place's volumes set, confirms a park after 4 s of game time without a break, runs the
// level countdown from the seat-belt button, and scores a completion (stars, 100 coins, best
// time, next level unlocked) in the saved progress store. `Success` serves the result panel.
//
// Everything waits on game time, so the pause screen's time scale of 0 freezes the confirmation
// and the countdown alike. A failed level (time or collisions) can no longer complete.
#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"
#include "game/state/vehicle_type.h"

#include <string>

namespace eng {
class AudioClip;
class AudioSource;
class MeshRenderer;
namespace ui {
class Text;
}
}  // namespace eng

namespace game {

class ParkingManager : public eng::Component {
public:
    bool t1 = false;      ///< sub-area 2 occupied
    bool t2 = false;      ///< sub-area 3 occupied
    bool t3 = false;      ///< sub-area 4 occupied
    bool t0 = false;      ///< sub-area 1 occupied
    bool tFront = false;  ///< the vehicle's front marker is in the front volume
    bool tBack = false;   ///< the vehicle's back marker is in the back volume
    eng::Ref<eng::GameObject> FinishMenu;
    eng::Ref<eng::GameObject> TimerCountMen;
    eng::Ref<eng::GameObject> Controller;
    eng::Ref<eng::GameObject> FailedMenu;
    int CollisionScore0 = 3;  ///< not read: the award is a flat 100 coins
    int CollisionScore1 = 2;
    int CollisionScore2 = 1;
    int CollisionScore3 = 0;
    bool isFinish = false;   ///< all six flags held in the latest frame
    bool FinisheD = false;   ///< completed; the per-frame step stops
    bool Score = false;      ///< scored; later completion checks end without effect
    bool canLoadinnn = true; ///< show the parked-confirmation panel while parked
    float endTime = 0;       ///< game time at which the current confirmation ends
    eng::Ref<eng::ui::Text> CountDownText;
    eng::Ref<eng::ui::Text> CollistionCountText;
    eng::Ref<eng::ui::Text> FinishScoreText;
    int CollisionCount = 0;
    eng::Ref<eng::MeshRenderer> ParkRenderer;
    eng::Ref<eng::GameObject> Helper;
    eng::Ref<eng::AudioSource> AlarmSound;
    eng::Ref<eng::GameObject> star1;  ///< two collisions
    eng::Ref<eng::GameObject> star2;  ///< one collision
    eng::Ref<eng::GameObject> star3;  ///< no collision
    eng::AudioClip* clipSucces = nullptr;
    eng::AudioClip* clipLost = nullptr;
    eng::Ref<eng::AudioSource> As;  ///< replaced at start by a flat, silent, non-looping source
    bool timeLimit = false;         ///< the countdown runs
    eng::Ref<eng::GameObject> TimeDownMenu;
    eng::Ref<eng::ui::Text> bestTime;
    eng::Ref<eng::ui::Text> currentTime;
    VehicleType vType = VehicleType::Car;
    eng::Ref<eng::GameObject> seatbelt_btn;
    eng::Ref<eng::ui::Text> _text;  ///< the level countdown, MM:SS
    float seconds = 59;
    float minutes = 0;

    /// The seat-belt button's click: the countdown starts; pressing again changes nothing.
    void Ontimer();
    /// A completion check: waits 4 s of game time, then completes the level if still parked.
    eng::Routine CheckTimeToFinisheD();
    /// One step of the level countdown (the per-frame step calls it while `timeLimit` is set).
    void TimeDown();
    /// Ends the level as failed on time.
    void TimeFailed();
    /// "Best Time : MM:SS" of the current level, from the store.
    std::string ReadBestTime() const;
    /// "CurrentTime : MM:SS", the time left on this run's countdown.
    std::string ReadCurrentTIme() const;

    /// Ends every pending completion check (a failed level can no longer complete).
    void cancelCompletionChecks();
    /// Whether a completion check is waiting.
    bool completionPending() const { return pendingCheck_ != 0; }
    /// The level failed by collisions: the manager stops at once and goes at the end of the frame.
    void removeAfterCollisionFailure();
    /// Removed after a collision failure; it may still exist until the frame ends.
    bool removed() const { return removed_; }

    void start() override;
    void update() override;

private:
    eng::Routine startUp();
    void complete();
    void updateBestTime();
    void hideConfirmationAndControls();
    eng::RoutineId pendingCheck_ = 0;
    unsigned checkGeneration_ = 0;  // bumped to void every check that is still waiting
    bool removed_ = false;
};

/// The result panel's buttons: continue to the next level, retry, exit; and the guide-arrow button.
class Success : public eng::Component {
public:
    /// The result component of the running level; the manager writes the award through it.
    static eng::Ref<Success> instance;
    eng::Ref<eng::ui::Text> LoadingTXT;
    eng::Ref<ParkingManager> manager;  ///< looked up 0.3 s after start
    std::string garageName = "Garage Bus";
    VehicleType vehicleType = VehicleType::Car;
    int coins = 0;
    eng::Ref<eng::ui::Text> coinstext;
    int levels_end = 0;  ///< "CarLevelID" when the level started

    /// Shows the level's guide arrow if hidden, hides it if shown.
    void ActiveHelper();
    /// Next level of the class (stored id + 1, scene reloaded); after the last one, Exit().
    void Continue();
    /// The same level again.
    void Retry();
    /// Leaves for the scene named `garageName`.
    void Exit();

    /// Levels of this class in the running scene (its level loader's list).
    int levelCount() const;

    void start() override;

private:
    eng::Routine startUp();
};

void registerParkingManager(eng::TypeRegistry& r);

}  // namespace game
