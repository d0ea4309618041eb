/*
 * Puts stored choices of paint, rims and plate pictures onto models, and sells the paints and
 * rims. ColorPicker and RingSport store a palette index or rim set per car; ColorLoader and
 * CarRings read those keys back and change the material or switch rim objects. fitCustomisation
 * adds whichever of these two a model lacks, in the showroom and, through ApplyCustomisation, in a
 * level. The stored vehicle index decides whose rims are shown, so it has to be written before a
 * model is fitted. Plate pictures go from a folder through location and format checks to a
 * texture.
 */
#include "game/frontend/customisation.h"

#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/frontend/frontend_settings.h"
#include "game/frontend/hub.h"
#include "game/state/keys.h"
#include "game/state/store.h"

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <string>
#include <system_error>

namespace game {

namespace {

void setActive(const eng::Ref<eng::GameObject>& go, bool active) {
    if (go) go->setActive(active);
}

void paint(eng::Material* mat, const eng::Color& c) {
    if (!mat) return;
    mat->color = c;
    mat->setColor("_BaseColor", c);
}

int carIdOf(eng::World& world) { return prefsOf(world).getInt(keys::vehicleId(VehicleType::Car)); }

}  // namespace

// ---- paint --------------------------------------------------------------------------------------

void ColorPicker::SetColor(int id) {
    int v = carIdOf(world());
    prefsOf(world()).setInt(keys::carColor(v), id);
    eng::GameObject* shown = world().findWithTag("Player");
    ColorLoader* loader = shown ? shown->getComponentInChildren<ColorLoader>() : nullptr;
    if (loader && id >= 0 && id < int(Colors.size())) paint(loader->mat, Colors[id]);
}

void ColorLoader::load() {
    int c = prefsOf(world()).getInt(keys::carColor(std::atoi(CarID.c_str())));
    // The palette may be shorter than twelve: with eight colours, a stored 5 paints Colors[5] and
    // a stored 9 paints nothing.
    for (int k = 0; k < 12; ++k)
        if (c == k && k < int(Colors.size())) paint(mat, Colors[k]);
}

// Serves both a purchase and the restoring in start. The swatch's own object is switched off and
// main_obj becomes clickable; on a restore the flag is simply written as 1 again.
void ColorUnlockBase::unlock() {
    setActive(Lock, false);
    if (main_obj)
        if (auto* b = main_obj->getComponent<eng::ui::Button>()) b->interactable = true;
    gameObject().setActive(false);
    prefsOf(world()).setInt(keys::swatch(number()), 1);
}

void ColorUnlockBase::start() {
    if (prefsOf(world()).getInt(keys::swatch(number())) == 1) unlock();
}

void ColorUnlockBase::select() {
    eng::Prefs& prefs = prefsOf(world());
    if (prefs.getInt(keys::kCoins) < kSwatchPrice) {
        setActive(Shop, true);
        return;
    }
    {
        // The price and the swatch are one group: a kill never takes the coins without the swatch.
        eng::Prefs::Batch purchase(prefs);
        addToStored(prefs, keys::kCoins, -std::int64_t(kSwatchPrice));
        // unlock also writes the swatch's key, so it has to be called while the batch is open.
        unlock();
    }
    if (MainUtility::instance && MainUtility::instance->coins_text)
        MainUtility::instance->coins_text->setText(std::to_string(prefs.getInt(keys::kCoins)));
}

// ---- rims ---------------------------------------------------------------------------------------

void RingSport::start() { startRoutine(startRoutine_()); }

// Starter rims are granted before the locks are drawn, so they appear unlocked at once. Waiting
// for the end of the frame gives CarSelect::start, which builds the model, time to run before the
// tagged vehicle is looked up.
eng::Routine RingSport::startRoutine_() {
    grantStarterRims(prefsOf(world()));
    carID = carIdOf(world());
    CheakLocks();
    co_await eng::endOfFrame();
    eng::GameObject* shown = world().findWithTag("Player");
    carRings = shown ? shown->getComponentInChildren<CarRings>() : nullptr;
    LoadRings();
}

// Ownership is kept per car and set: owning set 2 for car 0 still leaves ringLocks[2] showing for
// car 1. carID must therefore be current before this runs.
void RingSport::CheakLocks() {
    eng::Prefs& prefs = prefsOf(world());
    // An owned set loses its lock too, so stepping from car to car never leaves a stale lock.
    for (int i = 0; i < int(ringLocks.size()); ++i) setActive(ringLocks[i], !isYes(prefs.getInt(keys::ring(carID, i))));
}

void RingSport::SelectRing(int id) {
    eng::Prefs& prefs = prefsOf(world());
    // One call both buys and fits: a set not yet owned is paid for and chosen, an owned one is
    // only chosen.
    if (!isYes(prefs.getInt(keys::ring(carID, id)))) {
        if (id < 0 || id >= int(ringPrice.size())) {
            eng::logLine("RingSport has no price for rim set " + std::to_string(id));
            return;
        }
        int cost = ringPrice[id];
        if (prefs.getInt(keys::kCoins) < cost) {
            setActive(Shop, true);
            return;
        }
        {
            eng::Prefs::Batch purchase(prefs);
            addToStored(prefs, keys::kCoins, -std::int64_t(cost));
            prefs.setInt(keys::ring(carID, id), kYes);
            prefs.setInt(keys::ringId(carID), id);
        }
        if (ScoreText) ScoreText->setText(std::to_string(prefs.getInt(keys::kCoins)));
        if (id < int(ringLocks.size())) setActive(ringLocks[id], false);
    } else {
        prefs.setInt(keys::ringId(carID), id);
    }
    LoadRings();
}

void RingSport::LoadRings() {
    CheakLocks();
    int r = prefsOf(world()).getInt(keys::ringId(carID));
    if (carRings) carRings->showSet(r);
}

std::vector<eng::Ref<eng::GameObject>>* CarRings::setArray(int set) {
    switch (set) {
    case 0: return &rings_0;
    case 1: return &rings_1;
    case 2: return &rings_2;
    case 3: return &rings_3;
    default: return nullptr;
    }
}

void CarRings::showSet(int set) {
    // Without this test a stored 7 would match none of the four sets, and the loop would switch
    // off the rims on every wheel.
    if (!setArray(set)) return;
    for (int s = 0; s < 4; ++s)
        for (auto& rim : *setArray(s))
            if (rim) rim->setActive(s == set);
}

void CarRings::applyStored() {
    // The car is the one in the store, whichever model this component sits on, so the index must
    // be stored before the model is built.
    carID = carIdOf(world());
    showSet(prefsOf(world()).getInt(keys::ringId(carID)));
}

void CarRings::awake() { applyStored(); }

// The method is called by name; registerCustomisation registers it under the same text, so a
// rename has to change both.
void CarRings::start() { invoke("voke", 0.01f); }

void CarRings::voke() {
    if (world().activeSceneName().find("GamePlay") == std::string::npos) return;
    eng::GameObject* player = world().findWithTag("Player");
    if (!player) return;
    const std::string& name = gameObject().name();
    struct Fit {
        const char* name;
        float scale;
    };
    static const Fit kFits[] = {{"Vigo", 1.2f}, {"Talvane Estoria", 1.f}, {"Talvane Strada XR", 2.5f}};
    // The name tested is this object's, but the scale goes to the tagged player object. It is set,
    // not multiplied, so a second run changes nothing: "Talvane Strada XR" gives 2.5 on each axis,
    // and a name matching no entry leaves the scale alone.
    for (const Fit& f : kFits)
        if (name.find(f.name) != std::string::npos) player->transform().setLocalScale(eng::vec3(f.scale));
}

// ---- plate pictures -----------------------------------------------------------------------------

namespace {

/// The picture at `index` of `folder`'s regular files, or null (missing folder, no such file, not
/// a picture, too big).
eng::Texture* loadFolderPicture(eng::World& world, const std::string& folder, int index,
                                std::unique_ptr<eng::Texture>& keep) {
    eng::Platform fallback;
    const eng::Platform* platform = world.service<eng::Platform>();
    if (!platform) platform = &fallback;
    std::vector<std::string> files = platform->listFolder(folder);
    if (index < 0 || index >= int(files.size())) return nullptr;
    namespace fs = std::filesystem;
    std::string file = files[index];
    if (!fs::path(file).is_absolute()) file = (fs::path(folder) / file).string();
    // A link may name any file on the device; only one that stays in the folder is a plate.
    std::error_code ec;
    fs::path real = fs::canonical(file, ec);
    // Skipped when the first call failed, because a successful second call would clear ec and hide
    // that failure.
    fs::path home = ec ? fs::path() : fs::canonical(folder, ec);
    // Both paths are resolved, so a folder reached through a link or written with a trailing slash
    // still compares equal. A link a.png in Plate to ../Other/b.png resolves to the parent Other
    // and is refused, as is a target in a subfolder.
    if (ec || real.parent_path() != home) {
        eng::logLine("plate picture not loaded: " + file + " leads out of the plate folder");
        return nullptr;
    }
    eng::ImageRules rules;
    rules.maxBytes = kMaxPlateBytes;
    rules.maxSide = kMaxPlateSide;
    rules.pngOrJpegOnly = true;
    rules.eightBitOnly = true;
    rules.fitSide = kPlateTextureSide;
    // Opens the resolved path, the one just compared, instead of following the link again.
    std::optional<eng::Image> image = platform->loadImage(real.string(), rules);
    if (!image || !image->isValid()) {
        eng::logLine("plate picture not loaded: " + file);
        return nullptr;
    }
    std::unique_ptr<eng::Texture> tex = eng::makeTexture(std::move(*image));
    // The asset library owns the texture if there is one; otherwise the calling component does,
    // through keep. The returned pointer owns nothing and, in the second case, is valid only until
    // that component goes or keep is replaced.
    if (auto* lib = world.service<eng::AssetLibrary>()) return lib->addTexture(std::move(tex));
    keep = std::move(tex);
    return keep.get();
}

}  // namespace

void PlateLoader::start() { startRoutine(loadPlate()); }

eng::Routine PlateLoader::loadPlate() {
    std::string folder = resolveDataPath(world(), path);
    if (folder.empty()) co_return;
    eng::Texture* tex = loadFolderPicture(world(), folder, FileIndex, picture_);
    if (!tex) co_return;
    // The targets are independent, so an unset first one does not keep the second from getting its
    // picture. They share the texture but not the material.
    for (const auto& target : {target1, target2}) {
        if (!target) continue;
        auto* r = target->getComponent<eng::MeshRenderer>();
        if (!r) continue;
        // The plate gets its own material: the shared one also dresses other objects.
        eng::Material* own = r->material() ? r->material()->clone(world(), target->path() + "/Plate")
                                           : nullptr;
        if (!own) continue;
        own->mainTexture = tex;
        r->setMaterial(own);
    }
}

void ImageLoader::start() { startRoutine(loadPicture()); }

// The hint is set before the steps that can end early and cleared only once a picture is ready, so
// the player keeps seeing the reason or the folder to use.
eng::Routine ImageLoader::loadPicture() {
    std::string folder = resolveDataPath(world(), path);
    auto say = [this](const std::string& line) {
        if (hint) hint->setText(line);
    };
    if (folder.empty()) {
        say("Plate pictures need a saved profile");
        co_return;
    }
    say("Put a picture in\n" + folder);
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            eng::logLine("cannot make the plate folder " + folder + ": " + ec.message());
            say("Cannot make the plate folder\n" + folder);
        }
        co_return;
    }
    eng::Texture* tex = loadFolderPicture(world(), folder, 0, picture_);
    if (!tex || !Plate) co_return;
    say("");
    Plate->sprite = nullptr;
    Plate->texture = tex;
    // A plate frame waiting for its picture is drawn see-through; the picture itself is not.
    Plate->color.a = 1;
}

// The caller owns the sprite, while the texture is only pointed to and must outlive its use there.
// A null texture leaves the name at its default.
std::unique_ptr<eng::ui::Sprite> ConvertToSpriteExtensiton::ConvertToSprite(eng::Texture* texture) {
    auto s = std::make_unique<eng::ui::Sprite>();
    s->texture = texture;
    s->uv = eng::vec4(0, 0, 1, 1);
    if (texture) s->name = texture->name;
    return s;
}

// ---- fitting a model ----------------------------------------------------------------------------

void fitCustomisation(eng::GameObject& model, int vehicle, const std::vector<eng::Color>* palette) {
    eng::World& world = model.world();
    if (!model.getComponentInChildren<CarRings>(true)) {
        // sets[s] gathers rim s from each wheel: four wheels that each have Rim0 and Rim1 give two
        // lists of four and two empty ones.
        std::vector<eng::Ref<eng::GameObject>> sets[4];
        if (eng::GameObject* wheels = model.findChild("WheelMeshes"))
            for (eng::GameObject* wheel : wheels->children())
                for (int s = 0; s < 4; ++s)
                    if (eng::GameObject* rim = wheel->findChild("Rim" + std::to_string(s))) sets[s].push_back(rim);
        if (!sets[0].empty()) {
            auto* rings = model.addComponent<CarRings>();
            rings->rings_0 = sets[0];
            rings->rings_1 = sets[1];
            rings->rings_2 = sets[2];
            rings->rings_3 = sets[3];
            // CarRings::awake may have run inside addComponent, when the lists were still empty,
            // so the stored set is applied once they are filled.
            rings->applyStored();
        }
    }
    ColorLoader* loader = model.getComponentInChildren<ColorLoader>(true);
    if (!loader) {
        eng::GameObject* body = model.findChild("Body");
        auto* r = body ? body->getComponent<eng::MeshRenderer>() : nullptr;
        if (r && r->material()) {
            loader = model.addComponent<ColorLoader>();
            loader->mat = r->material();
            loader->CarID = std::to_string(vehicle);
            // The scene's picker wins over palette. With neither, Colors stays empty and load
            // paints nothing.
            if (auto* picker = world.findFirst<ColorPicker>(true)) loader->Colors = picker->Colors;
            else if (palette) loader->Colors = *palette;
        }
    }
    // A car never painted keeps its own colour rather than palette entry 0.
    if (loader && prefsOf(world).hasKey(keys::carColor(std::atoi(loader->CarID.c_str())))) loader->load();
}

void ApplyCustomisation::start() { startRoutine(fitWhenReady()); }

eng::Routine ApplyCustomisation::fitWhenReady() {
    // The level object (and with it the vehicle) is activated by the level loader's start.
    co_await eng::nextFrame();
    eng::GameObject* player = world().findWithTag("Player");
    // Only the car templates carry rim sets; buses and trucks have no paint or rims.
    if (!player || !player->getComponentInChildren<CarRings>(true)) co_return;
    // The player is known to carry CarRings here, so this call leaves the rims alone, adds a paint
    // loader if one is missing and applies the stored paint.
    fitCustomisation(*player, prefsOf(world()).getInt(keys::vehicleId(VehicleType::Car)), &Colors);
}

// ---- registration -------------------------------------------------------------------------------

namespace {

template <int N>
void registerUnlock(eng::TypeRegistry& r) {
    // The name carries N, giving "Color_Unlock1" and so on. The members belong to ColorUnlockBase,
    // not to Color_Unlock<N>, so each field's type is spelled out.
    r.add<Color_Unlock<N>>("Color_Unlock" + std::to_string(N), [](auto& t) {
        t.template field<int>("value", &ColorUnlockBase::value);
        t.template field<eng::Ref<eng::GameObject>>("Lock", &ColorUnlockBase::Lock);
        t.template field<eng::Ref<eng::GameObject>>("Shop", &ColorUnlockBase::Shop);
        t.template field<eng::Ref<eng::GameObject>>("main_obj", &ColorUnlockBase::main_obj);
        t.op("select", &ColorUnlockBase::select);
    });
}

// The sequence starts at 0 and the swatches at 1, hence N + 1: a length of 9 registers 1 to 9 in
// order.
template <int... N>
void registerUnlocks(eng::TypeRegistry& r, std::integer_sequence<int, N...>) {
    (registerUnlock<N + 1>(r), ...);
}

}  // namespace

void registerCustomisation(eng::TypeRegistry& r) {
    r.add<ColorPicker>("ColorPicker", [](auto& t) {
        t.field("Colors", &ColorPicker::Colors);
        t.field("vehicleType", &ColorPicker::vehicleType);
        t.op("SetColor", &ColorPicker::SetColor);
    });
    r.add<ColorLoader>("ColorLoader", [](auto& t) {
        t.field("Colors", &ColorLoader::Colors);
        t.field("mat", &ColorLoader::mat);
        t.field("CarID", &ColorLoader::CarID);
        t.field("vehicleType", &ColorLoader::vehicleType);
        t.op("load", &ColorLoader::load);
    });
    r.add<ApplyCustomisation>("ApplyCustomisation", [](auto& t) { t.field("Colors", &ApplyCustomisation::Colors); });
    registerUnlocks(r, std::make_integer_sequence<int, 9>{});
    // CarRings before RingSport: the shop's field names the rims' type.
    r.add<CarRings>("CarRings", [](auto& t) {
        t.field("rings_0", &CarRings::rings_0);
        t.field("rings_1", &CarRings::rings_1);
        t.field("rings_2", &CarRings::rings_2);
        t.field("rings_3", &CarRings::rings_3);
        t.field("carID", &CarRings::carID);
        t.op("voke", &CarRings::voke);
    });
    r.add<RingSport>("RingSport", [](auto& t) {
        t.field("carRings", &RingSport::carRings);
        t.field("id", &RingSport::id);
        t.field("ringPrice", &RingSport::ringPrice);
        t.field("ScoreText", &RingSport::ScoreText);
        t.field("ringLocks", &RingSport::ringLocks);
        t.field("Shop", &RingSport::Shop);
        t.field("carID", &RingSport::carID);
        t.op("SelectRing", &RingSport::SelectRing);
        t.op("LoadRings", &RingSport::LoadRings);
        t.op("CheakLocks", &RingSport::CheakLocks);
    });
    // Only the inputs are listed; picture_ is filled while the loader runs.
    r.add<PlateLoader>("PlateLoader", [](auto& t) {
        t.field("target1", &PlateLoader::target1);
        t.field("target2", &PlateLoader::target2);
        t.field("FileIndex", &PlateLoader::FileIndex);
        t.field("path", &PlateLoader::path);
    });
    r.add<ImageLoader>("ImageLoader", [](auto& t) {
        t.field("Plate", &ImageLoader::Plate);
        t.field("path", &ImageLoader::path);
        t.field("hint", &ImageLoader::hint);
    });
    r.add<ConvertToSpriteExtensiton>("ConvertToSpriteExtensiton");
}

}  // namespace game
