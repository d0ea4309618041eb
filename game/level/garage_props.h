// The garage's scripted props: they react to the player's vehicle entering or leaving their
// volumes by showing, hiding, colouring or moving scene objects. None of them judges the level.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"

#include <vector>

namespace eng {
class Material;
}

namespace game {

/// Finds the two floors' parked-car groups; has no further effect.
class Ground_Cars_On_Off : public eng::Component {
public:
    static eng::Ref<Ground_Cars_On_Off> instance;
    eng::Ref<eng::GameObject> ground_floor;
    eng::Ref<eng::GameObject> floor_1;

    void start() override;
    void onTriggerEnter(eng::Collider& other) override;
};

/// Entering shows the reserved-place notice; its OK button switches to the replacement place.
class Reserved_Collider : public eng::Component {
public:
    eng::Ref<eng::GameObject> reserverd_park_notify;  ///< its second child holds the OK button
    eng::Ref<eng::GameObject> park_first;
    eng::Ref<eng::GameObject> park_end;
    eng::Ref<eng::GameObject> parkplace;

    /// Hide the first place, show the replacement and its marker.
    void Ok();

    void onTriggerEnter(eng::Collider& other) override;
};

/// Entering switches to the replacement place straight away.
class Next_Park : public eng::Component {
public:
    eng::Ref<eng::GameObject> park_first;
    eng::Ref<eng::GameObject> park_end;
    eng::Ref<eng::GameObject> parkplace;

    void onTriggerEnter(eng::Collider& other) override;
};

/// The prop car's drive to `target`; enabled by `start_dummy_car`. Stops its wheels on arrival.
class Move_Object_Reserved : public eng::Component {
public:
    static eng::Ref<Move_Object_Reserved> instance;
    eng::Ref<eng::GameObject> target;
    float speed = 0;  ///< world units per second
    std::vector<eng::Ref<eng::GameObject>> wheels;  ///< every object tagged "rotator"

    void start() override;
    void update() override;
};

/// Spins its object about its own X axis, `speed` quarter turns per second.
class rotate_wheel_reserve : public eng::Component {
public:
    float speed = 0;

    void update() override;
};

/// Entering sets the prop car `area_taker` driving.
class start_dummy_car : public eng::Component {
public:
    eng::Ref<eng::GameObject> area_taker;

    void onTriggerEnter(eng::Collider& other) override;
};

/// The arrow over the parking area is hidden while the vehicle is inside the volume.
class arrow_blink : public eng::Component {
public:
    eng::Ref<eng::GameObject> arrow_parked_area;

    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;
};

/// Entering turns the container's inside green at half opacity, for the rest of the level.
class container_inner : public eng::Component {
public:
    eng::Material* mat = nullptr;

    void onTriggerEnter(eng::Collider& other) override;
    void onDestroy() override;

private:
    // Materials are shared for the whole run: the next load of the level starts from this colour.
    bool recolored_ = false;
    eng::Color original_{1, 1, 1, 1};
};

/// Shows the reverse-parking notice when the level starts.
class Reverse_Park_notify : public eng::Component {
public:
    eng::Ref<eng::GameObject> reverse_object;

    void start() override;
};

void registerGarageProps(eng::TypeRegistry& r);

}  // namespace game
