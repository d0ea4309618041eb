// The level-select panel of one class: locks, best times, stars and the night-mode toggle, and
// the choice of the next level.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/state/vehicle_type.h"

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

class LevelSelect : public eng::Component {
public:
    std::vector<eng::Ref<eng::GameObject>> Locks;
    int temp = 0;  ///< unlocked levels, read at start
    eng::Ref<eng::GameObject> LevelSelectMenu;
    eng::Ref<eng::GameObject> CarSelectMenu;
    eng::Ref<eng::ui::Toggle> nightMode;
    std::vector<eng::Ref<eng::ui::Text>> bestTime;
    std::vector<eng::Ref<eng::GameObject>> stars;
    VehicleType vehicleType = VehicleType::Car;
    std::vector<eng::Ref<eng::GameObject>> list;

    void start() override;
    /// While the night switch is shown it follows the store (see the .cpp for why).
    void update() override;
    void LoadLevel(int id);
    void SetNightMode();
    eng::Routine SaveNightMode();

    /// "MM:SS" from a best time's whole minutes and seconds.
    static std::string formatBestTime(float minutes, float seconds);
};

void registerLevelSelect(eng::TypeRegistry& r);

}  // namespace game
