/*
 * Turns the choices held in the store into the running gameplay scene. The vehicle is created in
 * awake(), while the level object and the sound and sea settings are handled in start(). Both
 * loaders work the same way: the vehicle class picks the store key, the saved number goes through
 * checkedIndex(), and the result indexes a list filled in from the scene. The vehicle loader
 * borrows its class from a level loader, so the two read choices of the same class.
 */
#include "game/level/bootstrap.h"

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/render.h"
#include "game/state/keys.h"
#include "game/state/store.h"

#include <string>

namespace game {

namespace {

/// The saved index if it lies in 0 .. count - 1; otherwise 0, said in the log.
int checkedIndex(int saved, size_t count, const std::string& key, const char* what) {
    // The sign is tested first because the cast would turn -1 into a huge number. With a count of
    // 5, a saved 4 is returned and a saved 5 falls through to the log. Callers must rule out an
    // empty list, for which 0 is no valid index either.
    if (saved >= 0 && size_t(saved) < count) return saved;
    eng::logLine(std::string(what) + ": saved \"" + key + "\" = " + std::to_string(saved) + " is outside 0 to " +
                 std::to_string(int(count) - 1) + "; using 0");
    return 0;
}

// Both loaders stop quietly for a value other than these three, before they ask for a store key.
bool isClass(VehicleType t) {
    return t == VehicleType::Car || t == VehicleType::Bus || t == VehicleType::Truck;
}

}  // namespace

// ---- LevelLoader -----------------------------------------------------------------------------

void LevelLoader::start() {
    if (!isClass(vehicleType)) return;
    const std::string key = keys::levelId(vehicleType);
    if (Levels.empty()) {
        eng::logWarn("LevelLoader: no levels listed on \"" + gameObject().path() + "\"");
        return;
    }
    int id = checkedIndex(prefsOf(world()).getInt(key), Levels.size(), key, "LevelLoader");
    if (eng::GameObject* level = Levels[size_t(id)].get()) level->setActive(true);
    else eng::logWarn("LevelLoader: level " + std::to_string(id) + " has no object");
}

// ---- CarLoader -------------------------------------------------------------------------------

VehicleType CarLoader::vehicleClass() const {
    if (auto* above = gameObject().getComponentInParent<LevelLoader>()) return above->vehicleType;
    // Reads the scene's own field, so the answer does not depend on whether that loader's start()
    // has run yet.
    if (auto* any = world().findFirst<LevelLoader>(true)) return any->vehicleType;
    return VehicleType::Car;
}

void CarLoader::awake() {
    VehicleType type = vehicleClass();
    if (!isClass(type)) return;
    const std::string key = keys::vehicleId(type);
    if (Car.empty()) {
        eng::logWarn("CarLoader: no vehicle templates on \"" + gameObject().path() + "\"");
        return;
    }
    int id = checkedIndex(prefsOf(world()).getInt(key), Car.size(), key, "CarLoader");
    eng::Prefab* prefab = Car[size_t(id)];
    if (!prefab) {
        eng::logWarn("CarLoader: vehicle " + std::to_string(id) + " has no template");
        return;
    }
    // The vehicle takes the loader's position and rotation, so moving the loader in the scene
    // moves the starting place.
    prefab->instantiate(world(), transform().position(), transform().rotation());
}

// ---- SettingsLoader --------------------------------------------------------------------------

SettingsLoader::SettingsLoader() = default;
// Defined here, where eng::Material is a complete type: the header merely declares it, and
// unique_ptr needs the full type to delete the copy.
SettingsLoader::~SettingsLoader() = default;

void SettingsLoader::start() {
    eng::Prefs& prefs = prefsOf(world());
    if (AmbiantSound) {
        if (isYes(prefs.getInt(keys::kAmbientSound))) AmbiantSound->play();
        else AmbiantSound->stop();
    }
    // With the sea setting on, or no sea in the scene, plainSea_ stays null, which tells
    // onDestroy() that there is nothing to undo.
    if (!isYes(prefs.getInt(keys::kSea)) && Sea) {
        eng::Material* water = Sea->material();
        if (!water) return;
        plainSea_ = std::make_unique<eng::Material>(*water);
        plainSea_->shader = "Mobile/Diffuse";
        // Not owned; kept so that onDestroy() can hand it back to the renderer.
        waterMaterial_ = water;
        Sea->setMaterial(plainSea_.get());
    }
}

// The comparison leaves alone a renderer that has been given another material since start().
void SettingsLoader::onDestroy() {
    // The renderer may outlive this component; never leave it pointing at our copy.
    if (plainSea_ && Sea && Sea->material() == plainSea_.get()) Sea->setMaterial(waterMaterial_);
}

// ---- lights ----------------------------------------------------------------------------------

void lights::start() {
    const std::string& scene = world().activeSceneName();
    if (scene == "MainMenu") gameObject().setActive(true);
    if (scene == "GamePlay") gameObject().setActive(true);
}

void registerBootstrap(eng::TypeRegistry& r) {
    r.add<LevelLoader>("LevelLoader", [](auto& t) {
        t.field("vehicleType", &LevelLoader::vehicleType);
        t.field("Levels", &LevelLoader::Levels);
    });
    r.add<CarLoader>("CarLoader", [](auto& t) {
        t.field("Car", &CarLoader::Car);
        t.field("ground", &CarLoader::ground);
        t.field("ground_material", &CarLoader::ground_material);
    });
    r.add<SettingsLoader>("SettingsLoader", [](auto& t) {
        t.field("AmbiantSound", &SettingsLoader::AmbiantSound);
        t.field("Sea", &SettingsLoader::Sea);
        t.field("mainCamera", &SettingsLoader::mainCamera);
    });
    r.add<lights>("lights");
}

}  // namespace game
