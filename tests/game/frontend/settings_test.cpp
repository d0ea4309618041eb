/*
 * Checks the settings panel, the control choice, the stored-choice marks and the full-screen
 * switch by flipping toggles or calling button methods and reading the store, the labels and the
 * simulated platform. Sound, sea and colour toggles save after a short wait, or earlier if the
 * panel closes or the scene changes, whereas quality and full screen take effect at once. A chosen
 * resolution is just stored here and leaves the menu's screen size alone. Switches are stored as 3
 * for on and 0 for off.
 */
#include "frontend_fixture.h"

#include "game/frontend/full_screen.h"
#include "game/frontend/settings.h"

using game::Settings;

namespace {

// Holds the panel and the three toggles with a delayed save. The full-screen toggle is not part of
// build; its test creates and assigns one itself.
class Screen : public ft::MenuWorld {
public:
    Settings* build() {
        // Lets the panel wake only once its toggles and labels are assigned.
        eng::World::BuildScope scope(world);
        eng::GameObject* panel = object("Settings");
        s = panel->addComponent<Settings>();
        ambient = toggle("Ambient", panel, [this] { s->Set_AmbientSound(); });
        sea = toggle("Sea", panel, [this] { s->Set_Sea(); });
        amplify = toggle("Amplify", panel, [this] { s->amplifyColor_Sea(); });
        s->AmbientSound = ambient;
        s->Sea = sea;
        s->amplifyColor = amplify;
        s->resolutionState = text("Resolution", panel);
        s->qualityState = text("Quality", panel);
        // A marker text: a label that still reads "scene" after the first frame was left alone by
        // the panel.
        s->resolutionState->setText("scene");
        s->qualityState->setText("scene");
        return s;
    }
    eng::ui::Toggle* toggle(const std::string& name, eng::GameObject* parent, std::function<void()> onChange) {
        auto* t = object(name, parent)->addComponent<eng::ui::Toggle>();
        // The listener is attached to a toggle that already exists in the world, so setIsOn in a
        // test reaches the Settings method just as a player's click would.
        t->onValueChanged.addListener(std::move(onChange));
        return t;
    }
    Settings* s = nullptr;
    eng::ui::Toggle *ambient = nullptr, *sea = nullptr, *amplify = nullptr;
};

TEST(SettingsStart, AFreshlyInitialisedStoreShowsTheDefaults) {
    Screen sc;
    sc.prefs->setInt("AmbientSound", 3);
    sc.prefs->setInt("Sea", 3);
    // No Quality key is stored, so the label has to come from the level the platform reports, here
    // 5.
    sc.platform->setQualityLevel(5);
    sc.build();
    sc.frames(1);
    EXPECT_TRUE(sc.ambient->isOn());
    EXPECT_TRUE(sc.sea->isOn());
    EXPECT_FALSE(sc.amplify->isOn());
    EXPECT_EQ(sc.s->qualityState->text(), "Fantastic") << "no choice yet: the level the game runs at";
    EXPECT_EQ(sc.s->resolutionState->text(), "720P");
    EXPECT_EQ(sc.prefs->getInt("Resolution"), 720);
    // One second is well past the save delay. If setting the toggles at start counted as a flip,
    // amplifyColor would have been written by now.
    sc.seconds(1);
    EXPECT_FALSE(sc.prefs->hasKey("amplifyColor")) << "showing the state saves nothing";
}

TEST(SettingsStart, StoredChoicesAndTheirLabels) {
    struct Case {
        int quality, resolution;
        const char *qualityLabel, *resolutionLabel;
    };
    // The last row has values without a label: both texts keep the scene's wording, and the stored
    // 600 is not replaced by a default.
    const Case cases[] = {{3, 506, "Good", "506"}, {5, 1080, "Fantastic", "1080P"}, {2, 600, "scene", "scene"}};
    for (const Case& c : cases) {
        Screen sc;
        sc.prefs->setInt("Quality", c.quality);
        sc.prefs->setInt("Resolution", c.resolution);
        sc.build();
        sc.frames(1);
        EXPECT_EQ(sc.s->qualityState->text(), c.qualityLabel);
        EXPECT_EQ(sc.s->resolutionState->text(), c.resolutionLabel);
        EXPECT_EQ(sc.prefs->getInt("Resolution"), c.resolution);
    }
}

TEST(SettingsQuality, AStoredLevelHoldsAtLaunchAndAValueOutsideTheLevelsCountsAsNone) {
    struct Case {
        bool stored;
        int value;
        int running;  // the level after launch, from the machine's default of 1
        const char* label;
    };
    // A stored 0 is a real choice and lowers the level from 1 to 0, so absence is told from zero
    // by the key and not by the value. 99 and -1 name no level and leave the machine's 1 running.
    for (Case c : {Case{false, 0, 1, "Fast"}, Case{true, 3, 3, "Good"}, Case{true, 0, 0, "Fastest"},
                   Case{true, 99, 1, "Fast"}, Case{true, -1, 1, "Fast"}}) {
        Screen sc;
        sc.platform->setQualityLevel(1);
        if (c.stored) sc.prefs->setInt("Quality", c.value);
        // This call applies the stored level, before any settings panel exists; the panel built
        // afterwards has to agree with it.
        game::installFrontend(sc.world, eng::AppOptions{});
        EXPECT_EQ(sc.platform->qualityLevel(), c.running) << c.value;
        sc.build();
        sc.frames(1);
        EXPECT_EQ(sc.s->qualityState->text(), c.label) << c.value;
    }
}

TEST(SettingsButtons, QualityAppliesAtOnceAndResolutionWaitsForTheLevel) {
    Screen sc;
    sc.build();
    sc.frames(1);
    sc.s->SetQualityLevel(3);
    EXPECT_EQ(sc.prefs->getInt("Quality"), 3);
    EXPECT_EQ(sc.platform->qualityLevel(), 3);
    EXPECT_EQ(sc.s->qualityState->text(), "Good");
    // Level 4 has no label of its own, so the text of the last labelled level stays.
    sc.s->SetQualityLevel(4);
    EXPECT_EQ(sc.s->qualityState->text(), "Good");
    sc.s->SetResolution(506);
    EXPECT_EQ(sc.prefs->getInt("Resolution"), 506);
    EXPECT_EQ(sc.s->resolutionState->text(), "506");
    EXPECT_EQ(sc.platform->screenHeight(), 720) << "the menu keeps its screen size";
    sc.s->SetResolution(1080);
    EXPECT_EQ(sc.s->resolutionState->text(), "1080P");
}

TEST(SettingsToggles, EachSavesItsKeyAThirdOfASecondAfterTheSwitch) {
    // Names a toggle by member pointer, because each row builds a new Screen and the toggle does
    // not exist until then.
    struct Case {
        eng::ui::Toggle* Screen::*toggle;
        const char* key;
    };
    for (Case c : {Case{&Screen::ambient, "AmbientSound"}, Case{&Screen::sea, "Sea"},
                   Case{&Screen::amplify, "amplifyColor"}}) {
        Screen sc;
        // Stored as on, so the toggle starts on and the switch to off below is a real change that
        // fires its listener.
        sc.prefs->setInt(c.key, 3);
        sc.build();
        sc.frames(1);
        (sc.*c.toggle)->setIsOn(false);
        sc.seconds(0.25f);
        EXPECT_EQ(sc.prefs->getInt(c.key), 3) << c.key;
        sc.seconds(0.1f);
        EXPECT_EQ(sc.prefs->getInt(c.key), 0) << c.key;
    }
}

TEST(SettingsToggles, TwoSwitchesWithinTheWaitStoreTheFinalState) {
    Screen sc;
    sc.build();
    sc.frames(1);
    sc.sea->setIsOn(true);
    sc.frames(5);
    sc.sea->setIsOn(false);
    sc.frames(5);
    sc.sea->setIsOn(true);
    // Just 0.2 seconds after the last flip, less than its own wait, the store already holds 3, so
    // the wait of an earlier flip has run out. The later check makes sure that no leftover save
    // brings the middle off state back.
    sc.seconds(0.2f);
    EXPECT_EQ(sc.prefs->getInt("Sea"), 3);
    sc.seconds(0.5f);
    EXPECT_EQ(sc.prefs->getInt("Sea"), 3);
}

TEST(SettingsToggles, AFlipIsKeptWhenThePanelClosesOrTheSceneGoesWithinTheWait) {
    for (bool sceneGoes : {false, true}) {
        Screen sc;
        sc.prefs->setInt("AmbientSound", 3);
        sc.build();
        sc.frames(1);
        sc.ambient->setIsOn(false);
        sc.frames(3);
        // Loading a scene and closing the panel both end the wait early, so each has to save the
        // pending flip. After the load the test reads just the store and no longer touches the
        // panel.
        if (sceneGoes) sc.world.loadScene("MainMenu");
        else sc.s->gameObject().setActive(false);
        sc.frames(1);
        EXPECT_EQ(sc.prefs->getInt("AmbientSound"), 0) << (sceneGoes ? "scene left" : "panel closed");
        sc.seconds(0.5f);
        EXPECT_EQ(sc.prefs->getInt("AmbientSound"), 0);
    }
}

TEST(ControlScheme, TheChoiceReachesTheDrivingControls) {
    struct Case {
        int id;
        int controll;  // -1: not written
    };
    // Controls takes any id as given, but Controll is written just for 0, 1 and 2. With 5 or -1 it
    // has to stay absent, which hasKey shows where getInt would read the same 0 as for scheme 0.
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{5, -1}, Case{-1, -1}}) {
        Screen sc;
        auto* cs = sc.object("Controls")->addComponent<game::ControllSelection>();
        cs->SelectControl(c.id);
        EXPECT_EQ(sc.prefs->getInt("Controls"), c.id);
        EXPECT_EQ(sc.prefs->hasKey("Controll"), c.controll >= 0) << c.id;
        if (c.controll >= 0) {
            EXPECT_EQ(sc.prefs->getInt("Controll"), c.controll);
        }
        eng::GameObject* panel = sc.object("Panel");
        cs->SetFalse(panel);
        EXPECT_FALSE(panel->activeSelf());
    }
}

TEST(StoredChoice, MarksExactlyTheButtonOfTheStoredValue) {
    struct Case {
        bool written;
        int stored;
        int marked;  // -1: none
        // Decides whether an absent key counts as the value 0. A stored 0 is marked either way, as
        // the last row shows.
        bool markAbsent = true;
    };
    for (Case c : {Case{false, 0, 0}, Case{true, 720, 1}, Case{true, 1080, 2}, Case{true, 900, -1},
                   Case{false, 0, -1, false}, Case{true, 0, 0, false}}) {
        Screen sc;
        if (c.written) sc.prefs->setInt("Resolution", c.stored);
        eng::GameObject* row = nullptr;
        game::StoredChoice* choice = nullptr;
        {
            eng::World::BuildScope scope(sc.world);
            row = sc.object("Row");
            choice = row->addComponent<game::StoredChoice>();
            choice->key = "Resolution";
            choice->values = {0, 720, 1080};
            choice->markAbsent = c.markAbsent;
            // Mark i belongs to value i of the list above. The third mark starts visible, so the
            // component has to hide wrong marks as well as show the right one.
            for (int i = 0; i < 3; ++i) choice->marks.push_back(sc.object("Mark" + std::to_string(i), row, i == 2));
        }
        sc.frames(1);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(choice->marks[i]->activeSelf(), i == c.marked) << c.stored << " mark " << i;
    }
    // "{car}" in the key follows the car in "CarID": car 2's fitted set, then car 1's.
    {
        Screen sc;
        // With CarID 2 the key becomes 2RingID, whose 3 selects mark 3. Switching to car 1 makes
        // it 1RingID, whose 1 selects mark 1, so the key has to be worked out again after the
        // start.
        sc.prefs->setInt("CarID", 2);
        sc.prefs->setInt("2RingID", 3);
        sc.prefs->setInt("1RingID", 1);
        game::StoredChoice* choice = nullptr;
        {
            eng::World::BuildScope scope(sc.world);
            eng::GameObject* row = sc.object("Row");
            choice = row->addComponent<game::StoredChoice>();
            choice->key = "{car}RingID";
            choice->values = {0, 1, 2, 3};
            for (int i = 0; i < 4; ++i) choice->marks.push_back(sc.object("Mark" + std::to_string(i), row, false));
        }
        sc.frames(1);
        EXPECT_TRUE(choice->marks[3]->activeSelf());
        sc.prefs->setInt("CarID", 1);
        sc.frames(1);
        EXPECT_TRUE(choice->marks[1]->activeSelf());
        EXPECT_FALSE(choice->marks[3]->activeSelf());
    }
    // A change made elsewhere (a button of the same screen) moves the mark on the next frame.
    Screen sc;
    game::StoredChoice* choice = nullptr;
    {
        eng::World::BuildScope scope(sc.world);
        eng::GameObject* row = sc.object("Row");
        choice = row->addComponent<game::StoredChoice>();
        choice->key = "Controls";
        choice->values = {0, 1, 2};
        for (int i = 0; i < 3; ++i) choice->marks.push_back(sc.object("Mark" + std::to_string(i), row));
    }
    sc.frames(1);
    // Written straight to the store, with no call to the component, which therefore has to notice
    // the change by reading the value again.
    sc.prefs->setInt("Controls", 2);
    sc.frames(1);
    EXPECT_FALSE(choice->marks[0]->activeSelf());
    EXPECT_TRUE(choice->marks[2]->activeSelf());
}

}  // namespace

namespace {

// Full screen is saved and applied at start; F11 and the settings toggle switch it, and the
// toggle follows whichever switched last.
TEST(FullScreenChoice, SavedAppliedAndSwitchedByF11OrTheToggle) {
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        Screen sc;
        if (saved) sc.prefs->setInt("FullScreen", 3);
        // Applies the saved state at once: the platform is checked before a panel exists or a
        // frame has run.
        game::installFullScreenSwitch(sc.world, false);
        EXPECT_EQ(sc.platform->fullscreen(), saved);
        sc.build();
        eng::ui::Toggle* full = sc.toggle("FullScreen", sc.object("Row"), [&sc] { sc.s->Set_FullScreen(); });
        sc.s->FullScreen = full;
        sc.frames(1);
        EXPECT_EQ(full->isOn(), saved);

        // The key is held for one frame and released for the next, which counts as a single
        // switch. From a saved off this gives full screen and a stored 3.
        sc.input->setKey("F11", true);
        sc.frames(1);
        sc.input->setKey("F11", false);
        sc.frames(1);
        EXPECT_EQ(sc.platform->fullscreen(), !saved);
        EXPECT_EQ(sc.prefs->getInt("FullScreen"), saved ? 0 : 3);
        EXPECT_EQ(full->isOn(), !saved) << "the toggle shows what F11 chose";

        // Flips the mode back through the toggle. The checks follow without a frame in between, so
        // this toggle must not use the delayed save of the others.
        full->setIsOn(saved);
        EXPECT_EQ(sc.platform->fullscreen(), saved);
        EXPECT_EQ(sc.prefs->getInt("FullScreen"), saved ? 3 : 0);
    }
}

}  // namespace
