/*
 * Keeps ID, the preference store, the model in the showroom and the labels in step for one class
 * of vehicle. On start, and whenever the panel is enabled after that, the stored index is clamped
 * and drives the details card, model, rim shop, price and lock. NextCar and PrevCar move ID and go
 * through afterStep, which stores the index before building the model, because rims are chosen by
 * the stored index. OnSelectCar, SelectCar and BuyCar then act on ID, checking ownership or coins
 * in the store.
 */
#include "game/frontend/car_select.h"

#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/frontend/customisation.h"
#include "game/frontend/hub.h"
#include "game/frontend/settings.h"
#include "game/state/keys.h"
#include "game/state/store.h"

#include <string>

namespace game {

namespace {

void setActive(const eng::Ref<eng::GameObject>& go, bool active) {
    if (go) go->setActive(active);
}

}  // namespace

void CarSelect::awake() { prefsOf(world()).setInt(keys::kNightMode, kYes); }

int CarSelect::storedIndex() {
    // Index 0 is also the answer for an empty list. With five vehicles a stored 4 is kept, while 5
    // or -1 becomes 0.
    int stored = prefsOf(world()).getInt(keys::vehicleId(vType));
    return stored >= 0 && stored < int(cars.size()) ? stored : 0;
}

int CarSelect::price(int index) const { return index >= 0 && index < int(Values.size()) ? Values[index] : -1; }

std::string CarSelect::priceText(int index) const {
    int p = price(index);
    return p < 0 ? "-" : std::to_string(p);
}

void CarSelect::showCard(int index, bool shown) {
    eng::GameObject* holder = details ? details.get()
                              : MainUtility::instance ? MainUtility::instance->car_details.get()
                                                      : nullptr;
    // Cards are matched to vehicles by position, so there may be fewer cards than vehicles.
    // NextCar and PrevCar also rely on this test to drop an index just outside the list.
    if (!holder || index < 0 || index >= int(holder->children().size())) return;
    holder->children()[index]->setActive(shown);
}

void CarSelect::ownershipDisplay() {
    bool owned = isYes(prefsOf(world()).getInt(keys::owned(vType, ID)));
    setActive(Lock, !owned);
    setActive(Buy, !owned);
    if (Go)
        if (auto* b = Go->getComponent<eng::ui::Button>()) b->interactable = owned;
}

eng::GameObject* CarSelect::showModel(int index) {
    if (index < 0 || index >= int(cars.size())) index = 0;
    // The showroom holds one vehicle: the one shown before goes, whichever panel showed it.
    for (eng::GameObject* old : world().findAllWithTag("Player")) {
        old->setActive(false);
        world().destroy(old);
    }
    if (cars.empty() || !cars[index]) {
        eng::logLine("CarSelect on \"" + gameObject().path() + "\" has no vehicle model " + std::to_string(index));
        // With tempG cleared, the standing test in showStored fails, so the next opening tries to
        // build the model again.
        tempG = nullptr;
        return nullptr;
    }
    eng::vec3 pos = point ? point->transform().position() : eng::vec3(0);
    eng::quat rot = point ? point->transform().rotation() : eng::quat(1, 0, 0, 0);
    eng::GameObject* model = cars[index]->instantiate(world(), pos, rot);
    // Paint is looked up by the index passed here but rims by the stored vehicle index, so the
    // store must already hold this vehicle.
    if (model && vType == VehicleType::Car) fitCustomisation(*model, index);
    tempG = model;
    shownIndex_ = index;
    return model;
}

void CarSelect::showStored() {
    eng::Prefs& prefs = prefsOf(world());
    const std::string key = keys::vehicleId(vType);
    ID = storedIndex();
    // Written before showModel, whose rim lookup reads this key. A missing key is left missing.
    if (prefs.hasKey(key) && prefs.getInt(key) != ID) prefs.setInt(key, ID);
    eng::GameObject* holder = details ? details.get()
                              : MainUtility::instance ? MainUtility::instance->car_details.get()
                                                      : nullptr;
    for (int i = 0; holder && i < int(holder->children().size()); ++i) showCard(i, i == ID);
    // The vehicle still standing from this panel's last visit stays: building it again would
    // force night mode on once more.
    bool standing = tempG && tempG->activeSelf() && !tempG->destroyed() && shownIndex_ == ID;
    // Another panel's showModel destroys the objects tagged "Player", this panel's vehicle
    // included; the standing test then fails and the vehicle is built anew.
    if (!standing) showModel(ID);
    feedRimShop();
    if (TotalScore) TotalScore->setText(std::to_string(prefs.getInt(keys::kCoins)));
    if (CarValue) CarValue->setText(priceText(ID));
    ownershipDisplay();
}

void CarSelect::onEnable() {
    // Being enabled before start does nothing, since the first-run setup in start has to run
    // before the stored vehicle is shown.
    if (started_) showStored();
}

void CarSelect::start() {
    runVehicleSelectFirstRun(prefsOf(world()));
    started_ = true;
    showStored();
}

void CarSelect::feedRimShop() {
    // tempG must already be the new model: the rim shop takes its CarRings from it, and LoadRings
    // then shows the rims stored for carID.
    if (vType != VehicleType::Car || !ringSport) return;
    ringSport->carID = ID;
    ringSport->carRings = tempG ? tempG->getComponent<CarRings>() : nullptr;
    ringSport->LoadRings();
    ringSport->CheakLocks();
}

void CarSelect::afterStep() {
    prefsOf(world()).setInt(keys::vehicleId(vType), ID);
    showModel(ID);
    feedRimShop();
    ownershipDisplay();
    if (CarValue) CarValue->setText(priceText(ID));
}

void CarSelect::NextCar() {
    // The cast to int makes the limit -1 for an empty list instead of a huge unsigned number. With
    // three vehicles ID stops at 2: card 1 is hidden again and card 2 shown again.
    if (ID < int(cars.size()) - 1) ++ID;
    showCard(ID - 1, false);
    showCard(ID, true);
    afterStep();
}

void CarSelect::PrevCar() {
    if (ID > 0) --ID;
    showCard(ID + 1, false);
    showCard(ID, true);
    afterStep();
}

void CarSelect::OnSelectCar() {
    if (vType != VehicleType::Car) return;
    eng::Prefs& prefs = prefsOf(world());
    if (!isYes(prefs.getInt(keys::owned(VehicleType::Car, ID)))) return;
    prefs.setInt(keys::vehicleId(VehicleType::Car), ID);
    if (MainUtility::instance) {
        setActive(MainUtility::instance->CarSelectOBJ, false);
        setActive(MainUtility::instance->levelselectobj, true);
    }
}

void CarSelect::SelectCar() {
    eng::Prefs& prefs = prefsOf(world());
    if (!isYes(prefs.getInt(keys::owned(vType, ID)))) return;
    prefs.setInt(keys::vehicleId(vType), ID);
    // The menu opens on this class's panel when the level is left.
    prefs.setInt(kMenuClassKey, int(vType) + 1);
    setActive(Loading, true);
    // A switch flipped a moment ago has not reached the store yet; the run follows the switch.
    ToggleSaves::of(world()).settle();
    world().loadScene(isYes(prefs.getInt(keys::kNightMode)) ? LevelNameNight : LevelNameDay);
}

void CarSelect::BuyCar() {
    eng::Prefs& prefs = prefsOf(world());
    int cost = price(ID);
    // A vehicle the scene gives no price is not for sale, rather than free.
    if (cost < 0) {
        eng::logLine("CarSelect on \"" + gameObject().path() + "\" has no price for vehicle " + std::to_string(ID));
        return;
    }
    // Having exactly the price is enough: 500 coins buy a 500-coin vehicle and leave 0, while 499
    // open the shop instead.
    if (cost > prefs.getInt(keys::kCoins)) {
        setActive(Shop, true);
        return;
    }
    {
        // Ownership and payment form one batch, which closes at the brace, before the buttons and
        // the coin text are refreshed from the store.
        eng::Prefs::Batch purchase(prefs);
        prefs.setInt(keys::owned(vType, ID), kYes);
        addToStored(prefs, keys::kCoins, -std::int64_t(cost));
    }
    ownershipDisplay();
    if (TotalScore) TotalScore->setText(std::to_string(prefs.getInt(keys::kCoins)));
}

void registerCarSelect(eng::TypeRegistry& r) {
    r.add<CarSelect>("CarSelect", [](auto& t) {
        t.field("cars", &CarSelect::cars);
        t.field("point", &CarSelect::point);
        t.field("Values", &CarSelect::Values);
        t.field("Lock", &CarSelect::Lock);
        t.field("Shop", &CarSelect::Shop);
        t.field("Buy", &CarSelect::Buy);
        t.field("ID", &CarSelect::ID);
        t.field("TotalScore", &CarSelect::TotalScore);
        t.field("CarValue", &CarSelect::CarValue);
        t.field("Loading", &CarSelect::Loading);
        t.field("LevelNameDay", &CarSelect::LevelNameDay);
        t.field("LevelNameNight", &CarSelect::LevelNameNight);
        t.field("vType", &CarSelect::vType);
        t.field("ringSport", &CarSelect::ringSport);
        t.field("tempG", &CarSelect::tempG);
        t.field("details", &CarSelect::details);
        t.field("Go", &CarSelect::Go);
        t.op("NextCar", &CarSelect::NextCar);
        t.op("PrevCar", &CarSelect::PrevCar);
        t.op("OnSelectCar", &CarSelect::OnSelectCar);
        t.op("SelectCar", &CarSelect::SelectCar);
        t.op("BuyCar", &CarSelect::BuyCar);
    });
}

}  // namespace game
