// The settings screen (ambient sound, sea, colour enhancement, quality, resolution) and the
// control-scheme panel. They only record choices; levels apply them when they start.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/world.h"

#include <cstdint>
#include <string>
#include <vector>

namespace eng {
class TypeRegistry;
namespace ui {
class Text;
class Toggle;
}  // namespace ui
}  // namespace eng

namespace game {

/// The menus' switches (night mode, ambient sound, sea, colour boost) store their state 0.3 s
/// after the player flips them, so a quick double flip settles on the last state. No choice is
/// lost to that wait: a save cut short (its panel closed, the scene left) writes at once, and
/// settle() writes every waiting save before a run is started from what the store says. One per
/// world, shared by every switch.
class ToggleSaves : public eng::System {
public:
    static constexpr float kDelay = 0.3f;

    static ToggleSaves& of(eng::World& world);
    explicit ToggleSaves(eng::World& world) : world_(world) {}

    /// The save routine of one flip: after kDelay, `key` = 3 when `toggle` is on, 0 when off.
    eng::Routine save(eng::Ref<eng::ui::Toggle> toggle, std::string key);
    /// Writes every save still waiting, now.
    void settle();
    /// Whether a save of `key` is still waiting (the store does not show the switch yet).
    bool waiting(const std::string& key) const;
    /// The next scene reads the store as it starts.
    void sceneUnloading(eng::World&) override { settle(); }

private:
    struct Pending {
        std::uint64_t id;
        eng::Ref<eng::ui::Toggle> toggle;
        std::string key;
        bool state;  ///< the switch's state when flipped, for a switch gone with its scene
    };
    void finish(std::uint64_t id);

    eng::World& world_;
    std::vector<Pending> pending_;
    std::uint64_t next_ = 1;
};

class Settings : public eng::Component {
public:
    eng::Ref<eng::ui::Toggle> AmbientSound;
    eng::Ref<eng::ui::Toggle> Sea;
    eng::Ref<eng::ui::Toggle> amplifyColor;
    eng::Ref<eng::ui::Text> resolutionState;
    eng::Ref<eng::ui::Text> qualityState;
    /// The desktop's full-screen switch (applied at once and saved; F11 does the same).
    eng::Ref<eng::ui::Toggle> FullScreen;

    void start() override;
    void update() override;
    void Set_FullScreen();
    void Set_AmbientSound();
    void Set_Sea();
    void amplifyColor_Sea();
    void SetQualityLevel(int id);
    void SetResolution(int id);
    eng::Routine AmbiantSound_Save();
    eng::Routine Sea_Save();
    eng::Routine amplifyColor_Save();

    /// "Fastest", "Good", "Fantastic" for 0, 3, 5; empty for any other value.
    static std::string qualityLabel(int quality);
    /// The name of any of the engine's levels 0 to 5, for the level the game runs at when the
    /// player has chosen none.
    static std::string levelName(int level);
    static bool isQualityLevel(int value) { return value >= 0 && value <= 5; }
    /// "506", "720P", "1080P"; empty for any other value.
    static std::string resolutionLabel(int height);
};

class ControllSelection : public eng::Component {
public:
    /// Records the scheme under "Controls", and under "Controll" (0 arrows, 1 wheel, 2 tilt)
    /// where the driving controls read it.
    void SelectControl(int id);
    void SetFalse(eng::GameObject* target);
};

/// Marks the button of the choice held in the store (graphics, quality, resolution, steering), so
/// a screen shows what is chosen without a label of its own: mark i is shown exactly while `key`
/// reads values[i]. Follows the store every frame while shown, whoever wrote the key.
class StoredChoice : public eng::Component {
public:
    /// "{car}" in the key stands for the car in "CarID" ("CarColor{car}", "{car}RingID"), so the
    /// paint and rim panels mark the current car's colour and fitted set.
    std::string key;
    std::vector<int> values;
    std::vector<eng::Ref<eng::GameObject>> marks;
    /// False: an absent key marks no button, for a row whose absent key is no choice at all
    /// (quality: the machine's own level runs, and the label names it).
    bool markAbsent = true;

    void onEnable() override { update(); }
    void update() override;
};

void registerSettings(eng::TypeRegistry& r);

}  // namespace game
