#include "engine/fx/fx.h"

#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"

#include <algorithm>

namespace eng {

namespace {
int quality(World& w) {
    Platform* p = w.service<Platform>();
    return p ? p->qualityLevel() : 3;
}
}  // namespace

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

void TextureScroll::start() {
    auto* r = gameObject().getComponent<MeshRenderer>();
    material_ = r ? r->material() : nullptr;
}

void TextureScroll::update() {
    Material* m = material_;
    if (!m) return;
    // Only the crossings touch the texture, so whoever sets it meanwhile keeps it.
    bool shown = quality(world()) >= minQuality;
    if (!shown && !hidden_) {
        texture_ = m->mainTexture;
        m->mainTexture = nullptr;
        hidden_ = true;
    } else if (shown && hidden_) {
        m->mainTexture = texture_;
        hidden_ = false;
    }
    if (!shown) return;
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


void PlanarMirror::start() {
    auto* r = gameObject().getComponent<MeshRenderer>();
    if (!r || !r->material()) {
        logWarn("PlanarMirror on \"" + gameObject().path() + "\": no MeshRenderer with a material to show it");
        return;
    }
    picture_ = std::make_unique<Texture>();
    static int made = 0;  // two vehicles of one template share paths; each mirror needs its own glass
    picture_->name = gameObject().path() + "/mirror" + std::to_string(++made);
    turn_ = made & 1;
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
    camera_->nearClip = std::max(nearClip, 0.01f);
    camera_->farClip = std::max(farClip, camera_->nearClip + 0.1f);
    camera_->setAspect(float(picture_->width) / float(picture_->height));
    camera_->background = environmentColor;
    lateUpdate();
}

void PlanarMirror::lateUpdate() {
    if (!camera_ || !glass_) return;
    reflecting_ = quality(world()) >= minQuality;
    bool seen = shownBy.empty();
    for (size_t i = 0; i < shownBy.size() && !seen; ++i) {
        GameObject* viewer = world().findWithTag(shownBy[i]);
        Camera* c = viewer ? viewer->getComponent<Camera>() : nullptr;
        seen = c && c->isActiveAndEnabled();
    }
    bool was = drawing_;
    drawing_ = reflecting_ && seen;
    // Each mirror costs the scene's draws again: mirrors take turns, each redrawn every other
    // frame (a vehicle's pair one a frame), and one just shown draws at once so it never shows an
    // old picture.
    bool turn = ((time().frameCount + turn_) & 1) == 0;
    camera_->setEnabled(drawing_ && (turn || !was));
    glass_->mainTexture = reflecting_ ? picture_.get() : nullptr;
    glass_->color = reflecting_ ? colors::white : environmentColor;
}

void PlanarMirror::onDestroy() {
    if (camera_) camera_->targetTexture = nullptr;
    if (glass_) glass_->mainTexture = nullptr;
}

// ---- LensFlare -----------------------------------------------------------------------------

void LensFlare::start() {
    if (!material) {
        logWarn("LensFlare on \"" + gameObject().path() + "\": no material to draw it with");
        return;
    }
    // Where along the line from the source through the screen's middle (0 the source, 1 the
    // middle), how large against the glow, how bright.
    const float layout[][3] = {{0, 1, 1}, {0.55f, 0.22f, 0.35f}, {1.3f, 0.38f, 0.25f}, {1.75f, 0.14f, 0.4f}};
    static int made = 0;
    light_ = gameObject().getComponent<Light>();
    framesToRay_ = made / int(std::size(layout)) % kRayEvery;  // spread the flares' rays over the frames
    for (const auto& l : layout) {
        Ghost g{nullptr, nullptr, nullptr, l[0], l[1], l[2]};
        std::string name = "Flare" + std::to_string(++made);
        g.object = world().createObject(name, &gameObject());  // goes with its lamp
        g.renderer = g.object->addComponent<MeshRenderer>();
        g.renderer->castShadows = false;
        if (auto* lib = world().service<AssetLibrary>()) g.renderer->mesh = lib->mesh("Quad");
        g.material = material->clone(world(), name);
        g.renderer->setMaterial(g.material ? g.material : material);
        ghosts_.push_back(g);
    }
    hide();
}

void LensFlare::hide() {
    for (Ghost& g : ghosts_) g.renderer->visible = false;
}

void LensFlare::lateUpdate() {
    if (ghosts_.empty()) return;
    // Nothing draws it without a renderer (headless) or below its quality: no camera look-up,
    // no ray.
    Camera* cam = world().service<Renderer>() && quality(world()) >= minQuality ? Camera::main(world()) : nullptr;
    if (!cam) {
        visibility = 0;
        hide();
        return;
    }
    const vec3 eye = cam->transform().position();
    const Light* light = light_;
    const bool sun = light && light->type == LightType::Directional;
    const float far = std::min(cam->farClip * 0.9f, 500.f);
    const vec3 source = sun ? eye - transform().forward() * far : transform().position();
    const float distance = glm::length(source - eye);

    mat4 vp = cam->projectionMatrix() * cam->viewMatrix();
    vec4 clip = vp * vec4(source, 1);
    bool inView = clip.w > 0 && std::fabs(clip.x) < clip.w && std::fabs(clip.y) < clip.w;
    float target = 0;
    if (inView) {
        // Covered when a collider lies between the eye and the source (the lamp's own fitting
        // has none; a lamp inside a collider would always be covered).
        // One ray every few frames, the flares taking turns: a cover seen a few frames late
        // only starts the fade a little later.
        if (--framesToRay_ <= 0) {
            framesToRay_ = kRayEvery;
            RaycastHit hit;
            auto* physics = world().service<PhysicsWorld>();
            covered = physics && distance > 0.01f &&
                      physics->raycast(eye, (source - eye) / distance, hit, std::max(distance - 0.05f, 0.f));
        }
        target = covered ? 0.f : 1.f;
        if (!sun) target *= 1 - mathf::inverseLerp(maxDistance * 0.75f, maxDistance, distance);
    }
    float step = fadeSpeed * time().deltaTime;
    visibility += mathf::clamp(target - visibility, -step, step);
    if (visibility <= 0.001f) {
        hide();
        return;
    }

    // The ghosts stand a little in front of the eye, facing it, on the screen points they need.
    vec2 at = vec2(clip) / clip.w;
    mat4 inverse = glm::inverse(vp);
    const float depth = std::max(cam->nearClip * 4, 0.5f);
    vec4 ahead = vp * vec4(eye + cam->transform().forward() * depth, 1);
    const float zNdc = ahead.z / ahead.w;
    const float height = 2 * depth * std::tan(glm::radians(cam->fieldOfView) * 0.5f);
    for (Ghost& g : ghosts_) {
        vec2 p = at * (1 - g.along);
        vec4 w = inverse * vec4(p, zNdc, 1);
        g.object->transform().setPositionAndRotation(vec3(w) / w.w, cam->transform().rotation());
        float s = height * size * g.scale;
        vec3 parent = transform().lossyScale();
        g.object->transform().setLocalScale({s / std::max(parent.x, 1e-4f), s / std::max(parent.y, 1e-4f), 1});
        if (g.material) {
            g.material->color = color;
            g.material->color.a = color.a * g.alpha * visibility;
        }
        g.renderer->visible = true;
    }
}


// ---- LightShaft ----------------------------------------------------------------------------

void LightShaft::start() {
    renderer_ = gameObject().getComponent<MeshRenderer>();
    if (!renderer_ || !renderer_->material()) {
        logWarn("LightShaft on \"" + gameObject().path() + "\": no MeshRenderer with a material to draw it with");
        renderer_ = nullptr;
        return;
    }
    static int made = 0;
    material_ = renderer_->material()->clone(world(), renderer_->material()->name + "/shaft" + std::to_string(++made));
    if (!material_) material_ = renderer_->material();
    material_->transparent = true;
    renderer_->setMaterial(material_);
    renderer_->castShadows = false;
    lateUpdate();
}

void LightShaft::lateUpdate() {
    if (!renderer_) return;
    // Nothing draws it without a renderer (headless): no camera look-up.
    Camera* cam = world().service<Renderer>() ? Camera::main(world()) : nullptr;
    alpha = 0;
    if (cam && quality(world()) >= minQuality) {
        vec3 middle = vec3(transform().localToWorldMatrix() * vec4(0, 0, 0, 1));
        float d = glm::length(cam->transform().position() - middle);
        alpha = color.a * mathf::inverseLerp(fadeNear, std::max(fadeFar, fadeNear + 0.01f), d);
    }
    renderer_->visible = alpha > 0.002f;
    material_->color = color;
    material_->color.a = alpha;
}

// ---- ExplodedView --------------------------------------------------------------------------

void ExplodedView::Toggle() {
    GameObject* target = world().findWithTag(targetTag);
    if (!target) return;
    if (target != target_.get()) collect(*target);
    exploded = !exploded;
}

void ExplodedView::collect(GameObject& target) {
    target_ = &target;
    parts_.clear();
    amount = 0;
    exploded = false;
    // The middle: the mean of the parts' positions, so a model whose origin sits on the floor
    // still opens about its body.
    std::vector<GameObject*> found;
    std::vector<GameObject*> open{&target};
    while (!open.empty()) {
        GameObject* go = open.back();
        open.pop_back();
        for (GameObject* child : go->children()) {
            if (!child->activeSelf()) continue;
            if (child->getComponent<MeshRenderer>()) found.push_back(child);
            else open.push_back(child);
        }
    }
    if (found.empty()) return;
    vec3 middle{0};
    for (GameObject* go : found) middle += go->transform().position();
    middle /= float(found.size());
    for (GameObject* go : found) {
        vec3 away = go->transform().position() - middle;
        float len = glm::length(away);
        vec3 dir = len > 1e-3f ? away / len : target.transform().up();
        vec3 moveWorld = dir * distance;
        GameObject* parent = go->parent();
        vec3 moveLocal = parent ? parent->transform().inverseTransformDirection(moveWorld) : moveWorld;
        if (parent) {
            // inverseTransformDirection ignores scale; a part under a scaled parent moves in its units.
            vec3 s = parent->transform().lossyScale();
            moveLocal /= glm::max(glm::abs(s), vec3(1e-4f));
        }
        parts_.push_back({go, go->transform().localPosition(), moveLocal});
    }
}

void ExplodedView::update() {
    if (target_.get() == nullptr && !parts_.empty()) {
        parts_.clear();  // the vehicle went (another was shown): the next one starts together
        exploded = false;
        amount = 0;
    }
    GameObject* shown = world().findWithTag(targetTag);
    if (shown && target_.get() && shown != target_.get()) {
        parts_.clear();
        target_ = nullptr;
        exploded = false;
        amount = 0;
    }
    if (parts_.empty()) return;
    float goal = exploded ? 1.f : 0.f;
    if (amount == goal) return;
    float step = duration > 0 ? time().unscaledDeltaTime / duration : 1.f;
    amount += mathf::clamp(goal - amount, -step, step);
    place();
}

void ExplodedView::place() {
    float t = amount * amount * (3 - 2 * amount);  // eased at both ends
    for (Part& p : parts_)
        if (GameObject* go = p.object.get()) go->transform().setLocalPosition(p.rest + p.out * t);
}

// ---- ReflectionProbe -----------------------------------------------------------------------

void ReflectionProbe::start() {
    int r = std::max(resolution, 4);
    picture_ = std::make_unique<Texture>();
    static int made = 0;
    picture_->name = gameObject().path() + "/probe" + std::to_string(++made);
    picture_->width = 3 * r;
    picture_->height = 2 * r;
    picture_->renderTarget = true;
    picture_->repeat = false;
    // Face order and axes as the lit shader reads them: +X -X +Y -Y +Z -Z.
    const vec3 forward[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const vec3 up[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    GameObject* holder = world().createObject("ReflectionProbe", &gameObject());
    holder->transform().setLocalPosition(offset);
    for (int f = 0; f < 6; ++f) {
        GameObject* eye = world().createObject("Face" + std::to_string(f), holder);
        vec3 right = glm::cross(up[f], forward[f]);
        // World-fixed axes whatever the vehicle's heading: the shader looks the faces up by world direction.
        eye->transform().setLocalRotation(glm::quat_cast(glm::mat3(right, up[f], forward[f])));
        Camera* c = eye->addComponent<Camera>();
        c->targetTexture = picture_.get();
        c->viewport = {float(f % 3) / 3.f, float(f / 3) / 2.f, 1.f / 3.f, 0.5f};
        c->fieldOfView = 90;
        c->setAspect(1);
        c->nearClip = nearClip;
        c->farClip = farClip;
        c->clearColor = true;
        c->setEnabled(false);
        cameras_[f] = c;
    }
    for (MeshRenderer* mr : gameObject().getComponentsInChildren<MeshRenderer>(true))
        for (Material* m : mr->materials)
            if (m && std::find(materials.begin(), materials.end(), m->name) != materials.end() &&
                std::find(reflecting_.begin(), reflecting_.end(), m) == reflecting_.end())
                reflecting_.push_back(m);
    lateUpdate();
}

void ReflectionProbe::setOn(bool on) {
    on_ = on;
    for (Material* m : reflecting_) {
        m->reflection = on ? picture_.get() : nullptr;
        if (on) m->setFloat("_Reflectivity", reflectivity);
    }
}

void ReflectionProbe::lateUpdate() {
    if (!picture_) return;
    bool on = quality(world()) >= minQuality;
    if (on != on_) setOn(on);
    // The faces stay on world axes while the vehicle turns.
    if (cameras_[0]) cameras_[0]->gameObject().parent()->transform().setRotation(quat(1, 0, 0, 0));
    face = on ? int(time().frameCount % 6) : -1;
    for (int f = 0; f < 6; ++f)
        if (cameras_[f]) cameras_[f]->setEnabled(f == face);
}

void ReflectionProbe::onDestroy() {
    if (on_) setOn(false);
    for (Camera* c : cameras_)
        if (c) c->targetTexture = nullptr;
}

void registerFxTypes(TypeRegistry& r) {
    r.add<PlanarMirror>("PlanarMirror", [](auto& t) {
        t.field("width", &PlanarMirror::width);
        t.field("height", &PlanarMirror::height);
        t.field("fieldOfView", &PlanarMirror::fieldOfView);
        t.field("nearClip", &PlanarMirror::nearClip);
        t.field("farClip", &PlanarMirror::farClip);
        t.field("minQuality", &PlanarMirror::minQuality);
        t.field("environmentColor", &PlanarMirror::environmentColor);
        t.field("shownBy", &PlanarMirror::shownBy);
    });
    r.add<LensFlare>("LensFlare", [](auto& t) {
        t.field("material", &LensFlare::material);
        t.field("color", &LensFlare::color);
        t.field("size", &LensFlare::size);
        t.field("fadeSpeed", &LensFlare::fadeSpeed);
        t.field("maxDistance", &LensFlare::maxDistance);
        t.field("minQuality", &LensFlare::minQuality);
        t.field("visibility", &LensFlare::visibility);
        t.field("covered", &LensFlare::covered);
    });
    r.add<LightShaft>("LightShaft", [](auto& t) {
        t.field("color", &LightShaft::color);
        t.field("fadeNear", &LightShaft::fadeNear);
        t.field("fadeFar", &LightShaft::fadeFar);
        t.field("minQuality", &LightShaft::minQuality);
        t.field("alpha", &LightShaft::alpha);
    });
    r.add<ExplodedView>("ExplodedView", [](auto& t) {
        t.field("targetTag", &ExplodedView::targetTag);
        t.field("distance", &ExplodedView::distance);
        t.field("duration", &ExplodedView::duration);
        t.field("exploded", &ExplodedView::exploded);
        t.field("amount", &ExplodedView::amount);
        t.op("Toggle", &ExplodedView::Toggle);
    });
    r.add<ReflectionProbe>("ReflectionProbe", [](auto& t) {
        t.field("resolution", &ReflectionProbe::resolution);
        t.field("offset", &ReflectionProbe::offset);
        t.field("nearClip", &ReflectionProbe::nearClip);
        t.field("farClip", &ReflectionProbe::farClip);
        t.field("minQuality", &ReflectionProbe::minQuality);
        t.field("reflectivity", &ReflectionProbe::reflectivity);
        t.field("materials", &ReflectionProbe::materials);
        t.field("face", &ReflectionProbe::face);
    });
    r.add<TextureScroll>("TextureScroll", [](auto& t) {
        t.field("speed", &TextureScroll::speed);
        t.field("minQuality", &TextureScroll::minQuality);
    });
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
