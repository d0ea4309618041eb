// The side mirrors read from the front view: that camera sits over the bumper looking down ahead,
// with both mirrors behind it, so the panel shows their pictures in two insets at the top of the
// screen instead (left mirror left, right mirror right). Only while that view is shown and the
// mirrors draw their pictures (from their quality up); the pictures are the ones the glasses
// already show, so the insets cost no extra drawing.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"

#include <string>
#include <vector>

namespace eng {
class Camera;
class GameObject;
class PlanarMirror;
class TypeRegistry;
namespace ui {
class Image;
}
}  // namespace eng

namespace game {

class MirrorInsets : public eng::Component {
public:
    std::string cameraTag = "Camera3";   ///< the view that shows the insets (the front view)
    std::string vehicleTag = "Player";
    /// The vehicle's mirror glasses by name, and the inset that shows each (same order); each
    /// inset's object is shown and hidden with it.
    std::vector<std::string> mirrors{"MirrorGlassL", "MirrorGlassR"};
    std::vector<eng::Ref<eng::ui::Image>> insets;

    void start() override;
    void lateUpdate() override;
    /// Whether the insets are up this frame.
    bool shown() const { return shown_; }

private:
    void find();
    eng::Ref<eng::GameObject> vehicle_;
    eng::Ref<eng::Camera> camera_;
    std::vector<eng::Ref<eng::PlanarMirror>> found_;
    bool shown_ = false;
};

void registerMirrorInsetsTypes(eng::TypeRegistry& r);

}  // namespace game
