/*
 * Turns the occupancy flags into a finished or failed level and carries the result to the saved
 * store and the result panel. Until completion, update() reads the flags: a parked frame starts or
 * keeps one timed check, any other frame voids it, and a check that outlasts its wait calls
 * complete(). The same update() steps the countdown once timeLimit is set, and TimeFailed() voids
 * a waiting check. complete() reaches the panel through Success::instance, so the award is shown
 * only if that component has started.
 */
#include "game/level/parking_manager.h"

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/ads/ads_manager.h"
#include "game/level/bootstrap.h"
#include "game/level/level_common.h"
#include "game/state/keys.h"
#include "game/state/store.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace game {

namespace {

// Used for both the check's wait and the displayed count, which keeps them in step. The "3" texts
// below depend on it: the first parked frame shows just under 4, cut to 3.
constexpr float kConfirmSeconds = 4;
constexpr int kAward = 100;
// Car levels run from id 0 to 19 when the scene has no level loader to count them.
constexpr int kDefaultCarLevels = 20;

// Scene references may be unset; this helper and the three after it skip a null one, so callers
// don't test first.
void show(const eng::Ref<eng::GameObject>& go, bool on) {
    if (go) go->setActive(on);
}

void showTextObject(const eng::Ref<eng::ui::Text>& t, bool on) {
    if (t) t->gameObject().setActive(on);
}

void setText(const eng::Ref<eng::ui::Text>& t, std::string s) {
    if (t) t->setText(std::move(s));
}

void setColor(const eng::Ref<eng::MeshRenderer>& r, const eng::Color& c) {
    if (!r) return;
    if (eng::Material* m = r->material()) m->color = c;
}

void playClip(const eng::Ref<eng::AudioSource>& s, eng::AudioClip* clip) {
    if (!s) return;
    s->clip = clip;
    s->play();
}

// The type is a registered field and could hold another value, whose keys would all share the
// "UnknownVehicle" prefix; callers skip the store for it.
bool isClass(VehicleType t) {
    return t == VehicleType::Car || t == VehicleType::Bus || t == VehicleType::Truck;
}

}  // namespace

// ---- _ParkingManager -------------------------------------------------------------------------

void ParkingManager::start() { startRoutine(startUp()); }

eng::Routine ParkingManager::startUp() {
    if (seatbelt_btn) {
        if (auto* button = seatbelt_btn->getComponent<eng::ui::Button>()) {
            // The listener holds a Ref instead of a bare this because the manager can be destroyed
            // after a collision failure while the button still exists.
            eng::Ref<ParkingManager> self(this);
            button->onClick.addListener([self] {
                if (self) self->Ontimer();
            });
        }
    }
    endTime = time().time + kConfirmSeconds;
    setText(CountDownText, "3");
    auto* source = gameObject().addComponent<eng::AudioSource>();
    source->spatialBlend = 0;
    source->playOnAwake = false;
    source->loop = false;
    As = source;
    // Nothing follows this wait, but a co_await or co_return is needed to make the function a
    // coroutine.
    co_await eng::waitSeconds(0.03f);
}

void ParkingManager::update() {
    // Completion also halts the countdown here, so minutes and seconds keep the time that was left
    // and can't run out afterwards.
    if (FinisheD) return;
    const float now = time().time;
    const bool parked = t0 && t2 && t3 && t1 && tFront && tBack;
    if (parked) {
        // One waiting check stands for the one each parked frame would start: the first of them
        // is the one that completes, and any frame that is not parked cancels them all.
        if (!pendingCheck_) pendingCheck_ = startRoutine(CheckTimeToFinisheD());
        isFinish = true;
        setColor(ParkRenderer, eng::Color(0, 1, 0, 1));
        if (canLoadinnn) {
            show(TimerCountMen, true);
            showTextObject(CountDownText, true);
        }
        // If the last unparked frame was at 10.00 s, endTime is 14.00, and a parked frame at 10.02
        // shows int(3.98) = 3. The check starts that one frame later, so now can pass endTime
        // before it completes; max then holds the display at 0.
        int left = std::max(0, int(endTime - now));
        setText(CountDownText, std::to_string(left));
    } else {
        cancelCompletionChecks();
        isFinish = false;
        show(TimerCountMen, false);
        endTime = now + kConfirmSeconds;
        setText(CountDownText, "3");
        setColor(ParkRenderer, eng::Color(1, 1, 1, 1));
    }
    // Runs while parked too: with 0:03 left when parking begins, the level fails before the 4 s
    // check ends.
    if (timeLimit) TimeDown();
}

void ParkingManager::Ontimer() {
    timeLimit = true;
    show(TimeDownMenu, true);
}

// The generation is taken before the wait and compared after it, so a voided check leaves without
// clearing pendingCheck_, which may hold a newer check's id. Testing Score keeps the award from
// being paid twice.
eng::Routine ParkingManager::CheckTimeToFinisheD() {
    const unsigned generation = checkGeneration_;
    co_await eng::waitSeconds(kConfirmSeconds);
    if (generation != checkGeneration_) co_return;
    pendingCheck_ = 0;
    if (isFinish && !Score) complete();
}

// Stops the recorded routine; the new generation also voids a check started directly through the
// public method, whose id isn't recorded here. With nothing pending, only the number moves.
void ParkingManager::cancelCompletionChecks() {
    ++checkGeneration_;
    if (pendingCheck_) {
        stopRoutine(pendingCheck_);
        pendingCheck_ = 0;
    }
}

void ParkingManager::removeAfterCollisionFailure() {
    removed_ = true;
    cancelCompletionChecks();
    setEnabled(false);
    world().destroy(this);
}

// Raises both flags first, so update() and later checks stop. The best time is updated before its
// text is read back, and the batch closes before the ad is requested.
void ParkingManager::complete() {
    FinisheD = true;
    Score = true;
    eng::Prefs& prefs = prefsOf(world());
    // Best time, stars, unlock and award are one group: a kill keeps all of them or none.
    std::optional<eng::Prefs::Batch> group(std::in_place, prefs);

    // Three collisions still complete the level with award and unlock, but show no badge, play
    // clipLost and leave the stored stars alone. The bounds also keep both array lookups in range.
    if (CollisionCount >= 0 && CollisionCount <= 3) {
        static const int kStars[] = {3, 2, 1, 0};
        eng::Ref<eng::GameObject> badges[] = {star3, star2, star1, nullptr};
        setText(FinishScoreText, "Awarded Coins : " + std::to_string(kAward));
        show(badges[CollisionCount], true);
        playClip(As, CollisionCount < 3 ? clipSucces : clipLost);
        updateBestTime();
        if (vType == VehicleType::Car && kStars[CollisionCount] > 0)
            prefs.setInt(keys::stars(prefs.getInt(keys::levelId(VehicleType::Car))), kStars[CollisionCount]);
        setText(bestTime, ReadBestTime());
        setText(currentTime, ReadCurrentTIme());
        makePlayerKinematic(world());
    }

    // Only finishing the highest unlocked level unlocks the next one.
    if (isClass(vType)) {
        int id = prefs.getInt(keys::levelId(vType));
        int unlocked = prefs.getInt(keys::levelNum(vType));
        // With 5 levels unlocked, finishing id 4 gives 5 == 5 and stores 6; replaying id 2 gives 3
        // and changes nothing. The long long sum can't overflow at the largest int.
        if (static_cast<long long>(id) + 1 == unlocked) prefs.setInt(keys::levelNum(vType), addClamped(unlocked, 1));
    }

    show(FinishMenu, true);

    int award = kAward;
    // Without a started Success only the panel's coin text is missed; the award is still stored
    // below.
    if (Success* s = Success::instance.get()) {
        s->coins = kAward;
        setText(s->coinstext, std::to_string(s->coins));
        award = s->coins;
    } else {
        eng::logWarn("_ParkingManager: no result component has started; the award is not shown");
    }
    eng::logLine(std::to_string(prefs.getInt(keys::kCoins)));
    addToStored(prefs, keys::kCoins, award);
    group.reset();
    eng::logLine(std::to_string(prefs.getInt(keys::kCoins)));

    hideConfirmationAndControls();
    eng::logLine("adhere");
    requestInterstitial();
}

void ParkingManager::updateBestTime() {
    if (!isClass(vType)) return;
    eng::Prefs& prefs = prefsOf(world());
    auto id = [&] { return prefs.getInt(keys::levelId(vType)); };
    // Both values are read before any write, so the two tests don't affect each other. Stored 1:20
    // against 1:35 left rewrites only the seconds; 1:50 against 2:05 rewrites both, although 5 is
    // less than 50.
    float storedMinutes = prefs.getFloat(keys::minutes(vType, id()));
    float storedSeconds = prefs.getFloat(keys::seconds(vType, id()));
    // More time left is better; minutes decide first, an equal time changes nothing.
    if (storedMinutes == minutes && storedSeconds < seconds) prefs.setFloat(keys::seconds(vType, id()), seconds);
    if (storedMinutes < minutes) {
        prefs.setFloat(keys::minutes(vType, id()), minutes);
        prefs.setFloat(keys::seconds(vType, id()), seconds);
    }
}

std::string ParkingManager::ReadBestTime() const {
    float m = 0, s = 0;
    if (isClass(vType)) {
        eng::Prefs& prefs = prefsOf(world());
        m = prefs.getFloat(keys::minutes(vType, prefs.getInt(keys::levelId(vType))));
        s = prefs.getFloat(keys::seconds(vType, prefs.getInt(keys::levelId(vType))));
    }
    return "Best Time : " + padShortest(m) + ":" + padFloor(s);
}

std::string ParkingManager::ReadCurrentTIme() const {
    return "CurrentTime : " + padShortest(minutes) + ":" + padFloor(seconds);
}

// Each step either subtracts or rolls over. From 1 minute and 0.01 s, a 0.02 s frame stops at
// 1:00; the next step sets 0:59, and the label follows one step later.
void ParkingManager::TimeDown() {
    if (seconds > 0) {
        // The last frame of a minute would take the seconds just below zero; they stop at 0, so
        // a completion in that frame shows and stores 00 rather than a negative part. The next
        // step rolls the minute over exactly as it would from below zero.
        seconds = std::max(seconds - time().deltaTime, 0.f);
        std::string mm = padShortest(minutes);
        std::string ss = padFloor(seconds);
        mm += ':';
        mm += ss;
        setText(_text, std::move(mm));
    } else {
        seconds = 59;
        if (minutes >= 1) {
            minutes -= 1;
        } else {
            minutes = 0;
            seconds = 0;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.0f:0%.0f", double(minutes), double(seconds));
            setText(_text, buf);
        }
    }
    // Tested after both branches, so in the last minute the step that brings the seconds to 0 also
    // fails the level. The "0:00" branch above needs a step that begins with no time, such as a
    // level set to 0:00.
    if (minutes <= 0 && seconds <= 0) TimeFailed();
}

// The check is voided first, so a vehicle still standing in the place can't complete the failed
// level. No coins, stars or best time are written here.
void ParkingManager::TimeFailed() {
    cancelCompletionChecks();
    playClip(As, clipLost);
    show(FailedMenu, true);
    hideConfirmationAndControls();
    setEnabled(false);
    setText(_text, "00:00");
    makePlayerKinematic(world());
    eng::logLine("adhere");
    requestInterstitial();
}

void ParkingManager::hideConfirmationAndControls() {
    show(TimerCountMen, false);
    showTextObject(CountDownText, false);
    show(Controller, false);
}

// ---- Success ---------------------------------------------------------------------------------

eng::Ref<Success> Success::instance;

void Success::start() { startRoutine(startUp()); }

// instance is set before the wait, so complete() can find the panel while manager is still unset;
// a Success started later replaces it.
eng::Routine Success::startUp() {
    instance = this;
    levels_end = prefsOf(world()).getInt(keys::levelId(VehicleType::Car));
    co_await eng::waitSeconds(0.3f);
    manager = findLevelManager(world());
}

void Success::ActiveHelper() {
    if (!manager || !manager->Helper) return;
    manager->Helper->setActive(!manager->Helper->activeSelf());
}

// Prefers the loader of this class, then the first loader found whatever its class, then the
// default. The default of 0 for buses and trucks makes Continue() exit.
int Success::levelCount() const {
    const LevelLoader* any = nullptr;
    for (LevelLoader* l : world().findAll<LevelLoader>(true)) {
        if (l->vehicleType == vehicleType) return int(l->Levels.size());
        if (!any) any = l;
    }
    if (any) return int(any->Levels.size());
    return vehicleType == VehicleType::Car ? kDefaultCarLevels : 0;
}

void Success::Continue() {
    setText(LoadingTXT, "");
    if (!isClass(vehicleType)) return;
    eng::Prefs& prefs = prefsOf(world());
    const std::string key = keys::levelId(vehicleType);
    // Cars decide by the id the level started with; every class stops at its last level.
    int current = vehicleType == VehicleType::Car ? levels_end : prefs.getInt(key);
    // With 20 levels, id 18 gives 19 < 20 and moves on, while id 19 gives 20 and exits. The id is
    // stored before the same scene is loaded again.
    if (static_cast<long long>(current) + 1 < levelCount()) {
        prefs.setInt(key, addClamped(prefs.getInt(key), 1));
        world().loadScene(world().activeSceneName());
    } else {
        Exit();
    }
}

void Success::Retry() {
    setText(LoadingTXT, "");
    world().loadScene(world().activeSceneName());
}

void Success::Exit() {
    setText(LoadingTXT, "");
    world().loadScene(garageName);
}

// ---- registration ----------------------------------------------------------------------------

void registerParkingManager(eng::TypeRegistry& r) {
    // Registered names stand apart from the C++ ones, as "_ParkingManager" shows, so renaming a
    // member must leave its string unchanged.
    r.add<ParkingManager>("_ParkingManager", [](auto& t) {
        t.field("t1", &ParkingManager::t1);
        t.field("t2", &ParkingManager::t2);
        t.field("t3", &ParkingManager::t3);
        t.field("t0", &ParkingManager::t0);
        t.field("tFront", &ParkingManager::tFront);
        t.field("tBack", &ParkingManager::tBack);
        t.field("FinishMenu", &ParkingManager::FinishMenu);
        t.field("TimerCountMen", &ParkingManager::TimerCountMen);
        t.field("Controller", &ParkingManager::Controller);
        t.field("FailedMenu", &ParkingManager::FailedMenu);
        t.field("CollisionScore0", &ParkingManager::CollisionScore0);
        t.field("CollisionScore1", &ParkingManager::CollisionScore1);
        t.field("CollisionScore2", &ParkingManager::CollisionScore2);
        t.field("CollisionScore3", &ParkingManager::CollisionScore3);
        t.field("isFinish", &ParkingManager::isFinish);
        t.field("FinisheD", &ParkingManager::FinisheD);
        t.field("Score", &ParkingManager::Score);
        t.field("canLoadinnn", &ParkingManager::canLoadinnn);
        t.field("endTime", &ParkingManager::endTime);
        t.field("CountDownText", &ParkingManager::CountDownText);
        t.field("CollistionCountText", &ParkingManager::CollistionCountText);
        t.field("FinishScoreText", &ParkingManager::FinishScoreText);
        t.field("CollisionCount", &ParkingManager::CollisionCount);
        t.field("ParkRenderer", &ParkingManager::ParkRenderer);
        t.field("Helper", &ParkingManager::Helper);
        t.field("AlarmSound", &ParkingManager::AlarmSound);
        t.field("star1", &ParkingManager::star1);
        t.field("star2", &ParkingManager::star2);
        t.field("star3", &ParkingManager::star3);
        t.field("clipSucces", &ParkingManager::clipSucces);
        t.field("clipLost", &ParkingManager::clipLost);
        t.field("As", &ParkingManager::As);
        t.field("timeLimit", &ParkingManager::timeLimit);
        t.field("TimeDownMenu", &ParkingManager::TimeDownMenu);
        t.field("bestTime", &ParkingManager::bestTime);
        t.field("currentTime", &ParkingManager::currentTime);
        t.field("vType", &ParkingManager::vType);
        t.field("seatbelt_btn", &ParkingManager::seatbelt_btn);
        t.field("_text", &ParkingManager::_text);
        t.field("seconds", &ParkingManager::seconds);
        t.field("minutes", &ParkingManager::minutes);
        t.op("Ontimer", &ParkingManager::Ontimer);
        t.op("TimeDown", &ParkingManager::TimeDown);
        t.op("TimeFailed", &ParkingManager::TimeFailed);
    });
    r.add<Success>("Success", [](auto& t) {
        t.field("LoadingTXT", &Success::LoadingTXT);
        t.field("manager", &Success::manager);
        t.field("garageName", &Success::garageName);
        t.field("vehicleType", &Success::vehicleType);
        t.field("coins", &Success::coins);
        t.field("coinstext", &Success::coinstext);
        t.field("levels_end", &Success::levels_end);
        t.op("ActiveHelper", &Success::ActiveHelper);
        t.op("Continue", &Success::Continue);
        t.op("Retry", &Success::Retry);
        t.op("Exit", &Success::Exit);
    });
}

}  // namespace game
