/*
 * Builds a level-choice panel in a simulated world and checks how it turns stored progress into
 * locks, best times, stars and highlights, and what a press writes back. Stored values are set
 * before the first frame, because the panel fills itself in when it starts. Car panels stay open
 * after a press, whereas bus and truck panels hand over to the vehicle panel. The night-mode tests
 * follow the value both ways: the switch shows what is stored, and a flip reaches the store after
 * a short wait or when the panel closes.
 */
#include "frontend_fixture.h"

#include "game/frontend/level_select.h"

using game::LevelSelect;
using game::VehicleType;

namespace {

class Levels : public ft::MenuWorld {
public:
    /// A level panel with `n` levels: lock, best-time label, star group (three pictures) and
    /// button each, the night toggle and the vehicle panel it leads to.
    LevelSelect* build(VehicleType type, int n) {
        // Keeps the panel from waking until the function returns, when its lists are filled and
        // the toggle is wired.
        eng::World::BuildScope scope(world);
        panel = object("Levels");
        vehicles = object("Vehicles", nullptr, false);
        auto* toggleObj = object("Night", panel);
        night = toggleObj->addComponent<eng::ui::Toggle>();
        night->isOn_ = false;
        ls = panel->addComponent<LevelSelect>();
        ls->vehicleType = type;
        ls->LevelSelectMenu = panel;
        ls->CarSelectMenu = vehicles;
        ls->nightMode = night;
        // The listener reaches the panel through the member ls, which is already assigned at this
        // point, so a flip in a test takes the same path as one by the player.
        night->onValueChanged.addListener([this] { ls->SetNightMode(); });
        for (int i = 0; i < n; ++i) {
            eng::GameObject* button = object("Level" + std::to_string(i), panel);
            // Grey is neither the green of a marked button nor the white of a cleared one, so a
            // test can tell an untouched button from one that was repainted.
            button->addComponent<eng::ui::Image>()->color = eng::Color(0.5f, 0.5f, 0.5f, 1);
            ls->list.push_back(button);
            ls->Locks.push_back(object("Lock", button));
            ls->bestTime.push_back(text("Best", button));
            eng::GameObject* group = object("Stars", button);
            // The pictures start hidden, and the child at index k is named Star k + 1.
            for (int k = 0; k < 3; ++k) object("Star" + std::to_string(k + 1), group, false);
            ls->stars.push_back(group);
        }
        return ls;
    }
    bool locked(int i) const { return ls->Locks[i]->activeSelf(); }
    bool star(int level, int child) const { return ls->stars[level]->children()[child]->activeSelf(); }
    eng::Color colour(int i) const { return ls->list[i]->getComponent<eng::ui::Image>()->color; }
    void press(int i) {
        // Selects the button first, as a click would, so that LoadLevel runs with it as the
        // current selection.
        eng::ui::EventSystem::ensure(world).setSelectedGameObject(ls->list[i].get());
        ls->LoadLevel(i);
    }

    eng::GameObject *panel = nullptr, *vehicles = nullptr;
    eng::ui::Toggle* night = nullptr;
    LevelSelect* ls = nullptr;
};

TEST(LevelSelectStart, LocksOpenForTheUnlockedCountOfItsOwnClass) {
    struct Case {
        VehicleType type;
        const char* key;
        int count;
    };
    for (Case c : {Case{VehicleType::Car, "CarLevelNum", 1}, Case{VehicleType::Bus, "BusLevelNum", 3},
                   Case{VehicleType::Truck, "TruckLevelNum", 25}}) {
        Levels l;
        // For the car row the next line overwrites this value. For the bus row it stays 2, so a
        // panel reading the wrong key would lock level 2, which a bus count of 3 leaves open.
        l.prefs->setInt("CarLevelNum", 2);  // another class's count must not matter
        l.prefs->setInt(c.key, c.count);
        l.build(c.type, 5);
        l.frames(1);
        EXPECT_EQ(l.ls->temp, c.count);
        // A count of n opens indexes 0 to n - 1. With 25 unlocked and five levels all of them
        // open, and temp keeps the full 25.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(l.locked(i), i >= c.count) << c.key << " level " << i;
    }
}

TEST(LevelSelectStart, BestTimesReadMinutesAndWholeSeconds) {
    struct Case {
        float minutes, seconds;
        const char* shown;
    };
    // Seconds are cut, not rounded: 9.99 shows as 09 and 5.8 as 05. Both parts are padded to two
    // digits.
    const Case cases[] = {{0, 9.99f, "00:09"}, {1, 5.8f, "01:05"}, {12, 30.2f, "12:30"}, {0, 0, "00:00"},
                          {10, 10, "10:10"}};
    for (VehicleType type : {VehicleType::Car, VehicleType::Truck}) {
        Levels l;
        std::string prefix = type == VehicleType::Car ? "Car" : "Truck";
        for (int i = 0; i < 5; ++i) {
            if (cases[i].minutes == 0 && cases[i].seconds == 0) continue;  // never finished: absent keys
            // Starting at level 10 gives the keys a two-digit ending, such as CarMinutes10, so the
            // whole index has to go into the key.
            l.prefs->setFloat(prefix + "Minutes" + std::to_string(i + 10), cases[i].minutes);
            l.prefs->setFloat(prefix + "Seconds" + std::to_string(i + 10), cases[i].seconds);
        }
        l.build(type, 15);
        l.frames(1);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(l.ls->bestTime[i + 10]->text(), cases[i].shown) << prefix << i;
    }
}

TEST(LevelSelectStart, StarsShowTheMatchingPictureOnCarPanelsOnly) {
    // A stored count of n shows the picture at index n - 1: 3 shows index 2 and 1 shows index 0.
    // Neither -1 nor 7 names a picture, so those groups stay hidden.
    Levels car;
    car.prefs->setInt("Stars0", 3);
    car.prefs->setInt("Stars1", 1);
    car.prefs->setInt("Stars2", -1);
    car.prefs->setInt("Stars3", 7);  // no such picture
    car.build(VehicleType::Car, 4);
    car.ls->stars[0]->children()[0]->setActive(true);  // scene state of the other pictures stays
    car.frames(1);
    EXPECT_TRUE(car.star(0, 2));
    EXPECT_TRUE(car.star(0, 0));
    EXPECT_FALSE(car.star(0, 1));
    EXPECT_TRUE(car.star(1, 0));
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(car.star(2, k));
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(car.star(3, k));
    EXPECT_TRUE(eng::Log::get().contains("Play Level!"));

    // The star keys carry no class name, so a bus panel finds the same Stars0 and has to ignore
    // it.
    Levels bus;
    bus.prefs->setInt("Stars0", 3);
    bus.build(VehicleType::Bus, 2);
    bus.frames(1);
    EXPECT_FALSE(bus.star(0, 2));
}

TEST(LevelSelectPress, ALockedLevelDoesNothing) {
    Levels l;
    l.prefs->setInt("CarLevelNum", 1);
    l.build(VehicleType::Car, 3);
    l.frames(1);
    l.press(1);
    EXPECT_FALSE(l.prefs->hasKey("CarLevelID"));
    EXPECT_FLOAT_EQ(l.colour(1).g, 0.5f);
}

TEST(LevelSelectPress, AnIndexNamingNoLevelChangesNothing) {
    // A button wired with a negative index must not record a level no panel has.
    for (VehicleType type : {VehicleType::Car, VehicleType::Bus, VehicleType::Truck}) {
        Levels l;
        std::string cls = game::vehicleTypeName(type);
        // All three levels are unlocked, so a refusal below can come only from the index. A check
        // against the count alone would let -1 through, since -1 is less than 3.
        l.prefs->setInt(cls + "LevelNum", 3);
        l.build(type, 3);
        l.frames(1);
        const eng::Color before = l.colour(0);
        // Called directly because press would first index the button list with -1.
        l.ls->LoadLevel(-1);
        EXPECT_FALSE(l.prefs->hasKey(cls + "LevelID")) << cls;
        EXPECT_TRUE(l.panel->activeSelf()) << cls;
        EXPECT_FALSE(l.vehicles->activeSelf()) << cls;
        EXPECT_EQ(l.colour(0), before) << cls;
    }
}

TEST(LevelSelectPress, CarLevelsHighlightThePressedButtonAndStay) {
    Levels l;
    l.prefs->setInt("CarLevelNum", 3);
    l.build(VehicleType::Car, 3);
    l.frames(1);
    l.press(2);
    // The second press on the same button must leave it green; it does not work as a switch.
    l.press(2);
    EXPECT_EQ(l.prefs->getInt("CarLevelID"), 2);
    EXPECT_EQ(l.colour(2), eng::Color(0, 1, 0, 1));
    // After a press the other buttons are white, not their original grey: LoadLevel repaints the
    // whole row before or while it marks one.
    EXPECT_EQ(l.colour(0), eng::colors::white);
    EXPECT_EQ(l.colour(1), eng::colors::white);
    l.press(0);
    EXPECT_EQ(l.colour(0), eng::Color(0, 1, 0, 1));
    EXPECT_EQ(l.colour(2), eng::colors::white);
    EXPECT_TRUE(l.panel->activeSelf());
    EXPECT_FALSE(l.vehicles->activeSelf());
}

TEST(LevelSelectStart, TheCarGridMarksTheLevelStartWillPlay) {
    struct Case {
        VehicleType type;
        int stored;
        int marked;  // -1: none
    };
    for (Case c : {Case{VehicleType::Car, 2, 2}, Case{VehicleType::Car, 9, -1}, Case{VehicleType::Car, -1, -1},
                   Case{VehicleType::Bus, 2, -1}}) {
        Levels l;
        l.prefs->setInt(c.type == VehicleType::Car ? "CarLevelID" : "BusLevelID", c.stored);
        l.build(c.type, 4);
        l.frames(1);
        // At start the unmarked buttons keep their grey, unlike after a press. A stored 9 or -1
        // lies outside the four levels and marks none, and the bus panel marks none even with a
        // valid id.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(l.colour(i), i == c.marked ? eng::Color(0, 1, 0, 1) : eng::Color(0.5f, 0.5f, 0.5f, 1))
                << c.stored << " button " << i;
    }
}

TEST(LevelSelectPress, BusAndTruckLevelsMoveOnToTheVehiclePanel) {
    for (auto [type, key] : {std::pair{VehicleType::Bus, "BusLevelID"}, std::pair{VehicleType::Truck, "TruckLevelID"}}) {
        Levels l;
        // Two unlocked levels make index 1 the last one open, so the press is accepted right at
        // the edge.
        l.prefs->setInt(std::string(game::vehicleTypeName(type)) + "LevelNum", 2);
        l.build(type, 3);
        l.frames(1);
        l.press(1);
        EXPECT_EQ(l.prefs->getInt(key), 1);
        EXPECT_TRUE(l.vehicles->activeSelf());
        EXPECT_FALSE(l.panel->activeSelf());
    }
}

TEST(NightMode, ToggleShowsTheStoredModeAndSavesAfterAThirdOfASecond) {
    Levels l;
    l.prefs->setInt("NightMode", 3);
    l.build(VehicleType::Car, 1);
    l.frames(1);
    EXPECT_TRUE(l.night->isOn());
    l.night->setIsOn(false);
    // Night mode is stored as 3 for on and 0 for off. After 0.25 seconds the old 3 must still be
    // there; after about 0.35 the new 0 must have replaced it.
    l.seconds(0.25f);
    EXPECT_EQ(l.prefs->getInt("NightMode"), 3);
    l.seconds(0.1f);
    EXPECT_EQ(l.prefs->getInt("NightMode"), 0);
}

TEST(NightMode, TwoSwitchesWithinTheWaitLeaveTheLastState) {
    for (bool finalState : {true, false}) {
        Levels l;
        // The store starts with the opposite of the final state, so the last check cannot pass
        // unless a save took place.
        l.prefs->setInt("NightMode", finalState ? 0 : 3);
        l.build(VehicleType::Car, 1);
        l.frames(1);
        l.night->setIsOn(finalState);
        l.frames(6);
        l.night->setIsOn(!finalState);
        l.frames(3);
        l.night->setIsOn(finalState);
        l.seconds(0.5f);
        EXPECT_EQ(l.prefs->getInt("NightMode"), finalState ? 3 : 0);
    }
}

TEST(NightMode, TheShownSwitchFollowsTheStoreExceptWhileItsOwnFlipSaves) {
    Levels l;
    l.build(VehicleType::Car, 1);
    l.frames(1);
    EXPECT_FALSE(l.night->isOn());
    // A showroom vehicle built meanwhile writes night mode on: the switch shows it.
    l.prefs->setInt("NightMode", 3);
    l.frames(1);
    EXPECT_TRUE(l.night->isOn());
    l.night->setIsOn(false);
    // The store still says on while the switch says off. Copying the store into the switch on
    // every frame would undo the flip here, so that copying has to pause while a save is pending.
    l.frames(5);
    EXPECT_FALSE(l.night->isOn()) << "the player's flip is not undone while it waits to be saved";
    l.seconds(0.5f);
    EXPECT_FALSE(l.night->isOn());
    EXPECT_EQ(l.prefs->getInt("NightMode"), 0);
}

TEST(NightMode, BackWithinTheWaitKeepsTheFlip) {
    Levels l;
    l.prefs->setInt("NightMode", 3);
    l.build(VehicleType::Car, 1);
    l.frames(1);
    l.night->setIsOn(false);
    l.frames(2);
    // Closing the panel cuts the wait short. The flip has to be written at that moment; otherwise
    // reopening would read the old 3 and turn the switch back on.
    l.panel->setActive(false);
    l.frames(1);
    EXPECT_EQ(l.prefs->getInt("NightMode"), 0);
    l.panel->setActive(true);
    l.frames(1);
    EXPECT_FALSE(l.night->isOn());
}

}  // namespace
