/*
 * Each late step copies the picture of each mirror found on the vehicle into the inset at the same
 * index, and shows or hides that inset's object. The vehicle, camera and mirrors are kept between
 * frames, and looked up again together once the vehicle or camera is gone.
 */
#include "game/cameras/mirror_insets.h"

#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/fx/fx.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace game {

void MirrorInsets::start() {
    // Hidden first, so an inset shows only after lateUpdate() has matched it to a drawing mirror.
    for (auto& inset : insets)
        if (inset) inset->gameObject().setActive(false);
    lateUpdate();
}

void MirrorInsets::find() {
    // Vehicles are swapped (a level's chosen car, a reset): look again once the one we had is gone.
    if (vehicle_ && camera_) return;
    vehicle_ = world().findWithTag(vehicleTag);
    eng::GameObject* cam = world().findWithTag(cameraTag);
    camera_ = cam ? cam->getComponent<eng::Camera>() : nullptr;
    // One entry per name, null when the glass or its mirror is not found, so index i still matches
    // insets[i].
    found_.clear();
    for (const std::string& name : mirrors) {
        eng::GameObject* glass = vehicle_ ? vehicle_->findChild(name) : nullptr;
        found_.push_back(glass ? glass->getComponent<eng::PlanarMirror>() : nullptr);
    }
}

void MirrorInsets::lateUpdate() {
    find();
    const bool viewShown = camera_ && camera_->isActiveAndEnabled();
    shown_ = false;
    for (size_t i = 0; i < insets.size(); ++i) {
        eng::ui::Image* image = insets[i].get();
        if (!image) continue;
        eng::PlanarMirror* mirror = i < found_.size() ? found_[i].get() : nullptr;
        const bool up = viewShown && mirror && mirror->reflecting() && mirror->picture();
        if (up) {
            image->texture = mirror->picture();
            // Left and right swapped, as a mirror shows them; a render target's rows run bottom first.
            image->textureScale = {-1, -1};
            // With scale -1, an offset of 1 sends coordinate 0 to 1 and 1 to 0.
            image->textureOffset = {1, 1};
        }
        if (image->gameObject().activeSelf() != up) image->gameObject().setActive(up);
        shown_ |= up;
    }
}

void registerMirrorInsetsTypes(eng::TypeRegistry& r) {
    r.add<MirrorInsets>("MirrorInsets", [](auto& t) {
        t.field("cameraTag", &MirrorInsets::cameraTag);
        t.field("vehicleTag", &MirrorInsets::vehicleTag);
        t.field("mirrors", &MirrorInsets::mirrors);
        t.field("insets", &MirrorInsets::insets);
    });
}

}  // namespace game
