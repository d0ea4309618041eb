// Paint and rims of the player's cars: the palette buttons, the paint loader on each car model,
// the nine buyable swatches, the rim shop and the rim sets on each model, and the plate pictures
// taken from a folder of the player's.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/state/vehicle_type.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {
class Material;
class Texture;
class TypeRegistry;
namespace ui {
class Image;
class Sprite;
class Text;
}  // namespace ui
}  // namespace eng

namespace game {

class ColorPicker : public eng::Component {
public:
    std::vector<eng::Color> Colors;
    VehicleType vehicleType = VehicleType::Car;

    /// Stores palette index `id` for the car in "CarID" and paints the shown vehicle.
    void SetColor(int id);
};

class ColorLoader : public eng::Component {
public:
    std::vector<eng::Color> Colors;
    eng::Material* mat = nullptr;
    std::string CarID;  ///< the vehicle index of this model, as decimal text
    VehicleType vehicleType = VehicleType::Car;

    /// Paints `mat` with the stored palette index of this car (0 to 11; others change nothing).
    void load();
};

/// One buyable paint swatch; swatch N keeps its unlock under the key "N" (1 = unlocked).
class ColorUnlockBase : public eng::Component {
public:
    int value = 0;  ///< not consulted: every swatch costs kSwatchPrice
    eng::Ref<eng::GameObject> Lock;
    eng::Ref<eng::GameObject> Shop;
    eng::Ref<eng::GameObject> main_obj;

    static constexpr int kSwatchPrice = 100;
    void start() override;
    void select();
    virtual int number() const = 0;

private:
    void unlock();
};

template <int N>
class Color_Unlock : public ColorUnlockBase {
public:
    int number() const override { return N; }
};

class CarRings;

class RingSport : public eng::Component {
public:
    eng::Ref<CarRings> carRings;
    int id = 0;  ///< not consulted
    std::vector<int> ringPrice;
    eng::Ref<eng::ui::Text> ScoreText;
    std::vector<eng::Ref<eng::GameObject>> ringLocks;
    eng::Ref<eng::GameObject> Shop;
    int carID = 0;

    void start() override;
    void SelectRing(int id);
    void LoadRings();
    void CheakLocks();

private:
    eng::Routine startRoutine_();
};

class CarRings : public eng::Component {
public:
    std::vector<eng::Ref<eng::GameObject>> rings_0, rings_1, rings_2, rings_3;
    int carID = 0;

    void awake() override;
    void start() override;
    void voke();
    /// Shows rim set `set` on every wheel; a set outside 0 to 3 changes nothing.
    void showSet(int set);
    /// Reads "CarID" and shows the rim set stored for that car.
    void applyStored();
    std::vector<eng::Ref<eng::GameObject>>* setArray(int set);
};

class PlateLoader : public eng::Component {
public:
    eng::Ref<eng::GameObject> target1;
    eng::Ref<eng::GameObject> target2;
    int FileIndex = 0;
    std::string path = "/mnt/sdcard/Kerbwell/Plate/";

    void start() override;

private:
    eng::Routine loadPlate();
    std::unique_ptr<eng::Texture> picture_;  // only when no asset library holds it
};

class ImageLoader : public eng::Component {
public:
    eng::Ref<eng::ui::Image> Plate;
    std::string path = "/mnt/sdcard/Kerbwell/Plate/";
    /// Ours, optional: tells the player where a plate picture goes while none is shown.
    eng::Ref<eng::ui::Text> hint;

    void start() override;

private:
    eng::Routine loadPicture();
    std::unique_ptr<eng::Texture> picture_;  // only when no asset library holds it
};

class ConvertToSpriteExtensiton : public eng::Component {
public:
    /// A sprite covering the whole texture (pivot at the lower-left corner).
    static std::unique_ptr<eng::ui::Sprite> ConvertToSprite(eng::Texture* texture);
};

/// Plate pictures larger than this are not read.
inline constexpr long kMaxPlateBytes = 4 << 20;
/// A plate picture is a PNG or JPEG of at most this many pixels a side, 8 bits a channel...
inline constexpr int kMaxPlateSide = 2048;
/// ...and is kept scaled down to fit the plate's texture, this many pixels a side.
inline constexpr int kPlateTextureSide = 512;

/// Gives a car model its rim sets and paint loader when its template carries none: the rims are
/// the "Rim0".."Rim3" children of each wheel mesh, the paint is the body's material and the
/// palette is the scene's ColorPicker's. Then paints it when a paint is stored for the car.
/// `palette` stands in for the scene's ColorPicker where there is none (a gameplay scene).
void fitCustomisation(eng::GameObject& model, int vehicle, const std::vector<eng::Color>* palette = nullptr);

/// In a gameplay scene: gives the player's car (once the level has created it) the paint and rim
/// set chosen in the menu. Buses and trucks have neither.
class ApplyCustomisation : public eng::Component {
public:
    std::vector<eng::Color> Colors;  ///< the menu's paint palette, in the picker's order
    void start() override;

private:
    eng::Routine fitWhenReady();
};

void registerCustomisation(eng::TypeRegistry& r);

}  // namespace game
