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

// ---- TextureScroll, SpriteSheet ------------------------------------------------------------

void TextureScroll::update() {
    auto* r = gameObject().getComponent<MeshRenderer>();
    Material* m = r ? r->material() : nullptr;
    if (!m) return;
    // Kept within one repeat, so a long session does not lose precision.
    vec2 o = m->textureOffset + speed * time().deltaTime;
    m->textureOffset = o - glm::floor(o);
}

void SpriteSheet::start() {
    auto* r = gameObject().getComponent<MeshRenderer>();
    if (!r || !r->material()) {
        logWarn("SpriteSheet on \"" + gameObject().path() + "\": no MeshRenderer with a material to play on");
        return;
    }
    static int made = 0;
    material_ = r->material()->clone(world(), r->material()->name + "/sheet" + std::to_string(++made));
    if (material_) r->setMaterial(material_);
    else material_ = r->material();  // no library to hold a copy: play on the shared one
    baseScale_ = material_->textureScale;
    baseOffset_ = material_->textureOffset;
    show();
}

void SpriteSheet::update() {
    if (!material_) return;
    int cells = std::max(columns, 1) * std::max(rows, 1);
    int count = frameCount > 0 ? std::min(frameCount, cells) : cells;
    clock_ += time().deltaTime * framesPerSecond;
    int steps = int(clock_);
    clock_ -= float(steps);
    frame = (frame + steps) % count;
    show();
}

void SpriteSheet::show() {
    int c = std::max(columns, 1), r = std::max(rows, 1);
    // The picture's first row is at v = 0 (textures are uploaded top row first). The material's
    // own transform applies within the frame, so a mirrored material shows mirrored frames.
    vec2 cell{1.f / float(c), 1.f / float(r)};
    material_->textureScale = cell * baseScale_;
    material_->textureOffset = cell * baseOffset_ + vec2(float(frame % c), float((frame / c) % r)) * cell;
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
    r.add<TextureScroll>("TextureScroll", [](auto& t) { t.field("speed", &TextureScroll::speed); });
    r.add<SpriteSheet>("SpriteSheet", [](auto& t) {
        t.field("columns", &SpriteSheet::columns);
        t.field("rows", &SpriteSheet::rows);
        t.field("frameCount", &SpriteSheet::frameCount);
        t.field("framesPerSecond", &SpriteSheet::framesPerSecond);
        t.field("frame", &SpriteSheet::frame);
    });
    r.add<SelfDestruct>("SelfDestruct", [](auto& t) { t.field("delay", &SelfDestruct::delay); });
    r.add<SceneReset>("SceneReset", [](auto& t) { t.field("key", &SceneReset::key); });
}

}  // namespace eng
