// Setting up the gameplay scene from the saved choices: the level object of the saved level id
// is activated, the chosen vehicle is created, and the ambient-sound and sea settings applied.
// A saved id outside its list falls back to 0, with a log line.
#pragma once

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "game/state/vehicle_type.h"

#include <memory>
#include <vector>

namespace eng {
class AudioSource;
class Camera;
class Material;
class MeshRenderer;
}  // namespace eng

namespace game {

/// Activates the level object of the saved level id of its class, once, when it starts.
class LevelLoader : public eng::Component {
public:
    VehicleType vehicleType = VehicleType::Car;
    std::vector<eng::Ref<eng::GameObject>> Levels;  ///< one per level id, inactive in the scene

    void start() override;
};

/// Creates the chosen vehicle at its own pose when its object is created. The class (and so the
/// saved key "CarID", "BusID" or "TruckID") is that of the level loader above it, or of the
/// scene's level loader; a scene without one is a car scene.
class CarLoader : public eng::Component {
public:
    std::vector<eng::Prefab*> Car;
    eng::Ref<eng::GameObject> ground;       ///< not used by the loader
    eng::Material* ground_material = nullptr;  ///< not used by the loader

    /// The class whose chosen vehicle this loader creates.
    VehicleType vehicleClass() const;

    void awake() override;
};

/// Applies the ambient-sound and sea settings when it starts.
class SettingsLoader : public eng::Component {
public:
    eng::Ref<eng::AudioSource> AmbiantSound;
    eng::Ref<eng::MeshRenderer> Sea;
    eng::Ref<eng::Camera> mainCamera;  ///< not used by the loader

    SettingsLoader();
    ~SettingsLoader() override;
    void start() override;
    void onDestroy() override;

private:
    // The sea's plain stand-in: a copy of its material, so the shared water material itself
    // keeps its shader for the next scene that uses it.
    std::unique_ptr<eng::Material> plainSea_;
    eng::Material* waterMaterial_ = nullptr;
};

/// Activates its own object in the menu and gameplay scenes (where it is active already).
class lights : public eng::Component {
public:
    void start() override;
};

void registerBootstrap(eng::TypeRegistry& r);

}  // namespace game
