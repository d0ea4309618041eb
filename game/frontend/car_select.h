// The vehicle-select panel of one class: steps through the class's vehicles in the showroom, shows
// price, lock and details card, buys vehicles with coins and starts the level run.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "game/state/vehicle_type.h"

#include <string>
#include <vector>

namespace eng {
class Prefab;
class TypeRegistry;
namespace ui {
class Text;
}
}  // namespace eng

namespace game {

class RingSport;

class CarSelect : public eng::Component {
public:
    std::vector<eng::Prefab*> cars;
    eng::Ref<eng::GameObject> point;  ///< where the shown model stands
    std::vector<int> Values;          ///< price of each vehicle
    eng::Ref<eng::GameObject> Lock;
    eng::Ref<eng::GameObject> Shop;
    eng::Ref<eng::GameObject> Buy;
    int ID = 0;
    eng::Ref<eng::ui::Text> TotalScore;
    eng::Ref<eng::ui::Text> CarValue;
    eng::Ref<eng::GameObject> Loading;
    std::string LevelNameDay = "MainLevel";
    std::string LevelNameNight = "MainLevel";
    VehicleType vType = VehicleType::Car;
    eng::Ref<RingSport> ringSport;
    eng::Ref<eng::GameObject> tempG;
    /// This class's own holder of details cards; when unset, the hub's car_details serves.
    eng::Ref<eng::GameObject> details;
    /// The select or drive button: not interactable (drawn dimmed) while the vehicle is not owned.
    eng::Ref<eng::GameObject> Go;

    void awake() override;
    /// Each time the panel opens again: the showroom may hold another panel's vehicle by now.
    void onEnable() override;
    void start() override;
    void NextCar();
    void PrevCar();
    void OnSelectCar();
    void SelectCar();
    void BuyCar();

    /// Replaces the shown vehicle with model `index` (a vehicle index with no model shows 0).
    eng::GameObject* showModel(int index);
    /// The stored vehicle of this class, clamped to the list (outside it: vehicle 0).
    int storedIndex();

private:
    /// Shows the stored vehicle, its card, price, lock and coins; a stored index outside the list
    /// is written back as the vehicle shown, so paint and rims key on the same car.
    void showStored();
    void ownershipDisplay();
    void showCard(int index, bool shown);
    /// Entry `index` of Values, or -1 when the scene gives none.
    int price(int index) const;
    std::string priceText(int index) const;
    void afterStep();
    void feedRimShop();
    bool started_ = false;
    int shownIndex_ = -1;  ///< the model index tempG was built from
};

void registerCarSelect(eng::TypeRegistry& r);

}  // namespace game
