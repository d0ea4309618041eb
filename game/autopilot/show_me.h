// SHOW ME on the pause panel: the automatic driver takes the wheel and parks while the player
// watches from the chase view. It completes nothing: once the level judges the vehicle parked,
// the level starts again with its countdown and the controls are the player's.
#pragma once

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace game {

class AutoDriver;

class ShowMe : public eng::Component {
public:
    /// Seconds the parked vehicle is shown before the level starts again.
    float holdParked = 1.5f;

    /// Bound to the SHOW ME button: resume and hand the wheel to the driver.
    void Show();
    bool showing() const { return bool(driver_); }

    void update() override;

private:
    eng::Ref<AutoDriver> driver_;
    float parkedFor_ = 0;
};

void registerShowMe(eng::TypeRegistry& r);

}  // namespace game
