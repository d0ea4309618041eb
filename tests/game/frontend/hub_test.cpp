/*
 * Drives the splash screen, the hub, the parallax background and the menu-return component in a
 * simulated world, then checks what they leave in the stored preferences, the scene and the list
 * of opened pages. The tests share one pattern: stored values first, then the objects, then frames
 * or a direct call, then the checks. That order matters because the hub writes its first-run
 * values while it is being built, and the splash and menu-return components act on stored values
 * by the first frame. Table-driven tests make a fresh world for each row, so nothing stored or
 * shown by one row reaches the next.
 */
#include "frontend_fixture.h"

#include "game/frontend/car_select.h"
#include "game/state/keys.h"

#include <limits>
#include <memory>

using game::MainUtility;

namespace {

// The panel pointers stay null until buildHub runs, so tests of the splash screen, the parallax
// and the menu return use this class as a bare world and leave them alone.
class Hub : public ft::MenuWorld {
public:
    /// A main-menu scene: the hub with its panels, built as a scene load would build it.
    MainUtility* buildHub(int startingScore = 1000) {
        // Holds back the hub's wake-up until the function returns. Without the scope the hub would
        // wake inside addComponent, before its panels and its starting score are assigned below.
        eng::World::BuildScope scope(world);
        canvas = object("Canvas");
        mainPanel = object("MainMenu", canvas);
        settButton = object("Settings", canvas);
        carPanel = object("CarSelect", canvas, false);
        levels = object("LevelSelect", canvas, false);
        loading = object("Loading", canvas, false);
        about = object("About", canvas, false);
        hub = object("Hub")->addComponent<MainUtility>();
        hub->Loading = loading;
        hub->MainMenuOBJ = mainPanel;
        hub->CarSelectOBJ = carPanel;
        hub->levelselectobj = levels;
        hub->sett_btn = settButton;
        hub->aboutus = about;
        hub->startingScore = startingScore;
        return hub;
    }

    eng::GameObject *canvas = nullptr, *mainPanel = nullptr, *settButton = nullptr, *carPanel = nullptr,
                    *levels = nullptr, *loading = nullptr, *about = nullptr;
    MainUtility* hub = nullptr;
};

TEST(Splash, FirstLaunchCountsAndLoadsTheMenuAfterThreeSeconds) {
    Hub h;
    h.object("Splash")->addComponent<game::splash_screen>();
    h.frames(1);
    EXPECT_EQ(h.prefs->getInt("Rate"), 1);
    EXPECT_EQ(h.prefs->getInt("Played"), 1);
    // The two steps straddle the three-second limit: about 2.9 seconds must not load the menu,
    // about 3.1 must have loaded it exactly once.
    h.seconds(2.9f);
    EXPECT_EQ(h.loads["MainMenu"], 0);
    h.seconds(0.2f);
    EXPECT_EQ(h.loads["MainMenu"], 1);
    EXPECT_EQ(h.world.activeSceneName(), "MainMenu");
}

TEST(Splash, SecondLaunchKeepsADeclinedRateAndCountsOn) {
    Hub h;
    // A stored 0 means the player declined, which differs from an absent key: the first launch
    // turns absent into 1, while this 0 has to survive.
    h.prefs->setInt("Rate", 0);
    h.prefs->setInt("Played", 1);
    h.prefs->setInt(game::kMenuClassKey, 2);
    h.object("Splash")->addComponent<game::splash_screen>();
    h.frames(1);
    EXPECT_EQ(h.prefs->getInt("Rate"), 0);
    EXPECT_EQ(h.prefs->getInt("Played"), 2);
    EXPECT_FALSE(h.prefs->hasKey(game::kMenuClassKey)) << "a new launch opens on the main menu";
}

TEST(HubCreation, FirstRunWritesItsValuesInOrderEndingWithTheCoins) {
    Hub h;
    std::vector<std::string> written;
    // The hook goes in before the hub exists because the first-run writes happen inside buildHub;
    // no frame is run here. The comparison below is of whole vectors, so an added, missing or
    // reordered write fails the test.
    h.prefs->setWriteHook([&](const std::string& k) { written.push_back(k); });
    h.buildHub();
    EXPECT_EQ(MainUtility::instance.get(), h.hub);
    EXPECT_EQ(written, (std::vector<std::string>{"FirstRun", "CarLevelNum", "BusLevelNum", "TruckLevelNum",
                                                 "AmbientSound", "Sea", "Car0", "Bus0", "Truck0", "Coins"}));
    EXPECT_EQ(h.prefs->getInt("Coins"), 1000);
    EXPECT_EQ(h.platform->screenWidth(), 1280);
    EXPECT_EQ(h.platform->screenHeight(), 720);
}

TEST(HubCreation, AnInitialisedStoreIsLeftAloneEvenWithoutCoins) {
    Hub h;
    // The presence of this marker decides, not the presence of coins. The 5000 passed below is
    // therefore ignored, and the absent balance reads as 0.
    h.prefs->setInt("FirstRun", 3);
    h.buildHub(5000);
    EXPECT_EQ(h.prefs->getInt("Coins"), 0);
    EXPECT_FALSE(h.prefs->hasKey("Car0"));
}

TEST(HubFrames, EachPressOfEAddsFourteenThousandCoins) {
    Hub h;
    h.buildHub();
    for (int press = 1; press <= 2; ++press) {
        h.input->setKey("E", true);
        h.frames(1);
        h.input->setKey("E", false);
        h.frames(3);  // holding or releasing adds nothing more
        // With the starting 1000, the balance is 15000 after the first press and 29000 after the
        // second.
        EXPECT_EQ(h.prefs->getInt("Coins"), 1000 + press * 14000);
    }
}

TEST(HubFrames, StoredCountersHoldAtTheLimits) {
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    Hub h;
    // Marks the store as initialised, so that building the hub does not replace the near-limit
    // balance with the starting score.
    h.prefs->setInt("FirstRun", 3);
    h.prefs->setInt("Played", kMax);
    // Five below the maximum: adding the key's 14000 would overflow an int, so the sum has to stop
    // at the maximum.
    h.prefs->setInt("Coins", kMax - 5);
    h.object("Splash")->addComponent<game::splash_screen>();
    h.buildHub();
    h.input->setKey("E", true);
    h.frames(1);
    EXPECT_EQ(h.prefs->getInt("Played"), kMax);
    EXPECT_EQ(h.prefs->getInt("Coins"), kMax) << "the developer key never wraps the balance to a debt";

    Hub low;
    // Class numbers start at 1 while panels are indexed from 0. Subtracting 1 from the smallest
    // int has no valid result, so the range has to be checked before the class is turned into an
    // index.
    low.prefs->setInt(game::kMenuClassKey, kMin);
    low.object("Return")->addComponent<game::MenuReturn>();
    low.frames(2);  // a class far below the first opens the main menu, as any unknown one does
    EXPECT_FALSE(low.prefs->hasKey(game::kMenuClassKey));
}

TEST(HubCreation, AStoreThatIsNotSavingSaysSoOnTheMainMenu) {
    for (bool saving : {true, false}) {
        SCOPED_TRACE(saving);
        Hub h;
        if (!saving)  // a folder that cannot exist: the store runs in memory and says why
            h.prefs = h.world.addService(std::make_unique<eng::Prefs>("/proc/no/such/folder/prefs.db"));
        eng::ui::Text* status = nullptr;
        {
            // Scopes nest: buildHub closes its own scope before storeStatus is assigned, so this
            // outer one is what keeps the hub asleep until the label is wired.
            eng::World::BuildScope scope(h.world);  // the hub wakes when the whole scene is built
            status = h.text("StoreStatus");
            status->gameObject().setActive(false);
            h.buildHub()->storeStatus = status;
        }
        EXPECT_EQ(status->gameObject().activeSelf(), !saving);
        // Finding the phrase at position 0 is a starts-with test; the reason that follows it is
        // left open. With a working store the label must stay hidden and must not carry the
        // phrase.
        EXPECT_EQ(status->text().rfind("progress is not being saved: ", 0) == 0, !saving) << status->text();
    }
}

TEST(HubFrames, TheSettingsButtonFollowsTheMainMenuPanelWhateverElseShowsIt) {
    Hub h;
    h.buildHub();
    h.frames(1);
    EXPECT_TRUE(h.settButton->activeSelf());
    h.hub->SetFalse(h.mainPanel);
    h.frames(1);
    EXPECT_FALSE(h.settButton->activeSelf());
    // Shows the button behind the hub's back. The next frame hides it again, so its state is
    // derived from the panel on every frame and not just when SetTrue or SetFalse is called.
    h.settButton->setActive(true);
    h.frames(1);
    EXPECT_FALSE(h.settButton->activeSelf());
    h.hub->SetTrue(h.mainPanel);
    h.frames(1);
    EXPECT_TRUE(h.settButton->activeSelf());
}

TEST(HubOperations, PanelsShowHideAndToggle) {
    Hub h;
    h.buildHub();
    h.hub->ToggleObject(h.about);
    EXPECT_TRUE(h.about->activeSelf());
    h.hub->ToggleObject(h.about);
    EXPECT_FALSE(h.about->activeSelf());
    h.hub->AboutUs();
    EXPECT_TRUE(h.about->activeSelf());
    // Nothing is checked after these two calls; the test passes if neither dereferences the null
    // pointer.
    h.hub->SetTrue(nullptr);  // an unwired button does nothing
    h.hub->ToggleObject(nullptr);
}

TEST(HubOperations, RatePanelAnswers) {
    Hub h;
    h.buildHub();
    h.prefs->setInt("Rate", 1);
    h.prefs->setInt("Played", 4);
    // Postponing restarts the launch count and keeps Rate at 1, so the question remains open. The
    // other two answers close it by setting Rate to 0.
    h.hub->laterpressed();
    EXPECT_EQ(h.prefs->getInt("Played"), 0);
    EXPECT_EQ(h.prefs->getInt("Rate"), 1);
    h.hub->nothankspressed();
    EXPECT_EQ(h.prefs->getInt("Rate"), 0);
    // Puts the question back, so that the 0 read after ratepressed is its own work and not left
    // over from nothankspressed.
    h.prefs->setInt("Rate", 1);
    h.hub->ratepressed();
    EXPECT_EQ(h.prefs->getInt("Rate"), 0);
    ASSERT_EQ(h.platform->openedURLs.size(), 1u);
    EXPECT_EQ(h.platform->openedURLs[0], "market://details?id=com.kerbwell.parking");
}

TEST(HubOperations, StorePagesComeFromTheSettingsAndCanBeReplaced) {
    // One store button: the hub method it calls, the setting that replaces its page, and the page
    // opened when that setting is absent. The method is held as a member pointer so that one loop
    // can run all four.
    struct Case {
        void (MainUtility::*op)();
        const char* setKey;
        std::string defaultUrl;
    };
    const Case cases[] = {
        {&MainUtility::RateUs, "store.game", "market://details?id=com.kerbwell.parking"},
        {&MainUtility::MoreGames, "store.publisher", "market://search?q=pub:Kerbwell"},
        {&MainUtility::Crosspromo_zorpel, "store.zorpel", "market://details?id=com.kerbwell.zorpel"},
        {&MainUtility::Crosspromo_quintaro, "store.quintaro", "market://details?id=com.kerbwell.quintaro"},
    };
    for (const Case& c : cases) {
        {
            Hub h;
            h.buildHub();
            (h.hub->*c.op)();
            // Stops the test here if the count is wrong, because the next line indexes the list.
            ASSERT_EQ(h.platform->openedURLs.size(), 1u) << c.setKey;
            EXPECT_EQ(h.platform->openedURLs[0], c.defaultUrl);
        }
        {
            Hub h;
            eng::AppOptions o;
            o.extra[c.setKey] = "https://example.org/page";
            // The replacement page is installed before the hub is built and used, and the button
            // must then open it unchanged.
            game::installFrontend(h.world, o);
            h.buildHub();
            (h.hub->*c.op)();
            ASSERT_EQ(h.platform->openedURLs.size(), 1u) << c.setKey;
            EXPECT_EQ(h.platform->openedURLs[0], "https://example.org/page");
        }
    }
}

TEST(HubOperations, AnotherAppIdentifierMovesTheGamePage) {
    Hub h;
    eng::AppOptions o;
    o.extra["app.id"] = "org.example.parking";
    game::installFrontend(h.world, o);
    h.buildHub();
    h.hub->RateUs();
    EXPECT_EQ(h.platform->openedURLs.at(0), "market://details?id=org.example.parking");
    EXPECT_EQ(h.platform->appIdentifier, "org.example.parking");
}

TEST(HubOperations, LoadLevelShowsTheOverlayAndLoadsByName) {
    Hub h;
    h.buildHub();
    h.hub->LoadLevel("BusLevel");
    // The overlay is checked before any frame runs, since it has to be visible while the load is
    // pending; the active scene changes on the following frame.
    EXPECT_TRUE(h.loading->activeSelf());
    h.frames(1);
    EXPECT_EQ(h.world.activeSceneName(), "BusLevel");
}

TEST(HubOperations, VideoButtonWithoutAnAdvertManagerIsHarmless) {
    Hub h;
    h.buildHub();
    h.hub->Ad_btnClicked();
    EXPECT_TRUE(eng::Log::get().contains("no advert manager"));
}

TEST(Parallax, OffsetFollowsGameTimeFromItsStart) {
    Hub h;
    eng::GameObject* bg = h.object("Background");
    auto* img = bg->addComponent<eng::ui::Image>();
    auto* p = bg->addComponent<game::Parallax>();
    p->start_ = 0.25f;
    p->offset.y = 0.5f;
    h.seconds(2);
    // Reads the world's own clock instead of assuming exactly 2 seconds. At t = 2 the horizontal
    // offset is 0.25 + 2 * 0.5 = 1.25, while the vertical one keeps the value set above.
    float t = h.world.time().time;
    EXPECT_NEAR(img->textureOffset.x, 0.25f + t * 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(img->textureOffset.y, 0.5f);
}

TEST(MenuReturn, OpensThePanelOfTheClassLastPlayedOnce) {
    struct Case {
        int stored;
        int openPanel;  // -1: the main menu stays
    };
    for (Case c : {Case{0, -1}, Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{7, -1}}) {
        Hub h;
        // A 0 in the table means no key is written at all, which is the state after an ordinary
        // launch.
        if (c.stored) h.prefs->setInt(game::kMenuClassKey, c.stored);
        eng::GameObject* main = h.object("Main");
        std::vector<eng::GameObject*> panels{h.object("Car", nullptr, false), h.object("Bus", nullptr, false),
                                             h.object("Truck", nullptr, false)};
        auto* r = h.object("Return")->addComponent<game::MenuReturn>();
        r->mainPanel = main;
        for (auto* p : panels) r->classPanels.push_back(p);
        h.frames(1);
        // Class n opens panel n - 1: a stored 2 opens the second panel and hides the main one.
        // Class 7 has no panel, so the main menu stays, yet the key is still removed and cannot
        // act on the next visit.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(panels[i]->activeSelf(), i == c.openPanel) << c.stored;
        EXPECT_EQ(main->activeSelf(), c.openPanel < 0) << c.stored;
        EXPECT_FALSE(h.prefs->hasKey(game::kMenuClassKey));
    }
}

TEST(MenuReturn, PanelsCreatedWithTheSceneAreHiddenBeforeTheyStart) {
    Hub h;
    h.prefs->setInt("FirstRun", 3);
    h.prefs->setInt("NightMode", 0);
    game::CarSelect* panel = nullptr;
    ft::StandInModel* car = h.model("Car0");
    {
        eng::World::BuildScope scope(h.world);
        eng::GameObject* obj = h.object("BusSelect");
        panel = obj->addComponent<game::CarSelect>();
        panel->vType = game::VehicleType::Bus;
        panel->cars = {car};
        auto* r = h.object("Hub")->addComponent<game::MenuReturn>();
        r->hideOnWake.push_back(obj);
    }
    // The stored 0 has become 3, which shows that the panel did wake with the scene before it was
    // hidden. The model's build count then tells waking from starting: it stays 0 until the panel
    // is activated.
    EXPECT_EQ(h.prefs->getInt("NightMode"), 3) << "created with the scene";
    EXPECT_FALSE(panel->gameObject().activeSelf());
    h.frames(2);
    EXPECT_EQ(car->built, 0) << "not started while hidden";
    panel->gameObject().setActive(true);
    h.frames(1);
    EXPECT_EQ(car->built, 1);
}

TEST(MenuReturn, AnEmptyShowroomGetsTheStoredVehicleOfTheClassLastPlayed) {
    struct Case {
        int menuClass;
        const char* shown;
    };
    // Class 0 falls back to cars, and CarID 1 picks Car1. Class 2 is the bus, for which no BusID
    // is stored, so the id reads as 0 and picks Bus0; the car's id must not leak into it.
    for (Case c : {Case{0, "Car1"}, Case{2, "Bus0"}}) {
        Hub h;
        h.prefs->setInt("CarID", 1);
        h.prefs->setInt(game::kMenuClassKey, c.menuClass);
        std::vector<game::CarSelect*> panels;
        auto* r = h.object("Hub")->addComponent<game::MenuReturn>();
        for (const char* cls : {"Car", "Bus"}) {
            auto* p = h.object(std::string(cls) + "Select", nullptr, false)->addComponent<game::CarSelect>();
            p->vType = std::string(cls) == "Car" ? game::VehicleType::Car : game::VehicleType::Bus;
            p->cars = {h.model(std::string(cls) + "0"), h.model(std::string(cls) + "1")};
            r->vehicleSelects.push_back(p);
        }
        h.frames(2);
        ASSERT_EQ(h.playerCount(), 1) << c.menuClass;
        EXPECT_EQ(h.world.findWithTag("Player")->name(), c.shown);
    }
}

}  // namespace
