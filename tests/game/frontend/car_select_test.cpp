/*
 * Checks the panel where a vehicle is shown, bought and taken into a level. Stored preferences are
 * usually set first, build() assembles a hub, cards, prices and models, and the first frame lets
 * the panel read them; buttons are then pressed as method calls and the result is read from
 * preferences, labels and the object tagged Player. That order counts: fields such as Go,
 * ringSport or Values are filled in before the first frame. In the preferences, 3 under a
 * vehicle's class and index, such as Car1, marks it as owned.
 */
#include "frontend_fixture.h"

#include "game/frontend/car_select.h"
#include "game/frontend/customisation.h"
#include "game/frontend/level_select.h"
#include "tests/support/kill_points.h"

#include <filesystem>
#include <string>
#include <unistd.h>

using game::CarSelect;
using game::LevelSelect;
using game::VehicleType;

namespace {

class Vehicles : public ft::MenuWorld {
public:
    /// A vehicle panel of `n` vehicles priced 0, 1000, 2000, ... with a hub holding the cards.
    CarSelect* build(VehicleType type, int n) {
        prefs->setInt("FirstRun", 3);
        eng::World::BuildScope scope(world);
        hubObj = object("Hub");
        cards = object("Cards");
        // Cards start switched off, so visibleCards reports just those the panel has turned on.
        for (int i = 0; i < n; ++i) object("Card" + std::to_string(i), cards, false);
        hub = hubObj->addComponent<game::MainUtility>();
        hub->car_details = cards;
        hub->CarSelectOBJ = object("CarPanel");
        hub->levelselectobj = object("LevelPanel", nullptr, false);
        panel = object("Panel");
        cs = panel->addComponent<CarSelect>();
        cs->vType = type;
        cs->point = object("Point");
        cs->point->transform().setPosition(eng::vec3(1, 0, 2));
        cs->Lock = object("Lock", panel);
        cs->Buy = object("Buy", panel);
        cs->Shop = object("Shop", panel, false);
        cs->Loading = object("Loading", panel, false);
        cs->TotalScore = text("Total", panel);
        cs->CarValue = text("Value", panel);
        // The scene names differ by class and by time of day, so the scene that loads shows which
        // field was read.
        cs->LevelNameDay = type == VehicleType::Bus ? "BusLevel" : "MainLevel";
        cs->LevelNameNight = type == VehicleType::Bus ? "BusLevelNight" : "MainLevelNight";
        for (int i = 0; i < n; ++i) {
            // The model's name has the same form as its ownership key in the preferences, for
            // example Car1.
            cs->cars.push_back(model(std::string(game::vehicleTypeName(type)) + std::to_string(i)));
            cs->Values.push_back(i * 1000);
        }
        return cs;
    }
    std::vector<int> visibleCards() const {
        std::vector<int> v;
        // activeSelf reads a card's own switch, so a hidden parent does not change the list.
        for (int i = 0; i < int(cards->children().size()); ++i)
            if (cards->children()[i]->activeSelf()) v.push_back(i);
        return v;
    }
    std::string shownName() const {
        // The vehicle on the turntable is the object tagged Player; with none, the name is empty.
        // A second one would go unnoticed here, which is why the stepping tests also check
        // playerCount.
        eng::GameObject* p = world.findWithTag("Player");
        return p ? p->name() : "";
    }

    eng::GameObject *hubObj = nullptr, *cards = nullptr, *panel = nullptr;
    game::MainUtility* hub = nullptr;
    CarSelect* cs = nullptr;
};

TEST(CarSelectStart, ShowsTheStoredVehicleWithItsCardPriceAndLock) {
    Vehicles v;
    // No Car2 entry is stored, so vehicle 2 has to show as locked, with its price of 2 * 1000.
    v.prefs->setInt("CarID", 2);
    v.prefs->setInt("Coins", 777);
    v.build(VehicleType::Car, 4);
    v.frames(1);
    EXPECT_EQ(v.cs->ID, 2);
    EXPECT_EQ(v.shownName(), "Car2");
    EXPECT_EQ(v.world.findWithTag("Player")->transform().position(), eng::vec3(1, 0, 2));
    EXPECT_EQ(v.visibleCards(), std::vector<int>{2});
    EXPECT_EQ(v.cs->TotalScore->text(), "777");
    EXPECT_EQ(v.cs->CarValue->text(), "2000");
    EXPECT_TRUE(v.cs->Lock->activeSelf());
    EXPECT_TRUE(v.cs->Buy->activeSelf());
    EXPECT_EQ(v.prefs->getInt("NightMode"), 3) << "the panel's creation forces night mode";
}

TEST(CarSelectStart, AStoredIndexOutsideTheListShowsVehicleZero) {
    // With two buses the valid indexes are 0 and 1. Bus0 is owned, so the hidden lock shows that
    // ownership was looked up for the vehicle displayed and not for the stored number.
    for (int stored : {4, 99, -1}) {
        Vehicles v;
        v.prefs->setInt("BusID", stored);
        v.prefs->setInt("Bus0", 3);
        v.build(VehicleType::Bus, 2);
        v.frames(1);
        EXPECT_EQ(v.cs->ID, 0) << stored;
        EXPECT_EQ(v.shownName(), "Bus0");
        EXPECT_FALSE(v.cs->Lock->activeSelf());
        EXPECT_EQ(v.prefs->getInt("BusID"), 0) << "written back, so every reader keys on the vehicle shown";
    }
}

TEST(CarSelectStart, EachPanelShowsItsOwnVehicleEveryTimeItOpens) {
    Vehicles v;
    v.prefs->setInt("CarID", 1);
    v.build(VehicleType::Car, 2);
    auto* shop = v.object("Rims")->addComponent<game::RingSport>();
    v.cs->ringSport = shop;
    CarSelect* bus = nullptr;
    {
        eng::World::BuildScope scope(v.world);
        eng::GameObject* busPanel = v.object("BusPanel", nullptr, false);
        bus = busPanel->addComponent<CarSelect>();
        // This panel gets no labels, lock, buy button or point, so it also has to work with those
        // fields unset.
        bus->vType = VehicleType::Bus;
        bus->cars = {v.model("Bus0")};
        bus->Values = {0};
    }
    v.frames(1);
    ASSERT_EQ(v.shownName(), "Car1");
    // Car, back, the bus panel, back, car again: the car comes back to the turntable.
    struct Step {
        bool carShown;
        const char* expected;
    };
    for (Step s : {Step{false, "Bus0"}, Step{true, "Car1"}, Step{false, "Bus0"}, Step{true, "Car1"}}) {
        // On the way back the car panel opens before the bus panel closes, so both are active for
        // a moment; after the frame there must still be a single Player.
        v.panel->setActive(s.carShown);
        bus->gameObject().setActive(!s.carShown);
        v.frames(1);
        EXPECT_EQ(v.shownName(), s.expected);
        EXPECT_EQ(v.playerCount(), 1);
    }
    ASSERT_TRUE(shop->carRings);
    EXPECT_EQ(&shop->carRings->gameObject(), v.world.findWithTag("Player")) << "paint and rims act on the car";
    EXPECT_EQ(shop->carID, 1);

    // Closing and reopening with the car still standing keeps that very model.
    eng::GameObject* standing = v.world.findWithTag("Player");
    v.panel->setActive(false);
    v.frames(1);
    v.panel->setActive(true);
    v.frames(1);
    // Comparing the pointer and not the name tells a kept model from a new one of the same kind.
    EXPECT_EQ(v.world.findWithTag("Player"), standing);
}

TEST(CarSelectStepping, ArrowsStepOneAtATimeWithExactlyOneCard) {
    Vehicles v;
    v.prefs->setInt("CarID", 2);
    v.build(VehicleType::Car, 5);
    v.frames(1);
    struct Step {
        bool next;
        int id;
    };
    // The ID stops at 4 and at 0 instead of wrapping round; the repeated steps press past each
    // end.
    for (Step s : {Step{true, 3}, Step{true, 4}, Step{true, 4}, Step{false, 3}, Step{false, 2}, Step{false, 1},
                   Step{false, 0}, Step{false, 0}}) {
        s.next ? v.cs->NextCar() : v.cs->PrevCar();
        v.frames(1);
        EXPECT_EQ(v.cs->ID, s.id);
        EXPECT_EQ(v.prefs->getInt("CarID"), s.id);
        EXPECT_EQ(v.visibleCards(), std::vector<int>{s.id});
        EXPECT_EQ(v.playerCount(), 1);
        EXPECT_EQ(v.shownName(), "Car" + std::to_string(s.id));
        EXPECT_EQ(v.cs->CarValue->text(), std::to_string(s.id * 1000));
        EXPECT_EQ(v.cs->tempG.get(), v.world.findWithTag("Player"));
    }
}

TEST(CarSelectStepping, NextOnTheLastVehicleBuildsTheSameModelAgain) {
    Vehicles v;
    v.prefs->setInt("CarID", 1);
    v.build(VehicleType::Car, 2);
    v.frames(1);
    // Taken after the first frame, so the opening build is already counted and the difference
    // belongs to the step alone.
    int before = v.models[1]->built;
    // At the end of the list the ID stays at 1, but the model is still rebuilt, so the old one has
    // to go or two would carry the Player tag.
    v.cs->NextCar();
    v.frames(1);
    EXPECT_EQ(v.cs->ID, 1);
    EXPECT_EQ(v.models[1]->built, before + 1);
    EXPECT_EQ(v.playerCount(), 1);
}

TEST(CarSelectBuy, AKillNeverTakesTheCoinsWithoutTheVehicle) {
    // The process id in the name keeps test processes running at the same time from sharing one
    // database.
    const std::string path = (std::filesystem::path(::testing::TempDir()) /
                              ("buy_vehicle_" + std::to_string(getpid()) + ".db")).string();
    int writes = test_support::expectAllOrNothingUnderKills(
        path,
        [](eng::Prefs& p) {
            p.setInt("Coins", 1500);
            p.setInt("CarID", 1);
        },
        [](const std::string& file, const auto& arm) {
            Vehicles v;
            // Swapped in before build, so the panel reads and writes the preferences in the file
            // that outlives a kill.
            v.prefs = v.world.addService(std::make_unique<eng::Prefs>(file));
            v.build(VehicleType::Car, 2);
            v.frames(1);
            // Armed only now, so writes made while the panel opens are not counted and a kill
            // falls inside the purchase.
            arm(*v.prefs);
            v.cs->BuyCar();
        });
    // The purchase changes two entries, the balance and Car1. A further write added to BuyCar
    // changes this number and has to join the same all-or-nothing step.
    EXPECT_EQ(writes, 2);
}

TEST(CarSelectBuy, APriceAboveTheBalanceOpensTheShopAndAnEqualOneBuys) {
    struct Case {
        int coins;
        bool bought;
    };
    // Vehicle 1 costs 1000: 999 is one short, 1000 leaves 0 and 1500 leaves 500. In the first case
    // the shop opens and both the balance and the ownership stay as they were.
    for (Case c : {Case{999, false}, Case{1000, true}, Case{1500, true}}) {
        Vehicles v;
        v.prefs->setInt("Coins", c.coins);
        v.prefs->setInt("CarID", 1);
        v.build(VehicleType::Car, 2);
        v.frames(1);
        v.cs->BuyCar();
        EXPECT_EQ(v.cs->Shop->activeSelf(), !c.bought) << c.coins;
        EXPECT_EQ(v.prefs->getInt("Car1"), c.bought ? 3 : 0);
        EXPECT_EQ(v.prefs->getInt("Coins"), c.bought ? c.coins - 1000 : c.coins);
        EXPECT_EQ(v.cs->Lock->activeSelf(), !c.bought);
        EXPECT_EQ(v.cs->Buy->activeSelf(), !c.bought);
        EXPECT_EQ(v.cs->TotalScore->text(), std::to_string(c.bought ? c.coins - 1000 : c.coins));
    }
}

TEST(CarSelectRun, ALockedVehicleStartsNothing) {
    Vehicles v;
    v.build(VehicleType::Car, 3);
    v.frames(1);
    v.cs->NextCar();
    // NextCar has just stored 1. With 0 put back, a SelectCar that wrote the ID before checking
    // ownership would be noticed.
    v.prefs->setInt("CarID", 0);  // the stored choice must stay as it is
    v.cs->SelectCar();
    v.frames(2);
    EXPECT_EQ(v.prefs->getInt("CarID"), 0);
    EXPECT_FALSE(v.cs->Loading->activeSelf());
    EXPECT_EQ(v.loads["MainLevel"] + v.loads["MainLevelNight"], 0);
    EXPECT_FALSE(v.prefs->hasKey(game::kMenuClassKey));
}

TEST(CarSelectRun, AnOwnedVehicleLoadsTheDayOrNightSceneOfItsClass) {
    struct Case {
        VehicleType type;
        int night;
        const char* scene;
        int menuClass;
    };
    // 3 selects the night scene, while 0 and 5 both load the day scene: the stored number has to
    // be compared with 3 and not merely tested for being nonzero.
    for (Case c : {Case{VehicleType::Car, 3, "MainLevelNight", 1}, Case{VehicleType::Car, 0, "MainLevel", 1},
                   Case{VehicleType::Bus, 3, "BusLevelNight", 2}, Case{VehicleType::Bus, 5, "BusLevel", 2}}) {
        Vehicles v;
        std::string cls = game::vehicleTypeName(c.type);
        v.prefs->setInt(cls + "1", 3);
        v.build(c.type, 2);
        v.frames(1);
        v.cs->NextCar();
        // Set after the first frame, because opening the panel writes 3 itself and would cover the
        // day cases.
        v.prefs->setInt("NightMode", c.night);
        v.cs->SelectCar();
        // The loading screen has to show at once, while the scene is checked one frame later.
        EXPECT_TRUE(v.cs->Loading->activeSelf());
        v.frames(1);
        EXPECT_EQ(v.world.activeSceneName(), c.scene);
        EXPECT_EQ(v.prefs->getInt(cls + "ID"), 1);
        EXPECT_EQ(v.prefs->getInt(game::kMenuClassKey), c.menuClass);
    }
}

TEST(CarSelectRun, StartRightAfterANightFlipLoadsWhatTheSwitchShows) {
    for (bool nightOn : {false, true}) {
        Vehicles v;
        v.prefs->setInt("Car0", 3);
        v.build(VehicleType::Car, 1);
        eng::ui::Toggle* night = nullptr;
        {
            eng::World::BuildScope scope(v.world);
            eng::GameObject* levels = v.object("Levels");
            night = v.object("Night", levels)->addComponent<eng::ui::Toggle>();
            // isOn_ is set directly to the opposite of what is wanted, so that setIsOn below is a
            // real change for the listener to carry into NightMode.
            night->isOn_ = !nightOn;
            auto* ls = levels->addComponent<LevelSelect>();
            ls->nightMode = night;
            night->onValueChanged.addListener([ls] { ls->SetNightMode(); });
        }
        v.prefs->setInt("NightMode", nightOn ? 0 : 3);
        v.frames(1);
        night->setIsOn(nightOn);
        v.frames(2);
        v.cs->SelectCar();
        v.frames(1);
        EXPECT_EQ(v.world.activeSceneName(), nightOn ? "MainLevelNight" : "MainLevel");
        EXPECT_EQ(v.prefs->getInt("NightMode"), nightOn ? 3 : 0);
    }
}

TEST(CarSelectGo, TheGoButtonIsInteractableExactlyWhileTheVehicleIsOwned) {
    Vehicles v;
    v.prefs->setInt("Car0", 3);
    v.prefs->setInt("Coins", 5000);
    v.build(VehicleType::Car, 2);
    auto* go = v.object("Go", v.panel)->addComponent<eng::ui::Button>();
    v.cs->Go = &go->gameObject();
    v.frames(1);
    EXPECT_TRUE(go->interactable);
    // No frame runs between a press and its check, so the button has to change within NextCar and
    // BuyCar themselves.
    v.cs->NextCar();
    EXPECT_FALSE(go->interactable) << "car 1 is for sale";
    v.cs->BuyCar();
    EXPECT_TRUE(go->interactable);
}

TEST(CarSelectCarPanel, SelectingAnOwnedCarLeadsToTheLevels) {
    Vehicles v;
    v.prefs->setInt("Car0", 3);
    v.build(VehicleType::Car, 2);
    v.frames(1);
    v.cs->NextCar();  // car 1 is not owned
    v.cs->OnSelectCar();
    EXPECT_TRUE(v.hub->CarSelectOBJ->activeSelf());
    EXPECT_FALSE(v.hub->levelselectobj->activeSelf());
    v.cs->PrevCar();
    // 5 is outside this list of two, so reading 0 afterwards shows that OnSelectCar stored the ID
    // on display.
    v.prefs->setInt("CarID", 5);
    v.cs->OnSelectCar();
    EXPECT_EQ(v.prefs->getInt("CarID"), 0);
    EXPECT_FALSE(v.hub->CarSelectOBJ->activeSelf());
    EXPECT_TRUE(v.hub->levelselectobj->activeSelf());
}

TEST(CarSelectCarPanel, SteppingHandsTheNewCarToTheRimShop) {
    Vehicles v;
    v.build(VehicleType::Car, 3);
    auto* shop = v.object("Rims")->addComponent<game::RingSport>();
    v.cs->ringSport = shop;
    v.frames(1);
    v.cs->NextCar();
    // Checked without a further frame: the shop has to hold the new car when NextCar returns, or
    // rims and paint would still go to the one taken away.
    EXPECT_EQ(shop->carID, 1);
    ASSERT_TRUE(shop->carRings);
    EXPECT_EQ(&shop->carRings->gameObject(), v.world.findWithTag("Player"));
}

TEST(CarSelectOtherClasses, BusPanelsIgnoreSelectAndTheRimShop) {
    Vehicles v;
    // Bus 0 is owned, so when OnSelectCar leads nowhere the class is the reason and not a lock.
    v.prefs->setInt("Bus0", 3);
    v.build(VehicleType::Bus, 3);
    auto* own = v.object("BusCards");
    for (int i = 0; i < 3; ++i) v.object("Card" + std::to_string(i), own, false);
    v.cs->details = own;
    auto* shop = v.object("Rims")->addComponent<game::RingSport>();
    v.cs->ringSport = shop;
    v.frames(2);
    // 7 matches no vehicle here and survives NextCar only if the bus panel leaves the shop alone.
    // It is set after the opening frames so that they cannot affect it.
    shop->carID = 7;
    v.cs->OnSelectCar();
    EXPECT_TRUE(v.hub->CarSelectOBJ->activeSelf());
    EXPECT_FALSE(v.hub->levelselectobj->activeSelf());
    v.cs->NextCar();
    EXPECT_EQ(shop->carID, 7);
    EXPECT_FALSE(v.world.findWithTag("Player")->getComponent<game::CarRings>()) << "buses get no rims";
    EXPECT_TRUE(own->children()[1]->activeSelf()) << "the class's own cards";
    EXPECT_EQ(v.visibleCards(), std::vector<int>{}) << "the hub's car cards stay hidden";
}

TEST(CarSelectBuy, AVehicleWithoutAPriceIsNotForSale) {
    Vehicles v;
    v.prefs->setInt("Coins", 5000);
    v.prefs->setInt("CarID", 2);
    v.build(VehicleType::Car, 3);
    // Two prices for three vehicles leave index 2 without one. The 5000 coins would cover the 2000
    // it had, so the refusal comes from the missing entry and not from the balance.
    v.cs->Values.resize(2);
    v.frames(1);
    EXPECT_EQ(v.cs->CarValue->text(), "-");
    v.cs->BuyCar();
    EXPECT_EQ(v.prefs->getInt("Car2"), 0);
    EXPECT_EQ(v.prefs->getInt("Coins"), 5000);
    EXPECT_TRUE(eng::Log::get().contains("has no price for vehicle 2"));
}

}  // namespace
