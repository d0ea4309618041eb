/*
 * Fills in one vehicle class's level panel from the store and records which level the player
 * picks. At start it reads the unlocked count, which both removes the locks and later limits what
 * LoadLevel accepts. Picking a car level marks it and stays on the panel, while the other classes
 * move on to vehicle selection. The night switch is saved through the delayed saver it shares with
 * the settings screen, and otherwise follows the store.
 */
#include "game/frontend/level_select.h"

#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/frontend/settings.h"
#include "game/state/keys.h"
#include "game/state/store.h"

#include <cmath>
#include <cstdio>

namespace game {

// Seconds are rounded down and each part is padded to two digits, so 2 and 7.9 give "02:07". A
// value that is not finite counts as 0.
std::string LevelSelect::formatBestTime(float minutes, float seconds) {
    if (!std::isfinite(minutes)) minutes = 0;
    if (!std::isfinite(seconds)) seconds = 0;
    char buf[32];
    // Converting a float that does not fit an int is undefined, so only whole values below 1e9
    // take the integer path. The rest print as they are: 1.5 minutes gives "01.5".
    if (minutes == std::floor(minutes) && std::fabs(minutes) < 1e9f) std::snprintf(buf, sizeof buf, "%d", int(minutes));
    else std::snprintf(buf, sizeof buf, "%g", minutes);
    std::string m = (minutes < 10 ? "0" : "") + std::string(buf);
    float whole = std::floor(seconds);
    if (std::fabs(whole) < 1e9f) std::snprintf(buf, sizeof buf, "%d", int(whole));
    else std::snprintf(buf, sizeof buf, "%g", whole);
    std::string s = (seconds < 10 ? "0" : "") + std::string(buf);
    return m + ":" + s;
}

void LevelSelect::start() {
    eng::Prefs& prefs = prefsOf(world());
    temp = prefs.getInt(keys::levelNum(vehicleType));
    // The count opens levels from the first one: 3 turns off Locks 0, 1 and 2. The list size
    // bounds the loop when the stored count is larger.
    for (int i = 0; i < temp && i < int(Locks.size()); ++i)
        if (Locks[i]) Locks[i]->setActive(false);

    // Set without notifying, so that showing the stored value is not taken for a flip by the
    // player.
    if (nightMode) nightMode->setIsOnWithoutNotify(isYes(prefs.getInt(keys::kNightMode)));

    // The car grid marks the level START will play from the outset, as a press marks it.
    if (vehicleType == VehicleType::Car) {
        int chosen = prefs.getInt(keys::levelId(vehicleType));
        if (chosen >= 0 && chosen < int(list.size()) && list[chosen])
            if (auto* img = list[chosen]->getComponent<eng::ui::Image>()) img->color = eng::Color(0, 1, 0, 1);
    }

    for (int i = 0; i < int(bestTime.size()); ++i) {
        if (!bestTime[i]) continue;
        float m = prefs.getFloat(keys::minutes(vehicleType, i));
        float s = prefs.getFloat(keys::seconds(vehicleType, i));
        bestTime[i]->setText(formatBestTime(m, s));
    }

    if (vehicleType != VehicleType::Car) return;
    for (int i = 0; i < int(stars.size()); ++i) {
        int n = prefs.getInt(keys::stars(i));
        if (n < 0) {
            eng::logLine("Play Level!");
            continue;
        }
        if (n >= 1 && stars[i]) {
            const auto& kids = stars[i]->children();
            // Child n - 1 stands for the whole result: 3 stars turn on child 2 alone and leave its
            // siblings untouched.
            if (n - 1 < int(kids.size())) kids[n - 1]->setActive(true);
        }
    }
}

void LevelSelect::LoadLevel(int id) {
    // A negative index names no level; recording it would point the level run at nothing.
    if (id >= temp || id < 0) return;
    eng::Prefs& prefs = prefsOf(world());
    prefs.setInt(keys::levelId(vehicleType), id);
    if (vehicleType == VehicleType::Car) {
        // All buttons go back to white first, so that only the new choice stays green.
        for (auto& b : list)
            if (b)
                if (auto* img = b->getComponent<eng::ui::Image>()) img->color = eng::colors::white;
        eng::GameObject* pressed = nullptr;
        if (auto* es = eng::ui::EventSystem::current(world())) pressed = es->currentSelectedGameObject();
        // A key press selects nothing; the level's own button stands in for it.
        if (!pressed && id >= 0 && id < int(list.size())) pressed = list[id].get();
        if (pressed)
            if (auto* img = pressed->getComponent<eng::ui::Image>()) img->color = eng::Color(0, 1, 0, 1);
        return;
    }
    if (CarSelectMenu) CarSelectMenu->setActive(true);
    if (LevelSelectMenu) LevelSelectMenu->setActive(false);
}

void LevelSelect::SetNightMode() { startRoutine(SaveNightMode()); }

// Saved under the same key that update asks about, which keeps update from turning the switch back
// to the old stored value during the wait.
eng::Routine LevelSelect::SaveNightMode() { return ToggleSaves::of(world()).save(nightMode, keys::kNightMode); }

void LevelSelect::update() {
    // Every showroom vehicle writes night mode on when it is built: the switch shows what the
    // store holds, which is what START will load, except while the player's own flip is saving.
    if (!nightMode || !nightMode->gameObject().activeInHierarchy()) return;
    if (ToggleSaves::of(world()).waiting(keys::kNightMode)) return;
    bool night = isYes(prefsOf(world()).getInt(keys::kNightMode));
    if (nightMode->isOn() != night) nightMode->setIsOnWithoutNotify(night);
}

void registerLevelSelect(eng::TypeRegistry& r) {
    r.add<LevelSelect>("LevelSelect", [](auto& t) {
        t.field("Locks", &LevelSelect::Locks);
        t.field("temp", &LevelSelect::temp);
        t.field("LevelSelectMenu", &LevelSelect::LevelSelectMenu);
        t.field("CarSelectMenu", &LevelSelect::CarSelectMenu);
        t.field("nightMode", &LevelSelect::nightMode);
        t.field("bestTime", &LevelSelect::bestTime);
        t.field("stars", &LevelSelect::stars);
        t.field("vehicleType", &LevelSelect::vehicleType);
        t.field("list", &LevelSelect::list);
        t.op("LoadLevel", &LevelSelect::LoadLevel);
        t.op("SetNightMode", &LevelSelect::SetNightMode);
    });
}

}  // namespace game
