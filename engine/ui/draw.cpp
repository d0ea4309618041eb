// Building the draw list: every active canvas in sort order, each tree depth-first, so children
// draw over their parents and later siblings over earlier ones (the raycast's order too).
#include "engine/render/render.h"
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>

namespace eng::ui {

void DrawList::addQuad(const std::array<vec2, 4>& p, const std::array<vec2, 4>& uv, const Color& color,
                       Texture* texture, GlyphAtlas* atlas) {
    // Only a render target under a full-alpha colour skips blending; a tint of alpha 0.99 still
    // blends, and a null texture gives false before it is dereferenced.
    addQuad(p, uv, color, texture, atlas, texture && texture->renderTarget && color.a >= 1.f);
}

void DrawList::addQuad(const std::array<vec2, 4>& p, const std::array<vec2, 4>& uv, const Color& color,
                       Texture* texture, GlyphAtlas* atlas, bool opaque, bool rounded) {
    // Only the last batch is compared, since merging into an earlier one would change what covers
    // what: quads with textures A, B, A make three batches. A change of opaque or rounded also
    // starts one.
    if (batches.empty() || batches.back().texture != texture || batches.back().atlas != atlas ||
        batches.back().opaque != opaque || batches.back().rounded != rounded)
        batches.push_back(UiBatch{texture, atlas, std::uint32_t(indices.size()), 0, opaque, rounded});
    // The base is read before the four vertices go in. For the second quad it is 4, giving
    // triangles 4 5 6 and 4 6 7, split along the bottom-left to top-right diagonal.
    auto base = std::uint32_t(vertices.size());
    for (int i = 0; i < 4; ++i) vertices.push_back(UiVertex{p[i], uv[i], color});
    for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + k);
    batches.back().indexCount += 6;
}

void DrawList::addRoundedQuad(const std::array<vec2, 4>& p, const std::array<vec2, 4>& uv, const Color& color,
                              Texture* texture, const std::array<vec2, 4>& locals, const vec3& shape) {
    size_t first = vertices.size();
    addQuad(p, uv, color, texture, nullptr, false, true);  // its soft edge blends
    for (int i = 0; i < 4; ++i) {
        vertices[first + i].local = locals[i];
        vertices[first + i].shape = shape;
    }
}

namespace {

struct Builder {
    DrawList& out;
    FontCache& fonts;
    float canvasScale = 1;

    std::array<vec2, 4> corners(const RectFrame& f, vec2 mn, vec2 mx) const {
        return {f.toScreen.apply(mn), f.toScreen.apply(vec2(mn.x, mx.y)), f.toScreen.apply(mx),
                f.toScreen.apply(vec2(mx.x, mn.y))};
    }

    void image(const Image& img, const RectFrame& f) {
        Color col = img.drawnColor();
        if (col.a <= 0) return;
        Texture* tex = img.sprite ? img.sprite->texture : img.texture;
        if (tex && !tex->isValid()) tex = nullptr;
        vec4 base = img.sprite ? img.sprite->uv : vec4(0, 0, 1, 1);
        vec2 mn = f.min, mx = f.min + f.size;
        // The shape comes from the sprite's part of the texture, not the whole: a uv size of 0.5
        // by 1 on a 256x128 texture is 128x128, aspect 1. In a 200x100 rectangle 2 > 1, so the
        // width shrinks to 100 and the picture is centred, x 50 to 150.
        if (img.preserveAspect && tex && base.z > 0 && base.w > 0 && f.size.x > 0 && f.size.y > 0) {
            float aspect = (base.z * tex->width) / (base.w * tex->height);
            vec2 sz = f.size;
            if (sz.x / sz.y > aspect) sz.x = sz.y * aspect;
            else sz.y = sz.x / aspect;
            vec2 c = f.min + f.size * 0.5f;
            mn = c - sz * 0.5f;
            mx = c + sz * 0.5f;
        }
        float fill = mathf::clamp01(img.fillAmount);
        if (fill <= 0) return;
        const vec2 full0 = mn, full1 = mx;  // before the fill cuts it
        // The quad and its texture coordinates are cut at the same fraction, so a 200 wide bar at
        // 0.25 shows the left 50 units of its picture unsqueezed.
        mx.x = mn.x + (mx.x - mn.x) * fill;
        // t runs 0..1 across the quad (y up); the texture's rows are stored top first.
        auto uvAt = [&](float tx, float ty) {
            vec2 u = (vec2(base.x, base.y) + vec2(tx, ty) * vec2(base.z, base.w)) * img.textureScale +
                     img.textureOffset;
            return vec2(u.x, 1.f - u.y);
        };
        std::array<vec2, 4> uvs{uvAt(0, 0), uvAt(0, 1), uvAt(fill, 1), uvAt(fill, 0)};
        if (img.cornerRadius <= 0) {
            out.addQuad(corners(f, mn, mx), uvs, col, tex, nullptr);
            return;
        }
        // The rounding follows the whole rectangle: a partly filled bar is the rounded bar cut square.
        float px = glm::length(f.toScreen.ax);  // pixels per local unit (uniform scale assumed)
        vec2 centre = (full0 + full1) * 0.5f, half = glm::abs(full1 - full0) * 0.5f;
        // A radius past half the shorter side would make the corners overlap: 30 on a 100x20
        // rectangle becomes 10, which gives fully round ends.
        float r = std::min({img.cornerRadius, half.x, half.y});
        auto local = [&](vec2 q) { return (q - centre) * px; };
        // Offsets and shape are taken from the uncut rectangle: 200x40 at fill 0.25 and one pixel
        // per unit runs from -100 to -50 against a half width of 100, so its right edge stays
        // straight.
        out.addRoundedQuad(corners(f, mn, mx), uvs, col, tex,
                           {local(mn), local(vec2(mn.x, mx.y)), local(mx), local(vec2(mx.x, mn.y))},
                           vec3(half * px, r * px));
    }

    void text(const Text& t, const RectFrame& f) {
        if (t.text().empty()) return;
        Color col = t.drawnColor();
        if (col.a <= 0 || t.fontSize <= 0) return;
        // Glyphs are baked at their size on screen and scaled back to local units: font size 14 at
        // canvas scale 1.5 asks for 21 pixels, and k is 14/21. Dividing by the atlas's own height
        // keeps the text's size right when the cache returns another size.
        int px = int(std::lround(t.fontSize * canvasScale));
        GlyphAtlas* atlas = fonts.atlas(t.bold, px);
        if (!atlas) return;
        float k = float(t.fontSize) / float(atlas->pixelHeight);
        TextLayout lay = layoutText(*atlas, decodeUtf8(t.text()), k, f.min, f.size, t.alignment, t.wrap);
        for (auto& q : lay.quads)
            out.addQuad(corners(f, q.min, q.max),
                        {vec2(q.uvMin.x, q.uvMax.y), q.uvMin, vec2(q.uvMax.x, q.uvMin.y), q.uvMax}, col, nullptr,
                        atlas);
    }

    void walk(GameObject& go, const RectFrame& f) {
        for (auto& c : go.components()) {
            auto* g = dynamic_cast<Graphic*>(c.get());
            // A disabled graphic hides only itself, since the children are walked regardless; an
            // inactive child below is skipped with its whole subtree.
            if (!g || !g->enabled() || g->destroyed()) continue;
            if (auto* img = dynamic_cast<Image*>(g)) image(*img, f);
            else if (auto* txt = dynamic_cast<Text*>(g)) text(*txt, f);
        }
        for (GameObject* ch : go.children()) {
            if (!ch->activeSelf() || ch->destroyed()) continue;
            walk(*ch, childFrame(f, ch->getComponent<RectTransform>(), ch->transform()));
        }
    }
};

}  // namespace

// The control that keys selected gets a frame drawn over everything, so the player sees where
// Return will go.
void UiSystem::outlineSelection(const World& world, const vec2& screen) {
    const EventSystem* es = world.findFirst<EventSystem>();
    GameObject* sel = es && es->showSelection ? es->currentSelectedGameObject() : nullptr;
    if (!sel || !sel->activeInHierarchy() || !sel->getComponent<Selectable>()) return;
    auto c = frameOf(*sel, screen).corners();
    vec2 lo = c[0], hi = c[0];
    for (const vec2& p : c) lo = glm::min(lo, p), hi = glm::max(hi, p);
    // At least 3 points thick, and 4.5 on a screen 1080 high; the box then grows by as much, so
    // the bars lie around the control and not on it.
    float t = std::max(3.f, screen.y / 240.f);
    lo -= vec2(t);
    hi += vec2(t);
    const Color colour{1.f, 0.85f, 0.2f, 1.f};
    const std::array<vec2, 4> uv{vec2(0), vec2(0), vec2(0), vec2(0)};
    auto bar = [&](vec2 a, vec2 b) {
        drawList_.addQuad({vec2(a.x, a.y), vec2(a.x, b.y), vec2(b.x, b.y), vec2(b.x, a.y)}, uv, colour, nullptr, nullptr);
    };
    bar(lo, vec2(hi.x, lo.y + t));
    bar(vec2(lo.x, hi.y - t), hi);
    bar(lo, vec2(lo.x + t, hi.y));
    bar(vec2(hi.x - t, lo.y), hi);
}

const DrawList& UiSystem::buildDrawList(const World& world) {
    drawList_.clear();
    vec2 screen = screenSize(world);
    std::vector<Canvas*> canvases;
    // A canvas inside another is reached by the walk from its root, so listing it here as well
    // would draw it twice.
    for (Canvas* c : world.findAll<Canvas>())
        if (c->enabled() && rootCanvasOf(c->gameObject()) == c) canvases.push_back(c);
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
    Builder b{drawList_, *fonts_};
    for (Canvas* c : canvases) {
        b.canvasScale = c->scaleFactorFor(screen);
        b.walk(c->gameObject(), canvasFrame(*c, screen));
    }
    outlineSelection(world, screen);
    return drawList_;
}

}  // namespace eng::ui
