// Canvas scaling and rectangle layout.
#include "engine/core/world.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>

namespace eng::ui {

// Places UI rectangles on the screen and tests points against them. A frame is a rectangle in its
// own units plus an affine map to window pixels: frameOf starts from the outermost canvas's frame
// and applies childFrame once per object on the way down. Hit tests go the other way, taking a
// screen point through the inverse map. The RectTransform queries rebuild the whole chain on each
// call, so the results follow the current Transforms and window size.
Affine2 Affine2::then(const Affine2& outer) const {
    Affine2 r;
    // Axes are directions and take only outer's axes; the origin below is a point and goes through
    // apply.
    r.ax = outer.ax * ax.x + outer.ay * ax.y;
    r.ay = outer.ax * ay.x + outer.ay * ay.y;
    r.o = outer.apply(o);
    return r;
}

Affine2 Affine2::inverse() const {
    float det = ax.x * ay.y - ay.x * ax.y;
    Affine2 r;
    // With equal scales the determinant is their product, so this catches a combined scale below
    // about 1e-6.
    if (std::fabs(det) < 1e-12f) {  // a rectangle scaled to nothing: map everything far away
        r.ax = r.ay = vec2(0);
        r.o = vec2(1e30f);
        return r;
    }
    float inv = 1.f / det;
    r.ax = vec2(ay.y, -ax.y) * inv;
    r.ay = vec2(-ay.x, ax.x) * inv;
    // Undoes the translation in the inverted axes: scale 2 with origin (10, 20) gives scale 0.5
    // and origin (-5, -10).
    r.o = -(r.ax * o.x + r.ay * o.y);
    return r;
}

std::array<vec2, 4> RectFrame::corners() const {
    return {toScreen.apply(min), toScreen.apply(vec2(min.x, min.y + size.y)), toScreen.apply(min + size),
            toScreen.apply(vec2(min.x + size.x, min.y))};
}

float Image::alphaAt(const RectFrame& f, const vec2& screenPoint) const {
    if (f.size.x <= 0 || f.size.y <= 0) return 0;
    vec2 l = f.toScreen.inverse().apply(screenPoint);
    vec2 mn = f.min, sz = f.size;
    Texture* tex = sprite ? sprite->texture : texture;
    // Without a full set of RGBA bytes in memory the image counts as having no picture, and
    // color.a alone decides.
    if (tex && (!tex->isValid() || tex->rgba.size() < size_t(tex->width) * size_t(tex->height) * 4)) tex = nullptr;
    vec4 base = sprite ? sprite->uv : vec4(0, 0, 1, 1);
    // Where the drawing puts the picture (a kept aspect shrinks it inside the rectangle).
    if (preserveAspect && tex && base.z > 0 && base.w > 0) {
        // A 200 x 100 texture has aspect 2; in a 100 x 100 rectangle the fit is 100 x 50, moved up
        // by 25.
        float aspect = (base.z * float(tex->width)) / (base.w * float(tex->height));
        vec2 fit = sz;
        if (fit.x / fit.y > aspect) fit.x = fit.y * aspect;
        else fit.y = fit.x / aspect;
        mn += (sz - fit) * 0.5f;
        sz = fit;
    }
    vec2 t = (l - mn) / sz;
    if (t.x < 0 || t.y < 0 || t.x > 1 || t.y > 1 || t.x > mathf::clamp01(fillAmount)) return 0;
    float alpha = color.a;
    if (cornerRadius > 0) {
        vec2 half = sz * 0.5f;
        // The radius stops at half the shorter side: 30 on a 100 x 40 picture becomes 20.
        float r = std::min({cornerRadius, half.x, half.y});
        // Distance beyond the inner rectangle that holds the corner centres; along straight edges
        // one component is 0, so only corners are cut.
        vec2 d = glm::max(glm::abs(l - (mn + half)) - (half - vec2(r)), vec2(0));
        if (glm::length(d) > r) return 0;
    }
    if (tex) {
        vec2 u = (vec2(base.x, base.y) + t * vec2(base.z, base.w)) * textureScale + textureOffset;
        u -= glm::floor(u);  // textures repeat
        int x = std::clamp(int(u.x * float(tex->width)), 0, tex->width - 1);
        // A u.y of 0 gives exactly the height, one past the last row, so the clamp is needed.
        int y = std::clamp(int((1.f - u.y) * float(tex->height)), 0, tex->height - 1);  // rows top first
        alpha *= float(tex->rgba[(size_t(y) * size_t(tex->width) + size_t(x)) * 4 + 3]) / 255.f;
    }
    return alpha;
}

bool RectFrame::contains(const vec2& p) const {
    vec2 l = toScreen.inverse().apply(p);
    // Sizes may be negative (anchors crossed); the rectangle is then empty, as it would draw.
    return l.x >= min.x && l.y >= min.y && l.x <= min.x + size.x && l.y <= min.y + size.y;
}

vec2 screenSize(const World& world) {
    if (auto* p = world.service<Platform>())
        if (p->screenWidth() > 0 && p->screenHeight() > 0) return vec2(p->screenWidth(), p->screenHeight());
    return vec2(1280, 720);
}

float Canvas::scaleFactorFor(const vec2& screen) const {
    // Keeps zero and negative sizes out of the logarithms and out of canvasFrame's division.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    float lw = std::log2(screen.x / referenceResolution.x);
    float lh = std::log2(screen.y / referenceResolution.y);
    // Blends in log space, so doubling and halving cancel: 2560 x 720 against 1280 x 720 at 0.5
    // gives 2^0.5, about 1.41.
    float s = std::exp2(lw + (lh - lw) * mathf::clamp01(matchWidthOrHeight));
    return keepReferenceWidth ? std::min(s, screen.x / referenceResolution.x) : s;
}

float Canvas::scaleFactor() const { return scaleFactorFor(screenSize(world())); }

RectFrame canvasFrame(const Canvas& canvas, const vec2& screen) {
    float s = canvas.scaleFactorFor(screen);
    RectFrame f;
    f.toScreen.ax = vec2(s, 0);
    f.toScreen.ay = vec2(0, s);
    f.min = vec2(0);
    // Dividing by the scale makes the frame cover the window exactly: 2560 x 1440 at scale 2 is
    // 1280 x 720 units.
    f.size = screen / s;
    return f;
}

RectFrame childFrame(const RectFrame& parent, const RectTransform* rt, const Transform& tf) {
    static const RectTransform* fill = [] {
        static RectTransform r;
        r.anchorMin = vec2(0);
        r.anchorMax = vec2(1);
        r.sizeDelta = vec2(0);
        return &r;
    }();
    if (!rt) rt = fill;
    vec2 aMin = parent.min + parent.size * rt->anchorMin;
    vec2 aMax = parent.min + parent.size * rt->anchorMax;
    // Stretched anchors make sizeDelta a margin: a parent 1280 wide with anchors 0 and 1 and a
    // delta of -40 gives 1240. Equal anchors make it the size itself.
    vec2 size = aMax - aMin + rt->sizeDelta;
    const vec3& lp = tf.localPosition();
    vec2 pivotPos = aMin + (aMax - aMin) * rt->pivot + rt->anchoredPosition + vec2(lp.x, lp.y);

    float angle = rt->rotation;
    const quat& q = tf.localRotation();
    // Skips the Euler conversion for an unturned object; turns under about a twentieth of a degree
    // are dropped too.
    if (q.w < 0.9999999f) angle += tf.localEulerAngles().z;
    const vec3& sc = tf.localScale();
    Affine2 local;
    if (angle != 0) {
        float c = std::cos(angle * kDeg2Rad), s = std::sin(angle * kDeg2Rad);
        local.ax = vec2(c, s) * sc.x;
        local.ay = vec2(-s, c) * sc.y;
    } else {
        local.ax = vec2(sc.x, 0);
        local.ay = vec2(0, sc.y);
    }
    local.o = pivotPos;

    RectFrame f;
    // Child units go to parent units first, then to the screen; the other order would scale and
    // turn about the wrong point.
    f.toScreen = local.then(parent.toScreen);
    // The pivot is the local origin, which is why scale and rotation act about it.
    f.min = -rt->pivot * size;
    f.size = size;
    return f;
}

// Keeps climbing after a match, so the outermost canvas wins; go itself counts, and null means
// there is none.
Canvas* rootCanvasOf(const GameObject& go) {
    Canvas* found = nullptr;
    for (const GameObject* g = &go; g; g = g->parent())
        if (auto* c = g->getComponent<Canvas>()) found = c;
    return found;
}

RectFrame frameOf(const GameObject& go, const vec2& screen) {
    std::vector<const GameObject*> chain;
    Canvas* canvas = rootCanvasOf(go);
    const GameObject* top = canvas ? &canvas->gameObject() : nullptr;
    // The canvas object is left out, so its own RectTransform and Transform do not affect layout.
    // Without a canvas the chain runs to the root.
    for (const GameObject* g = &go; g && g != top; g = g->parent()) chain.push_back(g);
    static const Canvas defaultCanvas;
    RectFrame f = canvasFrame(canvas ? *canvas : defaultCanvas, screen);
    // Outermost first, because childFrame needs the parent's finished frame.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        f = childFrame(f, (*it)->getComponent<RectTransform>(), (*it)->transform());
    return f;
}

std::array<vec2, 4> RectTransform::worldCorners() const {
    return frameOf(gameObject(), screenSize(world())).corners();
}

// Scale lives in toScreen, so a scaled object still reports its unscaled size.
vec2 RectTransform::rectSize() const { return frameOf(gameObject(), screenSize(world())).size; }

bool RectTransform::containsScreenPoint(const vec2& p) const {
    return frameOf(gameObject(), screenSize(world())).contains(p);
}

vec2 RectTransform::screenCenter() const {
    RectFrame f = frameOf(gameObject(), screenSize(world()));
    // The middle of the rectangle, not the pivot: with pivot (0, 0) and size 100 x 100 it is local
    // (50, 50).
    return f.toScreen.apply(f.min + f.size * 0.5f);
}

}  // namespace eng::ui
