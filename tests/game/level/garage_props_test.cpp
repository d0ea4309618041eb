/*
 * Exercises the garage's trigger props by handing tagged colliders straight to their enter, stay
 * and exit handlers, with no physics contact needed. A prop gets its targets through public fields
 * that are set before the handler runs, and the tests then look at which objects are active,
 * enabled or recoloured. Props supplies the colliders and objects. PropCar adds a car that waits
 * disabled until a trigger starts it, and its tests step frames at the fixed 1/60 s because the
 * drive and the wheel spin depend on elapsed time.
 */
#include "level_fixture.h"

#include "game/level/garage_props.h"

namespace {

using lt::Bare;

struct Props : Bare {
    // Makes a new object on every call. A test that needs the same body to enter twice, or to
    // enter and leave, keeps the returned pointer.
    eng::BoxCollider* tagged(const std::string& tag) {
        eng::GameObject* go = object(tag + "Body");
        go->setTag(tag);
        return go->addComponent<eng::BoxCollider>();
    }
    // The flag is the starting state, so despite its name this also creates hidden objects.
    eng::GameObject* shown(const std::string& name, bool active) { return object(name, nullptr, active); }
};

TEST_F(Props, ReservedPlaceSwitchesOnceWhateverTheEntriesAndPresses) {
    eng::GameObject* notice = shown("ReservedNotice", false);
    // Placed ahead of the button, so Ok is not the notice's first child. The sensor is given only
    // the notice and has to find the button under it.
    object("Title", notice);
    auto* ok = object("Ok", notice)->addComponent<eng::ui::Button>();
    eng::GameObject* first = shown("First", true);
    eng::GameObject* second = shown("Second", false);
    eng::GameObject* marker = shown("Marker", false);
    auto* sensor = object("Sensor")->addComponent<game::Reserved_Collider>();
    sensor->reserverd_park_notify = notice;
    sensor->park_first = first;
    sensor->park_end = second;
    sensor->parkplace = marker;

    eng::BoxCollider* body = tagged("Player");
    // Entering only opens the notice and adds a listener to the button. The places are switched
    // when the button is pressed.
    sensor->onTriggerEnter(*body);
    sensor->onTriggerEnter(*body);
    EXPECT_TRUE(notice->activeSelf());
    // Two entries leave two listeners, so one press runs the switch twice. It therefore has to set
    // fixed states: a toggle run twice would leave the first place showing.
    EXPECT_EQ(ok->onClick.listenerCount(), 2u);
    EXPECT_TRUE(first->activeSelf());
    ok->onClick.invoke();
    EXPECT_FALSE(first->activeSelf());
    EXPECT_TRUE(second->activeSelf());
    EXPECT_TRUE(marker->activeSelf());
    ok->onClick.invoke();
    EXPECT_FALSE(first->activeSelf());
    EXPECT_TRUE(second->activeSelf());
}

TEST_F(Props, OnlyThePlayersVehicleTriggersAProp) {
    eng::GameObject* notice = shown("Notice", false);
    eng::GameObject* first = shown("First", true);
    eng::GameObject* second = shown("Second", false);
    eng::GameObject* arrowObj = shown("Arrow", true);
    eng::Material inside;
    inside.color = {0.6f, 0.6f, 0.6f, 1};
    eng::GameObject* propCar = object("PropCar");
    auto* mover = propCar->addComponent<game::Move_Object_Reserved>();
    // Disabled beforehand, so an enabled mover would reveal that start_dummy_car reacted to the
    // wrong body.
    mover->setEnabled(false);

    // One object carries all six props, which lets the loop below send each foreign tag through
    // every one of them.
    eng::GameObject* volumes = object("Volumes");
    auto* reserved = volumes->addComponent<game::Reserved_Collider>();
    reserved->reserverd_park_notify = notice;
    auto* next = volumes->addComponent<game::Next_Park>();
    next->park_first = first;
    next->park_end = second;
    auto* starter = volumes->addComponent<game::start_dummy_car>();
    starter->area_taker = propCar;
    auto* blink = volumes->addComponent<game::arrow_blink>();
    blink->arrow_parked_area = arrowObj;
    auto* container = volumes->addComponent<game::container_inner>();
    container->mat = &inside;
    volumes->addComponent<game::Ground_Cars_On_Off>();

    for (const char* tag : {"Untagged", "Trailer", "Front", "ParkPlace"}) {
        SCOPED_TRACE(tag);
        eng::BoxCollider* c = tagged(tag);
        for (auto& comp : volumes->components()) {
            // Both enter and stay are sent, so a prop that forgets the tag check in either handler
            // is caught.
            comp->onTriggerEnter(*c);
            comp->onTriggerStay(*c);
        }
        EXPECT_FALSE(notice->activeSelf());
        EXPECT_TRUE(first->activeSelf());
        EXPECT_FALSE(second->activeSelf());
        EXPECT_FALSE(mover->enabled());
        EXPECT_TRUE(arrowObj->activeSelf());
        EXPECT_EQ(inside.color, eng::Color(0.6f, 0.6f, 0.6f, 1));
        // Exit comes after the checks, because an exit handler such as the arrow's could undo a
        // wrong reaction before it was seen.
        for (auto& comp : volumes->components()) comp->onTriggerExit(*c);
        EXPECT_TRUE(arrowObj->activeSelf());
    }
}

TEST_F(Props, NextParkSwitchesOnEntry) {
    eng::GameObject* first = shown("First", true);
    eng::GameObject* second = shown("Second", false);
    eng::GameObject* marker = shown("Marker", false);
    auto* next = object("Sensor")->addComponent<game::Next_Park>();
    next->park_first = first;
    next->park_end = second;
    next->parkplace = marker;
    // Unlike the reserved place, this prop switches on entry alone, with no notice or button in
    // between.
    next->onTriggerEnter(*tagged("Player"));
    EXPECT_FALSE(first->activeSelf());
    EXPECT_TRUE(second->activeSelf());
    EXPECT_TRUE(marker->activeSelf());
}

TEST_F(Props, GuideArrowIsHiddenOnlyWhileTheVehicleIsInside) {
    eng::GameObject* arrowObj = shown("Arrow", true);
    auto* blink = object("Sensor")->addComponent<game::arrow_blink>();
    blink->arrow_parked_area = arrowObj;
    eng::BoxCollider* body = tagged("Player");
    blink->onTriggerEnter(*body);
    EXPECT_FALSE(arrowObj->activeSelf());
    blink->onTriggerExit(*body);
    EXPECT_TRUE(arrowObj->activeSelf());
}

TEST_F(Props, ContainerStaysGreenForTheLevelAndStartsAgainOnTheNextLoad) {
    // The material lives outside the scene, so a recolouring would carry over into the next load
    // unless the container put the original colour back.
    eng::Material inside;
    inside.color = {0.6f, 0.6f, 0.6f, 1};
    auto* container = object("Container")->addComponent<game::container_inner>();
    container->mat = &inside;
    eng::BoxCollider* body = tagged("Player");
    container->onTriggerEnter(*body);
    // Leaving must not restore the colour: the green stays until the scene is loaded again.
    container->onTriggerExit(*body);
    EXPECT_EQ(inside.color, eng::Color(0, 1, 0, 0.5f));
    frames(10);
    EXPECT_EQ(inside.color, eng::Color(0, 1, 0, 0.5f));
    world.loadSceneNow("Level");
    EXPECT_EQ(inside.color, eng::Color(0.6f, 0.6f, 0.6f, 1));
}

TEST_F(Props, ReverseNoticeShowsAtStart) {
    eng::GameObject* hint = shown("ReverseHint", false);
    // The reference is set before the first frame, which is when the hint gets shown.
    object("Notice")->addComponent<game::Reverse_Park_notify>()->reverse_object = hint;
    frames(1);
    EXPECT_TRUE(hint->activeSelf());
}

TEST_F(Props, GroundCarsFindsBothFloors) {
    eng::GameObject* ground = object("Ground");
    ground->setTag("cars_ground_floor");
    eng::GameObject* upper = object("Upper");
    upper->setTag("cars_floor1");
    // No floor is assigned by hand. The sensor finds both through their tags, so the tagged
    // objects must exist before its first frame.
    auto* g = object("Sensor")->addComponent<game::Ground_Cars_On_Off>();
    frames(1);
    EXPECT_EQ(game::Ground_Cars_On_Off::instance.get(), g);
    EXPECT_EQ(g->ground_floor.get(), ground);
    EXPECT_EQ(g->floor_1.get(), upper);
}

// The target is 10 units away and the speed is 2 units per second, so the drive takes 5 s, or 300
// frames.
struct PropCar : Props {
    PropCar() {
        goal = object("Target");
        goal->transform().setPosition({10, 0, 0});
        car = object("PropCar");
        mover = car->addComponent<game::Move_Object_Reserved>();
        mover->target = goal;
        mover->speed = 2;
        // Keeps the car parked until start_dummy_car enables this component.
        mover->setEnabled(false);
        for (int i = 0; i < 2; ++i) {
            eng::GameObject* w = object("Wheel" + std::to_string(i), car);
            w->setTag("rotator");
            w->addComponent<game::rotate_wheel_reserve>()->speed = 1;
            wheels.push_back(w);
        }
        trigger = object("Trigger")->addComponent<game::start_dummy_car>();
        trigger->area_taker = car;
    }
    eng::GameObject *goal, *car;
    game::Move_Object_Reserved* mover;
    game::start_dummy_car* trigger;
    std::vector<eng::GameObject*> wheels;
};

TEST_F(PropCar, DrivesToItsTargetWhenTheVehicleArrivesThenItsWheelsStop) {
    // Ten idle frames show that the car does not set off before the trigger is entered.
    frames(10);
    EXPECT_EQ(car->transform().position(), eng::vec3(0, 0, 0));
    trigger->onTriggerEnter(*tagged("Player"));
    ASSERT_TRUE(mover->enabled());
    frames(1);
    EXPECT_EQ(game::Move_Object_Reserved::instance.get(), mover);
    EXPECT_EQ(mover->wheels.size(), 2u);
    // With the frame above this makes 293 frames, about 4.88 s, which puts the car near x = 9.77,
    // just short of the target.
    frames(292);  // 4.9 s of driving
    EXPECT_LT(car->transform().position().x, 10);
    EXPECT_NE(wheels[0]->getComponent<game::rotate_wheel_reserve>(), nullptr);
    // Frame 301 is past the 5 s mark. The exact comparison below requires the car to stop on the
    // target and not overshoot it.
    frames(8);   // 5 s and a little more
    EXPECT_EQ(car->transform().position(), eng::vec3(10, 0, 0));
    // The wheels lose their spin component on arrival, and one further frame lets that removal
    // take effect.
    frames(1);
    for (auto* w : wheels) EXPECT_EQ(w->getComponent<game::rotate_wheel_reserve>(), nullptr);
    frames(10);
    EXPECT_EQ(car->transform().position(), eng::vec3(10, 0, 0));
}

TEST_F(PropCar, PausedItNeitherMovesNorTurnsItsWheels) {
    trigger->onTriggerEnter(*tagged("Player"));
    frames(30);
    eng::vec3 at = car->transform().position();
    eng::quat spin = wheels[0]->transform().localRotation();
    // Frames still run at time scale 0 but no game time passes, so the position and rotation must
    // stay exactly equal, without a tolerance.
    world.time().timeScale = 0;
    frames(60);
    world.time().timeScale = 1;
    EXPECT_EQ(car->transform().position(), at);
    EXPECT_EQ(wheels[0]->transform().localRotation(), spin);
}

TEST_F(PropCar, AWheelTurnsAQuarterTurnPerSecondAtSpeedOne) {
    frames(1);  // the wheels start spinning in their first frame
    eng::quat before = wheels[0]->transform().localRotation();
    frames(60);
    // Removing the starting rotation leaves just the turn made during the 60 frames, which is 1.5
    // degrees per frame and 90 in all.
    eng::quat turned = glm::inverse(before) * wheels[0]->transform().localRotation();
    eng::quat want = eng::angleAxis(90, eng::kRight);
    // A quaternion and its negative describe the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(glm::abs(glm::dot(turned, want)), 1, 1e-5f);
}

}  // namespace
