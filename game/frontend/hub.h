// The splash screen, the main-menu hub and its helpers: the launch counter, the screen set-up and
// first-run initialisation of the store, the operations the menu's buttons call, the developer
// coin shortcut (E), the scrolling background, and the menu's return to the class last played.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

#include <string>
#include <vector>

namespace eng {
class TypeRegistry;
namespace ui {
class Text;
}
}  // namespace eng

namespace game {

class CarSelect;

class splash_screen : public eng::Component {
public:
    void start() override;
    /// The main menu is build index 1.
    void LoadMainMenu();
};

class MainMenu : public eng::Component {
public:
    eng::Ref<eng::GameObject> Loading;

    void LoadLevel(std::string name);
    void Exit();
};

class MainUtility : public eng::Component {
public:
    static eng::Ref<MainUtility> instance;
    eng::Ref<eng::GameObject> Loading;
    eng::Ref<eng::GameObject> MainMenuOBJ;
    eng::Ref<eng::GameObject> CarSelectOBJ;
    eng::Ref<eng::GameObject> levelselectobj;
    eng::Ref<eng::GameObject> sett_btn;
    int startingScore = 1000;
    int xx = 1280;
    int yy = 720;
    eng::Ref<eng::GameObject> car_details;  ///< child k: details card of vehicle k
    eng::Ref<eng::GameObject> rateus_panel;
    eng::Ref<eng::GameObject> message;
    eng::Ref<eng::GameObject> aboutus;
    eng::Ref<eng::ui::Text> coins_text;
    /// Shown, with the store's reason, when progress is not reaching the disk.
    eng::Ref<eng::ui::Text> storeStatus;

    void awake() override;
    void update() override;

    void ratepressed();
    void laterpressed();
    void nothankspressed();
    void Exit();
    void SetTrue(eng::GameObject* target);
    void SetFalse(eng::GameObject* target);
    void ToggleObject(eng::GameObject* target);
    void LoadLevel(std::string name);
    void OpenURL(std::string val);
    void Ad_btnClicked();
    void MoreGames();
    void RateUs();
    void AboutUs();
    void Crosspromo_zorpel();
    void Crosspromo_quintaro();
};

/// Scrolls the texture of the image on its object sideways, for ever.
class Parallax : public eng::Component {
public:
    float speed = 0.5f;
    float start_ = 0;  ///< registered as "start"
    eng::vec2 offset{0, 0};

    void update() override;
};

/// "MenuClass" in the store: which class's panel the hub opens when a level returns to the menu
/// (0 or absent: the main menu; 1 car, 2 bus, 3 truck). Written when a run starts.
inline constexpr const char* kMenuClassKey = "MenuClass";

/// Opens the panel of the class last played when the menu comes back from a level, and keeps a
/// vehicle in the showroom while no vehicle-select panel has shown one.
class MenuReturn : public eng::Component {
public:
    /// Shown for a return from a car, bus or truck level, by class index.
    std::vector<eng::Ref<eng::GameObject>> classPanels;
    /// Hidden when a class panel is opened (the main-menu panel).
    eng::Ref<eng::GameObject> mainPanel;
    /// The vehicle-select panels by class index; the one of the class last played (the car's
    /// when none) fills an empty showroom with its stored vehicle.
    std::vector<eng::Ref<CarSelect>> vehicleSelects;
    /// Panels that the scene keeps active so they are created with it, hidden again when this
    /// wakes (after them), before any of them starts.
    std::vector<eng::Ref<eng::GameObject>> hideOnWake;

    void awake() override;
    void start() override;

private:
    eng::Routine fillShowroom(int index);
};

/// Shows the stored coin balance in the text on its object each time it is shown.
class CoinBalance : public eng::Component {
public:
    void onEnable() override;
    /// Again at start: the hub's first-run coins may land after the label was first shown.
    void start() override { onEnable(); }
};

void registerHub(eng::TypeRegistry& r);

}  // namespace game
