/*
 * Keeps the settings screen, the store and the platform in step. At start the stored choices are
 * shown without raising change events; after that each control writes its own key. On/off switches
 * go through a per-world saver that waits before writing, and still writes if its routine is cut
 * short. Full screen is the exception: its toggle follows the platform every frame, because F11
 * can change it too. The last component only displays, marking whichever option matches a stored
 * value.
 */
#include "game/frontend/settings.h"

#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/platform/platform.h"
#include "engine/ui/ui.h"
#include "game/frontend/full_screen.h"
#include "game/state/keys.h"
#include "game/state/store.h"

#include <algorithm>
#include <memory>

namespace game {

// Only these three levels have a label; any other gives an empty string, which callers take as
// "leave the text alone".
std::string Settings::qualityLabel(int quality) {
    switch (quality) {
    case 0: return "Fastest";
    case 3: return "Good";
    case 5: return "Fantastic";
    default: return {};
    }
}

std::string Settings::levelName(int level) {
    static const char* const kNames[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    // The check guards the array access, so it must accept nothing outside 0 to 5, the indexes of
    // kNames.
    return isQualityLevel(level) ? kNames[level] : std::string();
}

std::string Settings::resolutionLabel(int height) {
    switch (height) {
    case 506: return "506";
    case 720: return "720P";
    case 1080: return "1080P";
    default: return {};
    }
}

void Settings::start() {
    eng::Prefs& prefs = prefsOf(world());
    // Showing the stored state is not a change: the save routines are for the player's switches.
    if (AmbientSound) AmbientSound->setIsOnWithoutNotify(isYes(prefs.getInt(keys::kAmbientSound)));
    if (Sea) Sea->setIsOnWithoutNotify(isYes(prefs.getInt(keys::kSea)));
    if (amplifyColor) amplifyColor->setIsOnWithoutNotify(isYes(prefs.getInt(keys::kAmplifyColor)));

    // Called once by hand so that the full-screen toggle is right from the outset.
    update();

    // With no choice stored (or a damaged one) the label names the level the game runs at.
    int stored = prefs.getInt(keys::kQuality);
    // A stored 3 shows "Good", and a stored 1 is valid but has no label, so the text stays. Only a
    // missing or invalid choice takes its name from the platform's current level.
    std::string q = qualityLabel(stored);
    if (!prefs.hasKey(keys::kQuality) || !isQualityLevel(stored))
        if (auto* p = world().service<eng::Platform>()) q = levelName(p->qualityLevel());
    if (qualityState && !q.empty()) qualityState->setText(q);

    int res = prefs.getInt(keys::kResolution);
    // A 0 counts as no choice yet; the default is written back so the store agrees with the label.
    if (res == 0) {
        prefs.setInt(keys::kResolution, 720);
        if (resolutionState) resolutionState->setText("720P");
    } else if (std::string label = resolutionLabel(res); resolutionState && !label.empty()) {
        resolutionState->setText(label);
    }
}

void Settings::update() {
    // F11 switches too, so the toggle follows the window rather than its own last value.
    auto* p = world().service<eng::Platform>();
    if (FullScreen && p && FullScreen->isOn() != p->fullscreen()) FullScreen->setIsOnWithoutNotify(p->fullscreen());
}

void Settings::Set_FullScreen() {
    // If the platform does not switch, the next update returns the toggle to the real state.
    if (FullScreen) FullScreenSwitch::set(world(), FullScreen->isOn());
}

ToggleSaves& ToggleSaves::of(eng::World& world) {
    // Created on first use and then shared, so the settings screen and the level panels see the
    // same list of waiting saves.
    if (auto* s = world.service<ToggleSaves>()) return *s;
    return *world.addService(std::make_unique<ToggleSaves>(world));
}

// The toggle and key are taken by value because the routine outlives the call that started it; a
// reference could dangle during the wait.
eng::Routine ToggleSaves::save(eng::Ref<eng::ui::Toggle> toggle, std::string key) {
    const std::uint64_t id = next_++;
    // The state is noted now as a fallback, for when the toggle no longer exists at the time of
    // writing.
    pending_.push_back({id, toggle, key, toggle && toggle->isOn()});
    // Runs when the wait ends and also when the routine is cut short with its object.
    struct Finish {
        ToggleSaves* saves;
        std::uint64_t id;
        ~Finish() { saves->finish(id); }
    } finish{this, id};
    co_await eng::waitSeconds(kDelay);
}

void ToggleSaves::finish(std::uint64_t id) {
    auto it = std::find_if(pending_.begin(), pending_.end(), [id](const Pending& p) { return p.id == id; });
    // A save that settle has already written is gone from the list, so the routine's own later
    // call ends here and nothing is written twice.
    if (it == pending_.end()) return;
    // The entry is moved out first because erasing it invalidates the iterator; by the time the
    // store is written, this save no longer counts as waiting.
    Pending p = std::move(*it);
    pending_.erase(it);
    // A living toggle is read again, so the last flip wins: on, then off within the wait, makes
    // both saves write off.
    bool on = p.toggle ? p.toggle->isOn() : p.state;
    prefsOf(world_).setInt(p.key, on ? kYes : kNo);
}

// Writes the waiting saves at once, oldest first. Each finish removes the front entry, which is
// what ends the loop.
void ToggleSaves::settle() {
    while (!pending_.empty()) finish(pending_.front().id);
}

// Several flips of one switch queue several entries, so this stays true until the last of them is
// written.
bool ToggleSaves::waiting(const std::string& key) const {
    return std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.key == key; });
}

eng::Routine Settings::AmbiantSound_Save() { return ToggleSaves::of(world()).save(AmbientSound, keys::kAmbientSound); }
eng::Routine Settings::Sea_Save() { return ToggleSaves::of(world()).save(Sea, keys::kSea); }
eng::Routine Settings::amplifyColor_Save() {
    return ToggleSaves::of(world()).save(amplifyColor, keys::kAmplifyColor);
}

void Settings::Set_AmbientSound() { startRoutine(AmbiantSound_Save()); }
void Settings::Set_Sea() { startRoutine(Sea_Save()); }
void Settings::amplifyColor_Sea() { startRoutine(amplifyColor_Save()); }

void Settings::SetQualityLevel(int id) {
    prefsOf(world()).setInt(keys::kQuality, id);
    if (auto* p = world().service<eng::Platform>()) p->setQualityLevel(id);
    std::string q = qualityLabel(id);
    if (qualityState && !q.empty()) qualityState->setText(q);
}

void Settings::SetResolution(int id) {
    prefsOf(world()).setInt(keys::kResolution, id);
    std::string label = resolutionLabel(id);
    if (resolutionState && !label.empty()) resolutionState->setText(label);
}

void ControllSelection::SelectControl(int id) {
    eng::Prefs& prefs = prefsOf(world());
    prefs.setInt(keys::kControls, id);
    // The driving controls read their scheme here: 0 arrows, 1 steering wheel, 2 tilt.
    if (id >= 0 && id <= 2) prefs.setInt(keys::kControll, id);
}

void ControllSelection::SetFalse(eng::GameObject* target) {
    if (target) target->setActive(false);
}

void StoredChoice::update() {
    if (key.empty()) return;
    eng::Prefs& prefs = prefsOf(world());
    std::string k = key;
    static const std::string kCar = "{car}";
    // The first "{car}" in the key becomes the selected car's id, so "Paint{car}" with car 2 reads
    // "Paint2". It is worked out each frame, so the marks follow a change of car.
    if (auto at = k.find(kCar); at != std::string::npos)
        k.replace(at, kCar.size(), std::to_string(prefs.getInt(keys::vehicleId(VehicleType::Car))));
    int chosen = prefs.getInt(k);
    // With nothing stored no mark is shown, unless markAbsent lets the value read for a missing
    // key count as the choice.
    bool any = markAbsent || prefs.hasKey(k);
    for (size_t i = 0; i < marks.size(); ++i) {
        // Marks and values pair up by index: values 0, 1, 2 with 1 stored show only marks[1]. A
        // mark without a value stays hidden.
        bool shown = any && i < values.size() && values[i] == chosen;
        if (marks[i] && marks[i]->activeSelf() != shown) marks[i]->setActive(shown);
    }
}

void registerSettings(eng::TypeRegistry& r) {
    r.add<Settings>("Settings", [](auto& t) {
        t.field("AmbientSound", &Settings::AmbientSound);
        t.field("Sea", &Settings::Sea);
        t.field("amplifyColor", &Settings::amplifyColor);
        t.field("resolutionState", &Settings::resolutionState);
        t.field("qualityState", &Settings::qualityState);
        t.field("FullScreen", &Settings::FullScreen);
        t.op("Set_AmbientSound", &Settings::Set_AmbientSound);
        t.op("Set_Sea", &Settings::Set_Sea);
        t.op("amplifyColor_Sea", &Settings::amplifyColor_Sea);
        t.op("SetQualityLevel", &Settings::SetQualityLevel);
        t.op("SetResolution", &Settings::SetResolution);
        t.op("Set_FullScreen", &Settings::Set_FullScreen);
    });
    r.add<ControllSelection>("ControllSelection", [](auto& t) {
        t.op("SelectControl", &ControllSelection::SelectControl);
        t.op("SetFalse", &ControllSelection::SetFalse);
    });
    r.add<StoredChoice>("StoredChoice", [](auto& t) {
        t.field("key", &StoredChoice::key);
        t.field("values", &StoredChoice::values);
        t.field("marks", &StoredChoice::marks);
        t.field("markAbsent", &StoredChoice::markAbsent);
    });
}

}  // namespace game
