#include "engine/fx/fx.h"

#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"

#include <algorithm>

namespace eng {

void SelfDestruct::start() { world().destroy(&gameObject(), std::max(delay, 0.f)); }

void SceneReset::update() {
    Input* in = world().service<Input>();
    if (!in || key.empty() || !in->getKeyDown(key)) return;
    const std::string& scene = world().activeSceneName();
    if (scene.empty()) return;
    logLine("scene reset: reloading " + scene);
    world().loadScene(scene);
}

// ---- PlanarMirror --------------------------------------------------------------------------

namespace {
int quality(World& w) {
    Platform* p = w.service<Platform>();
    return p ? p->qualityLevel() : 3;
}
}  // namespace

void PlanarMirror::start() {
    auto* r = gameObject().getComponent<MeshRenderer>();
    if (!r || !r->material()) {
        logWarn("PlanarMirror on \"" + gameObject().path() + "\": no MeshRenderer with a material to show it");
        return;
    }
    picture_ = std::make_unique<Texture>();
    static int made = 0;  // two vehicles of one template share paths; each mirror needs its own glass
    picture_->name = gameObject().path() + "/mirror" + std::to_string(++made);
    picture_->width = std::max(width, 1);
    picture_->height = std::max(height, 1);
    picture_->renderTarget = true;
    picture_->repeat = false;
    glass_ = r->material()->clone(world(), picture_->name);
    if (glass_) {
        glass_->shader = "Unlit";
        // A mirror shows left and right swapped.
        glass_->textureScale = {-1, 1};
        glass_->textureOffset = {1, 0};
        r->setMaterial(glass_);
    }
    GameObject* eye = world().createObject("MirrorCamera", &gameObject());
    eye->transform().setLocalEulerAngles({0, 180, 0});  // looks out of the glass's face
    camera_ = eye->addComponent<Camera>();
    camera_->targetTexture = picture_.get();
    camera_->fieldOfView = fieldOfView;
    camera_->nearClip = 0.05f;
    camera_->farClip = farClip;
    camera_->setAspect(float(picture_->width) / float(picture_->height));
    camera_->background = environmentColor;
    lateUpdate();
}

void PlanarMirror::lateUpdate() {
    if (!camera_ || !glass_) return;
    reflecting_ = quality(world()) >= minQuality;
    camera_->setEnabled(reflecting_);
    glass_->mainTexture = reflecting_ ? picture_.get() : nullptr;
    glass_->color = reflecting_ ? colors::white : environmentColor;
}

void PlanarMirror::onDestroy() {
    if (camera_) camera_->targetTexture = nullptr;
    if (glass_) glass_->mainTexture = nullptr;
}

void registerFxTypes(TypeRegistry& r) {
    r.add<PlanarMirror>("PlanarMirror", [](auto& t) {
        t.field("width", &PlanarMirror::width);
        t.field("height", &PlanarMirror::height);
        t.field("fieldOfView", &PlanarMirror::fieldOfView);
        t.field("farClip", &PlanarMirror::farClip);
        t.field("minQuality", &PlanarMirror::minQuality);
        t.field("environmentColor", &PlanarMirror::environmentColor);
    });
    r.add<SelfDestruct>("SelfDestruct", [](auto& t) { t.field("delay", &SelfDestruct::delay); });
    r.add<SceneReset>("SceneReset", [](auto& t) { t.field("key", &SceneReset::key); });
}

}  // namespace eng
