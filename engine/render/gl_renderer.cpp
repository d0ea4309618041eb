// The frame: collect what is visible, draw the sun's shadow map, then every enabled camera in
// depth order with its post effect, and finally leave GL tidy for the UI.
#include "engine/render/gl_renderer.h"
#include "engine/render/meshes.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace eng::gl {

namespace {
const char* kSurfaceDefines[] = {"", "#define DIFFUSE\n", "#define WATER\n", "#define UNLIT\n", "#define EMISSIVE\n"};

// The library's "Plane" may have been replaced by another mesh of that name: only the procedural
// grid (its vertex count and bounds) may be drawn as the flat quad.
bool isPlaneGrid(const Mesh& m, const Mesh& quad) {
    return m.positions.size() == size_t((kPlaneDivisions + 1) * (kPlaneDivisions + 1)) &&
           m.boundsMin == quad.boundsMin && m.boundsMax == quad.boundsMax;
}

bool litSurface(Surface s) { return s != Surface::Unlit && s != Surface::Emissive; }

// Plain unlit strips up to this wide (m) are painted lines, kept at least a pixel wide far away.
constexpr float kThinLine = 0.5f;

// Every point or spot light costs each pixel of the item, so below "Good" an item keeps only the
// few that light it most (directional lights always stay). From "Good" up every lamp stays: the
// cap is chosen per item, so a floor tile that drops a lamp its neighbour keeps shows as a
// hard-edged darker rectangle beside it, which the shadows and highlights there make plain.
// Below "Good" a floor drawn without highlights takes its still lamps from a light map instead
// (bakeStillLamps), so there the cap only chooses among the moving ones.
int lampsPerItem(int quality) { return quality <= 0 ? 2 : quality <= 2 ? 3 : kMaxLights; }
const char* kSurfaceNames[] = {"Standard", "Mobile/Diffuse", "Water", "Unlit", "Emissive"};

// A light map: linear light over its brightest texel (`scale`, which may pass 1) in eight bits
// a channel, filtered between texel centres and held at the floor's edges. Eight bits filter at
// about 0.97 of the cost of half floats on a software renderer; a step is at most 1/255 of the
// floor's colour times the brightest light.
GLuint lightMapTexture(int w, int h, const std::vector<float>& rgb, float& scale) {
    scale = 1e-3f;
    for (size_t i = 0; i < rgb.size(); ++i) scale = std::max(scale, rgb[i]);
    std::vector<unsigned char> px(rgb.size() / 3 * 4, 255);
    for (size_t i = 0, o = 0; i < rgb.size(); ++i, ++o) {
        if (o % 4 == 3) ++o;
        px[o] = static_cast<unsigned char>(std::min(rgb[i] / scale, 1.f) * 255.f + 0.5f);
    }
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

void hashInto(uint64_t& h, const void* data, size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
}

float floatOr(const Material& m, const char* name, float fallback) {
    auto it = m.floats.find(name);
    return it == m.floats.end() ? fallback : it->second;
}

// Frustum planes from a view-projection matrix (Gribb and Hartmann).
struct Frustum {
    vec4 planes[6];
    explicit Frustum(const mat4& m) {
        mat4 t = glm::transpose(m);
        planes[0] = t[3] + t[0];
        planes[1] = t[3] - t[0];
        planes[2] = t[3] + t[1];
        planes[3] = t[3] - t[1];
        planes[4] = t[3] + t[2];
        planes[5] = t[3] - t[2];
        for (auto& p : planes) p /= glm::length(vec3(p));
    }
    bool sees(const vec3& c, float r) const {
        for (const auto& p : planes)
            if (glm::dot(vec3(p), c) + p.w < -r) return false;
        return true;
    }
};
}  // namespace

GlRenderer::GlRenderer(World& world) : world_(world), flatPlane_(makeFlatPlane()) {
    order = kOrder;
    bool ok = true;
    // The richest lit combination and every surface kind up front: a driver that cannot build
    // these cannot draw the scene, and the log should say so at once.
    ok &= variant(Surface::Standard, 1, 1, 1, true, true) != nullptr;
    for (int i = 0; i < int(Surface::Count); ++i) ok &= variant(Surface(i), 0, 0, 0, false, false) != nullptr;
    glGenBuffers(1, &instanceVbo_);
    glGenVertexArrays(1, &emptyVao_);
    baseInstance_ = glHasBaseInstance();
    ready_ = ok;
    if (!ok) logError("render: the renderer could not build its shaders; nothing will be drawn");
}

GlRenderer::~GlRenderer() {
    for (auto& [key, v] : variants_) v.program.destroy();
    depth_.destroy();
    stretch_.destroy();
    post_.destroy();
    res_.forget();
    if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
    if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
    for (auto& [source, map] : lightMaps_) glDeleteTextures(1, &map.texture);
    if (warmMap_) glDeleteTextures(1, &warmMap_);
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTex_) glDeleteTextures(1, &shadowTex_);
    lowTarget_.destroy();
    for (auto& [tex, target] : cameraTargets_) target.destroy();
}

void GlRenderer::lateUpdate(World& w) {
    if (Input* in = w.service<Input>(); in && in->getKeyDown("F12") && pending_.empty())
        pending_ = "screenshot-" + std::to_string(w.time().frameCount) + ".png";
}

void GlRenderer::collect(World& w) {
    items_.clear();
    AssetLibrary* lib = w.service<AssetLibrary>();
    const Mesh* plane = lib ? lib->mesh("Plane") : nullptr;
    for (MeshRenderer* r : w.findAll<MeshRenderer>()) {
        if (!r->enabled() || !r->visible || !r->mesh || r->materials.empty()) continue;
        Mesh* mesh = r->mesh;
        if (mesh->dirty) mesh->recalculateBounds();  // edited since its upload: cull by the new shape
        mat4 model = r->transform().localToWorldMatrix();
        Material* material = r->materials[0];
        // Sub-meshes are not split yet: the first material draws the whole mesh.
        // A large floor is touched by every lamp of the storey, though each part of it by only a
        // few, and lights cost per pixel: draw it as tiles that each take only the lamps over
        // them. The procedural plane fills its bounds, so a tile is the plane squeezed onto its
        // part; untextured lit planes only, as a tile would restart the texture and the water
        // waves by vertex.
        Surface surface = surfaceFor(material->shader);
        bool tileable = mesh == plane && !material->mainTexture &&
                        (surface == Surface::Standard || surface == Surface::Diffuse);
        int nx = 1, nz = 1;
        if (tileable) {
            const float tile = 16.f;
            float ex = glm::length(vec3(model[0])) * (mesh->boundsMax.x - mesh->boundsMin.x);
            float ez = glm::length(vec3(model[2])) * (mesh->boundsMax.z - mesh->boundsMin.z);
            while (nx < 8 && ex / float(nx) > tile) nx *= 2;  // powers of two keep the squeeze exact
            while (nz < 8 && ez / float(nz) > tile) nz *= 2;
        }
        vec3 size = mesh->boundsMax - mesh->boundsMin;
        for (int tz = 0; tz < nz; ++tz)
            for (int tx = 0; tx < nx; ++tx) {
                mat4 m = model;
                vec3 lo = mesh->boundsMin, hi = mesh->boundsMax;
                if (nx * nz > 1) {
                    vec3 s(1.f / float(nx), 1, 1.f / float(nz));
                    lo = mesh->boundsMin + size * vec3(float(tx), 0, float(tz)) * s;
                    hi = lo + size * s;
                    vec3 shift = (lo + hi) * 0.5f - (mesh->boundsMin + mesh->boundsMax) * 0.5f * s;
                    m = model * glm::translate(mat4(1), shift) * glm::scale(mat4(1), s);
                }
                vec3 lc = (lo + hi) * 0.5f;
                vec3 half = (hi - lo) * 0.5f;
                glm::mat3 m3(model);
                float scale = std::max({glm::length(m3[0]), glm::length(m3[1]), glm::length(m3[2])});
                vec3 centre = vec3(model * vec4(lc, 1));
                vec3 extent = glm::abs(m3[0]) * half.x + glm::abs(m3[1]) * half.y + glm::abs(m3[2]) * half.z;
                // Per-pixel lighting shades a flat quad exactly as the grid: only the water's
                // waves need the grid's vertices.
                Mesh* drawn = mesh == plane && surface != Surface::Water && isPlaneGrid(*mesh, *flatPlane_) ? flatPlane_.get() : mesh;
                // A painted line: an opaque plain unlit strip a few centimetres wide.
                bool thin = drawn == flatPlane_.get() && surface == Surface::Unlit && !material->mainTexture &&
                            !material->transparent && !material->additive && material->color.a >= 0.999f &&
                            std::min(glm::length(m3[0]), glm::length(m3[2])) <= kThinLine;
                vec3 up = drawn == flatPlane_.get() ? glm::normalize(glm::transpose(glm::inverse(m3)) * vec3(0, 1, 0)) : vec3(0);
                items_.push_back({drawn, material, m, centre, glm::length(half) * scale, r->castShadows, extent, 0u,
                                  r->cutaway, r->inPictures, thin, nx * nz > 1 ? r : nullptr, nullptr, up, r,
                                  tz * nx + tx});
            }
    }
}

void GlRenderer::gatherLights(World& w, const vec3& eye, LightData& out, Light*& sun) {
    std::vector<Light*> lights;
    for (Light* l : w.findAll<Light>())
        if (l->enabled() && l->intensity > 0) lights.push_back(l);
    // Directional lights first, then the nearest, strongest of the rest.
    auto score = [&](Light* l) {
        if (l->type == LightType::Directional) return -1e9f - l->intensity;
        float d = glm::length(l->transform().position() - eye);
        return d / std::max(l->intensity, 1e-3f);
    };
    std::stable_sort(lights.begin(), lights.end(), [&](Light* a, Light* b) { return score(a) < score(b); });
    out.count = std::min<int>(int(lights.size()), kMaxLights);
    sun = nullptr;
    for (int i = 0; i < out.count; ++i) {
        Light* l = lights[size_t(i)];
        vec3 dir = glm::normalize(l->transform().forward());
        float type = l->type == LightType::Directional ? 0.f : l->type == LightType::Point ? 1.f : 2.f;
        out.pos[size_t(i)] = vec4(l->transform().position(), type);
        out.source[size_t(i)] = l;
        out.color[size_t(i)] = vec4(vec3(l->color) * l->intensity, std::max(l->range, 0.01f));
        out.dir[size_t(i)] = vec4(dir, std::cos(glm::radians(mathf::clamp(l->spotAngle, 1.f, 179.f) * 0.5f)));
        if (l->type == LightType::Directional && l->shadows && !sun) {
            sun = l;
            out.shadow = i;
        }
    }
    // No light asked for shadows: the strongest directional one is the sun.
    if (!sun && out.count > 0 && lights[0]->type == LightType::Directional) {
        sun = lights[0];
        out.shadow = 0;
    }
}

GlRenderer::Variant* GlRenderer::variant(Surface surface, int dirs, int points, int spots, bool shadow, bool textured,
                                         bool probe, bool thin, bool lightMap) {
    if (!litSurface(surface)) dirs = points = spots = 0, shadow = false, probe = false, lightMap = false;
    bool soft = shadow && softShadows_;
    unsigned key = variantKey(surface, dirs, points, spots, shadow, soft, textured, probe, thin, lightMap);
    auto [it, fresh] = variants_.try_emplace(key);
    Variant& v = it->second;
    if (fresh) {
        v.surface = surface;
        v.lamps = points + spots;
        v.shadow = shadow;
        v.soft = soft;
        v.thin = thin;
        v.lightMap = lightMap;
        v.plainest = dirs == 0 && points + spots == 0 && !shadow && !textured && !probe && !thin && !lightMap;
        std::string defines = kSurfaceDefines[size_t(surface)];
        defines += "#define N_DIR " + std::to_string(dirs) + "\n#define N_POINT " + std::to_string(points) +
                   "\n#define N_SPOT " + std::to_string(spots) + "\n";
        if (shadow) defines += "#define SHADOWS\n";
        if (soft) defines += "#define SOFT_SHADOWS\n";
        if (textured) defines += "#define TEXTURED\n";
        if (probe) defines += "#define PROBE\n";
        if (thin) defines += "#define THIN\n";
        if (lightMap) defines += "#define LIGHTMAP\n";
        ++programsBuilt;
        ++programsHeld;
        v.ok = v.program.build(kSurfaceVertex, kSurfaceFragment, defines, kSurfaceNames[size_t(surface)]);
        if (v.ok) {
            glUseProgram(v.program.id);
            glUniform1i(v.program.loc("uTex"), 0);
            glUniform1i(v.program.loc("uShadowMap"), 1);
            if (probe) glUniform1i(v.program.loc("uProbe"), 2);
            if (lightMap) glUniform1i(v.program.loc("uLightMap"), 3);
        }
    }
    return v.ok ? &v : nullptr;
}

unsigned GlRenderer::variantKey(Surface surface, int dirs, int points, int spots, bool shadow, bool soft, bool textured,
                                bool probe, bool thin, bool lightMap) {
    return unsigned(surface) | unsigned(dirs) << 3 | unsigned(points) << 7 | unsigned(spots) << 11 |
           unsigned(shadow) << 15 | unsigned(soft) << 16 | unsigned(textured) << 17 | unsigned(probe) << 18 |
           unsigned(thin) << 19 | unsigned(lightMap) << 20;
}

GlRenderer::Variant* GlRenderer::variantWithin(Surface surface, int& dirs, int& points, int& spots, bool& shadow,
                                               bool& textured, bool& probe, bool thin, bool lightMap) {
    if (!litSurface(surface)) dirs = points = spots = 0, shadow = false, probe = false, lightMap = false;
    // A floor's baked light stays in every stand-in: its lamps are in no other list.
    auto built = [&](int d, int p, int sp, bool sh, bool t, bool pr) -> Variant* {
        auto it = variants_.find(variantKey(surface, d, p, sp, sh, sh && softShadows_, t, pr, thin, lightMap));
        return it != variants_.end() && it->second.ok ? &it->second : nullptr;
    };
    if (Variant* v = built(dirs, points, spots, shadow, textured, probe)) return v;
    // A frame that will be saved as a picture shows everything as it is.
    if (buildsLeft_ > 0 || !pending_.empty()) {
        --buildsLeft_;
        return variant(surface, dirs, points, spots, shadow, textured, probe, thin, lightMap);
    }
    // For a few frames the item goes without what its own program would add: first lamps, then
    // the shadow, the reflection and the texture. The constructor built every surface's plainest
    // program, so one always stands in.
    const bool kinds[4][3] = {{shadow, probe, textured}, {false, probe, textured}, {false, false, textured},
                              {false, false, false}};
    for (const auto& k : kinds) {
        Variant* best = nullptr;
        int bd = 0, bp = 0, bs = 0;
        for (int d = dirs; d >= 0; --d)
            for (int p = points; p >= 0; --p)
                for (int sp = spots; sp >= 0; --sp)
                    if (!best || d + p + sp > bd + bp + bs)
                        if (Variant* v = built(d, p, sp, k[0], k[2], k[1])) best = v, bd = d, bp = p, bs = sp;
        if (best) {
            dirs = bd, points = bp, spots = bs;
            shadow = k[0], probe = k[1], textured = k[2];
            return best;
        }
    }
    return variant(surface, dirs, points, spots, shadow, textured, probe, thin, lightMap);
}

bool GlRenderer::passProgram(Program& p, bool& failed, const char* fragment, const char* label) {
    if (!p.id && !failed)
        failed = fragment ? !p.build(kFullscreenVertex, fragment, "", label) : !p.build(kDepthVertex, kDepthFragment, "", label);
    return p.id != 0;
}

void GlRenderer::releaseUnused(int quality) {
    // Passes this quality never runs, with their pictures.
    if (quality < 2) post_.destroy();
    if (quality < 3) {
        depth_.destroy();
        if (shadowTex_) glDeleteTextures(1, &shadowTex_);
        shadowTex_ = 0;
        shadowSize_ = 0;
    }
    if (quality == 1 || quality == 2) lowTarget_.destroy();
    for (auto it = variants_.begin(); it != variants_.end();) {
        const Variant& v = it->second;
        bool unused = !v.plainest && ((v.shadow && (quality < 3 || v.soft != (quality >= 5))) || (v.lightMap && quality >= 3) ||
                                      v.lamps > lampsPerItem(quality) || (quality <= 0 && v.surface == Surface::Standard));
        if (unused) {
            it->second.program.destroy();
            --programsHeld;
            it = variants_.erase(it);
        } else {
            ++it;
        }
    }
}

void GlRenderer::warmUp(int quality) {
    softShadows_ = quality >= 5;
    plainSurfaces_ = quality <= 0;
    // A software driver compiles a program's machine code on its first draw, not at link time,
    // and again for each state that draw differs in: the vertex layout, the bound texture's kind
    // and sampling (llvmpipe: its wrap, filters, mipmaps and whether each side is a power of
    // two), blending and depth writes. Each warmed program draws a mesh (every mesh has the same
    // layout) as one instance into a tiny target of its own, in the state of the pass that will
    // draw it, with a texture of each sampling its kind uses bound, so the first real frame
    // finds it ready.
    Target scratch;
    scratch.ensure(4, 4, true);
    glViewport(0, 0, 4, 4);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    uploadInstances({mat4(1)});
    const bool meshBound = res_.bindMesh(*flatPlane_);
    bindInstances(0);
    const GLsizei indices = res_.indexCount(*flatPlane_);
    // The kinds of surface the game's materials use, with and without a texture, and the ways
    // they are drawn (a scene's own materials are copies of these or, if not, are built on first
    // use one a frame). Their textures are uploaded now too.
    struct Kind {
        bool opaque = false, blended = false, added = false;
        std::map<int, GLuint> textures;  ///< one of each way of sampling the kind's textures
        bool used() const { return opaque || blended || added; }
    };
    Kind kinds[int(Surface::Count)][2] = {};
    std::vector<Target> pictures;  // stand-ins of the size of cameras' pictures not yet drawn
    if (AssetLibrary* lib = world_.service<AssetLibrary>())
        for (const Material* m : lib->materials()) {
            Surface s = surfaceFor(m->shader);
            if (plainSurfaces_ && s == Surface::Standard) s = Surface::Diffuse;  // the lowest level's rules
            bool textured = m->mainTexture && m->mainTexture->isValid() && !(plainSurfaces_ && s == Surface::Water);
            Kind& k = kinds[int(s)][textured ? 1 : 0];
            if (!(m->transparent || m->additive || m->color.a < 0.999f)) k.opaque = true;
            else if (m->additive) k.added = true;
            else k.blended = true;
            if (textured) {
                const Texture& t = *m->mainTexture;
                auto pot = [](int n) { return (n & (n - 1)) == 0; };
                // A camera's picture is sampled as its target was made: clamped, no mipmaps.
                bool picture = t.renderTarget;
                int sampling = int(t.repeat && !picture) | int(pot(t.width)) << 1 | int(pot(t.height)) << 2 | int(picture) << 3;
                if (k.textures.count(sampling)) continue;
                if (picture && !t.glId) {
                    pictures.emplace_back();
                    pictures.back().ensure(t.width, t.height, false);
                    k.textures[sampling] = pictures.back().color;
                } else {
                    k.textures[sampling] = res_.texture(m->mainTexture);
                }
            }
        }
    glBindFramebuffer(GL_FRAMEBUFFER, scratch.fbo);  // the pictures' stand-ins were bound on the way
    auto warm = [&](Surface s, int dirs, int points, int spots, bool shadow, bool textured, bool probe,
                    bool thin = false, bool lightMap = false) {
        const Kind& k = kinds[int(s)][textured ? 1 : 0];
        Variant* v = variant(s, dirs, points, spots, shadow, textured, probe, thin, lightMap);
        if (!v || !meshBound) return;
        glUseProgram(v->program.id);
        glActiveTexture(GL_TEXTURE0);
        auto draw = [&](bool blend, GLenum to, bool writeDepth) {
            if (blend) glEnable(GL_BLEND); else glDisable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, to);
            glDepthMask(writeDepth ? GL_TRUE : GL_FALSE);
            drawInstances(indices, 0, 1);
        };
        const std::map<int, GLuint> untextured{{0, 0}};
        for (const auto& sampled : textured ? k.textures : untextured) {
            glBindTexture(GL_TEXTURE_2D, sampled.second);
            if (thin) {  // painted lines are blended but write depth, as opaque items do
                draw(true, GL_ONE_MINUS_SRC_ALPHA, true);
                continue;
            }
            if (k.opaque || probe) draw(false, GL_ONE_MINUS_SRC_ALPHA, true);
            if (k.blended && !probe) draw(true, GL_ONE_MINUS_SRC_ALPHA, false);
            if (k.added && !probe) draw(true, GL_ONE, false);
        }
    };
    // Each lit kind as this quality can draw it in a scene lit by a sun: the sun (shadowed or not
    // where shadows are on: cameras into textures draw without them) and up to the per-item lamp
    // cap in points and spots; above "Good" items keep every lamp, and the warm-up stops at four
    // of them, the most a storey puts on one item. Paint (untextured Standard) may show a
    // reflection.
    const int keep = std::min(lampsPerItem(quality), 4);
    for (int shadow = 0; shadow <= (quality >= 3 ? 1 : 0); ++shadow)
        for (int points = 0; points <= keep; ++points)
            for (int spots = 0; points + spots <= keep; ++spots)
                for (Surface s : {Surface::Standard, Surface::Diffuse, Surface::Water})
                    for (int textured = 0; textured < 2; ++textured) {
                        if (!kinds[int(s)][textured].used()) continue;
                        warm(s, 1, points, spots, shadow, textured, false);
                        if (s == Surface::Standard && !textured) warm(s, 1, points, spots, shadow, false, true);
                    }
    // Floors drawn in tiles without highlights take their still lamps from a light map, and
    // their moving ones (a vehicle's headlights) per pixel; flat ones take the sun with the
    // ambient light.
    if (quality <= 2 && kinds[int(Surface::Diffuse)][0].opaque) {
        float unused = 0;
        if (!warmMap_) warmMap_ = lightMapTexture(3, 3, std::vector<float>(27, 0.f), unused);  // as a map's sides, no power of two
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, warmMap_);
        for (int points = 0; points <= keep; ++points)
            for (int spots = 0; points + spots <= keep; ++spots)
                for (int map = 0; map < 2; ++map) warm(Surface::Diffuse, 0, points, spots, false, false, false, false, map == 1);
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    for (Surface s : {Surface::Unlit, Surface::Emissive})
        for (int textured = 0; textured < 2; ++textured)
            if (kinds[int(s)][textured].used())
                warm(s, 0, 0, 0, false, textured, false);
    if (kinds[int(Surface::Unlit)][0].opaque) warm(Surface::Unlit, 0, 0, 0, false, false, false, true);  // painted lines
    glFinish();
    scratch.destroy();
    for (Target& t : pictures) t.destroy();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);  // what the passes after expect
    resetState();
    warmedQuality_ = quality;
}

void GlRenderer::uploadInstances(const std::vector<mat4>& models) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    size_t bytes = models.size() * sizeof(mat4);
    // Grow only; re-specifying (orphaning) the buffer on every upload made drivers without a
    // real swap (the offscreen route) keep every orphan, about 1.8 MB a frame.
    if (bytes > instanceCapacity_) {
        instanceCapacity_ = std::max(bytes, instanceCapacity_ * 2);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_), nullptr, GL_STREAM_DRAW);
    }
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), models.data());
}

void GlRenderer::bindInstances(size_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    for (int c = 0; c < 4; ++c)
        glVertexAttribPointer(GLuint(3 + c), 4, GL_FLOAT, GL_FALSE, sizeof(mat4),
                              (void*)(first * sizeof(mat4) + size_t(c) * sizeof(vec4)));
}

void GlRenderer::drawInstances(GLsizei indices, size_t first, size_t count) {
    // Pointing the instance attributes at each batch's first matrix edits the mesh's vertex
    // array before every draw, and Mesa takes an array edited more than four times for a
    // changing one, which it lays out differently for the driver: llvmpipe then compiles each
    // program's vertex stage again, in the middle of play, for every mesh drawn often enough.
    // From a base instance the arrays stay as they were first set, as the warm-up drew them.
#ifndef __EMSCRIPTEN__
    if (baseInstance_) {
        bindInstances(0);
        glDrawElementsInstancedBaseInstance(GL_TRIANGLES, indices, GL_UNSIGNED_INT, nullptr, GLsizei(count), GLuint(first));
        return;
    }
#endif
    bindInstances(first);
    glDrawElementsInstanced(GL_TRIANGLES, indices, GL_UNSIGNED_INT, nullptr, GLsizei(count));
}

void GlRenderer::renderShadows(Light& sun, const Camera& cam, int size) {
    if (shadowSize_ != size) {
        if (!shadowTex_) glGenTextures(1, &shadowTex_);
        if (!shadowFbo_) glGenFramebuffers(1, &shadowFbo_);
        glBindTexture(GL_TEXTURE_2D, shadowTex_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        shadowSize_ = size;
    }
    // An area of about 70 m around where the camera looks, snapped to whole texels so the
    // shadow edges do not crawl as the camera moves. The map of the casters that stand still is
    // kept while that place stays within a few metres of where the camera would put it now, so
    // it is drawn afresh only every few metres of driving.
    const float extent = 35.f, step = extent / 8.f;
    vec3 dir = glm::normalize(sun.transform().forward());
    vec3 centre = cam.transform().position() + cam.transform().forward() * (extent * 0.6f);
    vec3 up = std::abs(dir.y) > 0.99f ? vec3(0, 0, 1) : vec3(0, 1, 0);
    mat4 view = glm::lookAt(vec3(0), dir, up);
    vec3 lc = vec3(view * vec4(centre, 1));
    vec3 off = glm::abs(lc - vec3(shadowPlace_));
    bool moved = !shadowKept_ || shadowPlace_.w != float(size) || shadowDir_ != dir || off.x >= step ||
                 off.y >= step || off.z >= step;
    if (moved) {
        float texel = 2 * extent / float(size);
        lc.x = std::floor(lc.x / texel) * texel;
        lc.y = std::floor(lc.y / texel) * texel;
        shadowPlace_ = vec4(lc, float(size));
        shadowDir_ = dir;
    }
    lc = vec3(shadowPlace_);
    mat4 proj = glm::ortho(lc.x - extent, lc.x + extent, lc.y - extent, lc.y + extent, -lc.z - 120.f, -lc.z + 120.f);
    shadowViewProj_ = proj * view;

    // Which casters stand still (unchanged for kStillFrames; one first seen counts as still, as
    // the building is) and which move. The kept map is drawn afresh when one it holds moves or
    // goes, or one not in it comes to rest.
    Frustum fr(shadowViewProj_);
    bool redraw = moved;
    std::vector<const Item*> still, moving;
    std::vector<CasterState*> stillStates;
    for (const Item& it : items_) {
        if (!it.castShadows || it.material->transparent) continue;
        auto [found, fresh] = casters_.try_emplace((uint64_t(uintptr_t(it.owner)) << 6) | uint64_t(it.tile));
        CasterState& st = found->second;
        if (fresh) st.changed = frame_ - kStillFrames;
        else if (st.model != it.model || st.mesh != it.mesh || it.mesh->dirty) st.changed = frame_;
        st.model = it.model;
        st.mesh = it.mesh;
        st.seen = frame_;
        bool isStill = frame_ - st.changed >= kStillFrames;
        redraw |= st.kept && !isStill;
        if (!fr.sees(it.centre, it.radius)) continue;
        if (isStill) {
            still.push_back(&it);
            stillStates.push_back(&st);
            redraw |= !st.kept;
        } else {
            moving.push_back(&it);
        }
    }
    for (auto i = casters_.begin(); i != casters_.end();) {
        if (i->second.seen == frame_) {
            ++i;
            continue;
        }
        redraw |= i->second.kept;
        i = casters_.erase(i);
    }
    // The texels a caster's sphere may cover, with a texel to spare each side.
    auto rectOf = [&](const Item* it) {
        vec4 c = shadowViewProj_ * vec4(it->centre, 1);
        float s = float(size), r = it->radius / (2 * extent) * s;
        float x = (c.x * 0.5f + 0.5f) * s, y = (c.y * 0.5f + 0.5f) * s;
        auto clampTo = [&](float v) { return int(std::clamp(v, 0.f, s)); };
        return TexelRect{clampTo(std::floor(x - r) - 1), clampTo(std::floor(y - r) - 1), clampTo(std::ceil(x + r) + 2),
                         clampTo(std::ceil(y + r) + 2)};
    };
    auto overlap = [](const TexelRect& a, const TexelRect& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    };

    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, size, size);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.f);
    glUseProgram(depth_.id);
    glUniformMatrix4fv(depth_.loc("uViewProj"), 1, GL_FALSE, glm::value_ptr(shadowViewProj_));
    if (redraw) {
        glClear(GL_DEPTH_BUFFER_BIT);
        for (auto& [key, st] : casters_) st.kept = false;
        for (CasterState* st : stillStates) st->kept = true;
        drawCasters(still);
        movedRects_.clear();
        ++stats.shadowMapRedraws;
    } else if (!movedRects_.empty()) {
        // Where last frame's moving casters were: cleared and drawn back from the still ones.
        glEnable(GL_SCISSOR_TEST);
        for (const TexelRect& r : movedRects_) {
            glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
            glClear(GL_DEPTH_BUFFER_BIT);
            std::vector<const Item*> under;
            for (const Item* it : still)
                if (overlap(rectOf(it), r)) under.push_back(it);
            drawCasters(under);
        }
        glDisable(GL_SCISSOR_TEST);
    }
    drawCasters(moving);
    // Next frame clears where these went: one rectangle for casters that touch (a vehicle's
    // parts), so their places are drawn back once.
    movedRects_.clear();
    for (const Item* it : moving) {
        TexelRect r = rectOf(it);
        if (r.x0 >= r.x1 || r.y0 >= r.y1) continue;
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t k = 0; k < movedRects_.size(); ++k)
                if (overlap(movedRects_[k], r)) {
                    const TexelRect& o = movedRects_[k];
                    r = {std::min(r.x0, o.x0), std::min(r.y0, o.y0), std::max(r.x1, o.x1), std::max(r.y1, o.y1)};
                    movedRects_.erase(movedRects_.begin() + long(k));
                    merged = true;
                    break;
                }
        }
        movedRects_.push_back(r);
    }
    shadowKept_ = true;
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void GlRenderer::drawCasters(std::vector<const Item*>& casters) {
    if (casters.empty()) return;
    std::sort(casters.begin(), casters.end(), [](const Item* a, const Item* b) { return a->mesh < b->mesh; });
    std::vector<mat4> models;
    models.reserve(casters.size());
    for (const Item* it : casters) models.push_back(it->model);
    uploadInstances(models);
    // The map keeps the nearest surface, which on a closed mesh always faces the sun: its far
    // side need not be drawn (half the fill for the big slabs). Planes and open meshes cast from
    // both sides.
    const Mesh* closed[6] = {};
    if (AssetLibrary* lib = world_.service<AssetLibrary>()) {
        const char* names[] = {"Cube", "RoundedBox", "Cylinder", "Sphere", "Cone", "Wheel"};
        for (size_t n = 0; n < 6; ++n) closed[n] = lib->mesh(names[n]);
    }
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    for (size_t i = 0; i < casters.size();) {
        size_t j = i;
        while (j < casters.size() && casters[j]->mesh == casters[i]->mesh) ++j;
        if (std::find(std::begin(closed), std::end(closed), casters[i]->mesh) != std::end(closed))
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        if (res_.bindMesh(*casters[i]->mesh)) {
            drawInstances(res_.indexCount(*casters[i]->mesh), i, j - i);
            ++stats.drawCalls;
        }
        i = j;
    }
    glDisable(GL_CULL_FACE);
}

void GlRenderer::drawItems(const std::vector<const Item*>& items, bool transparent, const mat4& viewProj,
                           const vec3& eye, const LightData& lights, const RenderSettings* rs, float time) {
    if (items.empty()) return;
    std::vector<mat4> models;
    models.reserve(items.size());
    for (const Item* it : items) models.push_back(it->model);
    uploadInstances(models);

    ++pass_;
    const bool fog = rs && rs->fog && rs->fogDensity > 0;
    Color amb = rs ? rs->ambient : Color(0.35f, 0.35f, 0.4f, 1);
    GLuint current = 0;
    bool adding = false;  // the transparent pass starts blended over (GL_ONE_MINUS_SRC_ALPHA)
    bool culling = false;  // and with both sides drawn
    bool writing = false;  // and without depth writes
    for (size_t i = 0; i < items.size();) {
        // Opaque items come sorted by material and mesh, so each run is one instanced draw;
        // transparent ones come back to front and draw one by one.
        size_t j = i + 1;
        if (!transparent)
            while (j < items.size() && items[j]->mesh == items[i]->mesh && items[j]->material == items[i]->material &&
                   items[j]->lightMask == items[i]->lightMask && items[j]->lightMap == items[i]->lightMap &&
                   items[j]->up == items[i]->up)
                ++j;
        const Material& m = *items[i]->material;
        if (transparent && m.additive != adding) {
            adding = m.additive;
            glBlendFunc(GL_SRC_ALPHA, adding ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        }
        if (transparent && m.frontFacesOnly != culling) {
            culling = m.frontFacesOnly;
            if (culling) glEnable(GL_CULL_FACE); else glDisable(GL_CULL_FACE);
        }
        if (transparent && m.writesDepth != writing) {
            writing = m.writesDepth;
            glDepthMask(writing ? GL_TRUE : GL_FALSE);
        }
        Surface surface = surfaceFor(m.shader);
        // The lowest level drops the highlights: diffuse light alone is half the shading.
        if (plainSurfaces_ && surface == Surface::Standard) surface = Surface::Diffuse;
        // Only the lights that reach this batch: most objects are touched by the sun and a lamp
        // or two, and every light costs per pixel.
        unsigned mask = litSurface(surface) ? items[i]->lightMask : 0;
        // Directional lights first (the shadowed sun ahead of them), then points, then spots.
        int order[kMaxLights], counts[3] = {0, 0, 0}, used = 0;
        bool shadow = false;
        // The lowest level draws water without its texture too (the sea's scrolling ripples start
        // a level above): six textured water programs fewer, at about a megabyte of driver
        // memory each.
        bool textured = m.mainTexture && m.mainTexture->isValid() && !(plainSurfaces_ && surface == Surface::Water);
        // Unshadowed, without highlights, a flat surface takes the same light from a directional
        // light at every pixel: it joins the ambient colour and the shader has no sun to work out.
        Color ambient = amb;
        const vec3& up = items[i]->up;
        if (!transparent && !shadowsThisFrame_ && surface == Surface::Diffuse && !textured && up != vec3(0)) {
            for (int k = 0; k < lights.count; ++k)
                if ((mask & (1u << k)) && lights.pos[size_t(k)].w < 0.5f) {
                    vec3 c = vec3(lights.color[size_t(k)]) * std::max(glm::dot(up, -vec3(lights.dir[size_t(k)])), 0.f);
                    ambient.r += c.r, ambient.g += c.g, ambient.b += c.b;
                    mask &= ~(1u << k);
                }
        }
        if (shadowsThisFrame_ && lights.shadow >= 0 && (mask & (1u << lights.shadow))) {
            order[used++] = lights.shadow;
            counts[0] = 1;
            shadow = true;
        }
        for (int type = 0; type < 3; ++type)
            for (int k = 0; k < lights.count; ++k)
                if ((mask & (1u << k)) && int(lights.pos[size_t(k)].w + 0.5f) == type && !(shadow && k == lights.shadow)) {
                    order[used++] = k;
                    ++counts[type];
                }
        bool probe = m.reflection && m.reflection->isValid() && m.reflection->glId;
        int take[3] = {counts[0], counts[1], counts[2]};
        bool wanted[3] = {shadow, textured, probe};
        const LightMap* lightMap = litSurface(surface) ? items[i]->lightMap : nullptr;
        Variant* v = variantWithin(surface, take[0], take[1], take[2], shadow, textured, probe, items[i]->thin,
                                   lightMap != nullptr);
        if (!v) {
            i = j;
            continue;
        }
        if (take[0] != counts[0] || take[1] != counts[1] || take[2] != counts[2] ||
            wanted[0] != shadow || wanted[1] != textured || wanted[2] != probe) {
            // A stand-in with fewer lights: the first of each kind, in the same order.
            int kept = 0, from = 0;
            for (int type = 0; type < 3; ++type) {
                for (int n = 0; n < take[type]; ++n) order[kept++] = order[from + n];
                from += counts[type];
            }
            used = kept;
            mask = 0;
            for (int n = 0; n < used; ++n) mask |= 1u << order[n];
            ++stats.standIns;
        }
        Program& p = v->program;
        if (p.id != current) {
            current = p.id;
            glUseProgram(p.id);
        }
        if (v->pass != pass_) {
            v->pass = pass_;
            v->lightKey = ~0u;
            glUniformMatrix4fv(p.loc("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
            if (shadow) glUniformMatrix4fv(p.loc("uShadowViewProj"), 1, GL_FALSE, glm::value_ptr(shadowViewProj_));
            glUniform1f(p.loc("uTime"), time);
            glUniform3fv(p.loc("uCamPos"), 1, glm::value_ptr(eye));
            if (fog)
                glUniform4f(p.loc("uFog"), rs->fogColor.r, rs->fogColor.g, rs->fogColor.b, rs->fogDensity);
            else
                glUniform4f(p.loc("uFog"), 0, 0, 0, 0);
            glUniform1f(p.loc("uShadowTexel"), shadowSize_ ? 1.f / float(shadowSize_) : 0.f);
            if (v->thin) glUniform2f(p.loc("uHalfTarget"), float(targetW_) * 0.5f, float(targetH_) * 0.5f);
        }
        if (used > 0 && mask != v->lightKey) {
            v->lightKey = mask;
            std::array<vec4, kMaxLights> pos{}, color{}, dir{};
            for (int n = 0; n < used; ++n) {
                size_t k = size_t(order[n]);
                pos[size_t(n)] = lights.pos[k];
                float range = lights.color[k].w;
                color[size_t(n)] = vec4(vec3(lights.color[k]), 1.f / (range * range));
                dir[size_t(n)] = lights.dir[k];
            }
            glUniform4fv(p.loc("uLightPos"), used, glm::value_ptr(pos[0]));
            glUniform4fv(p.loc("uLightColor"), used, glm::value_ptr(color[0]));
            glUniform4fv(p.loc("uLightDir"), used, glm::value_ptr(dir[0]));
        }
        glUniform4fv(p.loc("uColor"), 1, glm::value_ptr(m.color));
        glUniform3f(p.loc("uAmbient"), ambient.r, ambient.g, ambient.b);
        if (textured)
            glUniform4f(p.loc("uTexTransform"), m.textureOffset.x, m.textureOffset.y, m.textureScale.x, m.textureScale.y);
        float intensity = floatOr(m, "_Intensity", 1.f);
        Color e = m.getColor("_EmissionColor");
        glUniform4f(p.loc("uEmission"), e.r * intensity, e.g * intensity, e.b * intensity, 1);
        glUniform1f(p.loc("uGloss"), mathf::clamp01(floatOr(m, "_Glossiness", m.shader == "Water" ? 0.8f : 0.3f)));
        if (textured) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, res_.texture(m.mainTexture));
        }
        if (lightMap) {
            glUniform4fv(p.loc("uLightMapU"), 1, glm::value_ptr(lightMap->u));
            glUniform4fv(p.loc("uLightMapV"), 1, glm::value_ptr(lightMap->v));
            glUniform1f(p.loc("uLightMapScale"), lightMap->scale);
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_2D, lightMap->texture);
            glActiveTexture(GL_TEXTURE0);
            ++stats.lightMaps;
        }
        if (probe) {
            glUniform1f(p.loc("uReflectivity"), mathf::clamp01(floatOr(m, "_Reflectivity", 0.3f)));
            glActiveTexture(GL_TEXTURE2);
            glBindTexture(GL_TEXTURE_2D, res_.texture(m.reflection));
            glActiveTexture(GL_TEXTURE0);
        }
        if (res_.bindMesh(*items[i]->mesh)) {
            drawInstances(res_.indexCount(*items[i]->mesh), i, j - i);
            ++stats.drawCalls;
            stats.instances += int(j - i);
            stats.triangles += res_.indexCount(*items[i]->mesh) / 3 * int(j - i);
        }
        i = j;
    }
}

void GlRenderer::hideBehindSlabs(const Camera& cam, std::vector<const Item*>& opaque, std::vector<const Item*>& transparent,
                                  std::vector<const Item*>& thin) {
    // A storey's floor slab hides everything on the storey above from a camera under it (and
    // below from one over it): a vehicle parked up there is all vertex work and, drawn before the
    // slab, pixels shaded for nothing. An item goes when every corner of its box, seen from the
    // eye, lies behind the slab's face: the slab is convex, so then all of the box does, and the
    // picture is the same without it.
    AssetLibrary* lib = world_.service<AssetLibrary>();
    const Mesh* cube = lib ? lib->mesh("Cube") : nullptr;
    if (!cube) return;
    const vec3 eye = cam.transform().position();
    // Only slabs well clear of the eye: the near plane cuts nothing out of them in view.
    const float clearance = 4 * cam.nearClip + 0.01f;
    struct Slab {
        vec3 lo, hi;
        bool above;  ///< over the eye (hides what lies higher)
    };
    std::vector<Slab> slabs;
    for (const Item* it : opaque) {
        if (it->mesh != cube || it->halfExtent.y > 0.5f || it->halfExtent.x < 2.f || it->halfExtent.z < 2.f) continue;
        const mat4& m = it->model;
        // Level and square to the axes, so its box is the slab itself.
        const float e = 1e-4f * it->radius;
        if (std::abs(m[0].y) > e || std::abs(m[0].z) > e || std::abs(m[1].x) > e || std::abs(m[1].z) > e ||
            std::abs(m[2].x) > e || std::abs(m[2].y) > e)
            continue;
        vec3 lo = it->centre - it->halfExtent, hi = it->centre + it->halfExtent;
        if (lo.y - eye.y > clearance) slabs.push_back({lo, hi, true});
        else if (eye.y - hi.y > clearance) slabs.push_back({lo, hi, false});
    }
    if (slabs.empty()) return;
    auto hidden = [&](const Item* it) {
        vec3 lo = it->centre - it->halfExtent, hi = it->centre + it->halfExtent;
        for (const Slab& s : slabs) {
            if (s.above ? lo.y < s.hi.y : hi.y > s.lo.y) continue;
            float face = s.above ? s.lo.y : s.hi.y;
            bool all = true;
            for (int c = 0; c < 8 && all; ++c) {
                vec3 p((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z);
                // Where the line from the eye to the corner meets the slab's face.
                float t = (face - eye.y) / (p.y - eye.y);
                float x = eye.x + (p.x - eye.x) * t, z = eye.z + (p.z - eye.z) * t;
                all = x > s.lo.x && x < s.hi.x && z > s.lo.z && z < s.hi.z;
            }
            if (all) return true;
        }
        return false;
    };
    for (auto* list : {&opaque, &transparent, &thin}) {
        size_t before = list->size();
        list->erase(std::remove_if(list->begin(), list->end(), hidden), list->end());
        stats.culled += int(before - list->size());
    }
}

void GlRenderer::drawCamera(World& w, Camera& cam, const LightData& lights, const RenderSettings* rs) {
    Texture* into = cam.targetTexture && cam.targetTexture->isValid() ? cam.targetTexture : nullptr;
    int fullW = into ? into->width : screenW_, fullH = into ? into->height : screenH_;
    int vx = int(cam.viewport.x * fullW), vy = int(cam.viewport.y * fullH);
    int vw = std::max(1, int(cam.viewport.z * fullW)), vh = std::max(1, int(cam.viewport.w * fullH));
    if (cam.autoAspect) cam.aspect = float(vw) / float(vh);

    Platform* platform = w.service<Platform>();
    int quality = platform ? platform->qualityLevel() : 3;
    PostEffect* fx = cam.gameObject().getComponent<PostEffect>();
    bool post = !into && fx && fx->enabled() && quality >= 2 && post_.ready();
    stats.post |= post;

    // Below full size the scene is shaded at a fraction of the window and stretched up
    // afterwards (the UI stays sharp); with the post effect on, its last pass does the stretch.
    // Only a camera that clears its image can: one drawing over another camera's picture would
    // need that picture in its smaller target.
    const float scale = resolutionScale(quality);
    bool reduced = !into && scale < 1.f && cam.clearColor &&
                   (post || passProgram(stretch_, stretchFailed_, kStretchFragment, "low-resolution stretch"));
    bool scaled = reduced && !post;
    int sw = std::max(1, int(float(vw) * scale + 0.5f));
    int sh = std::max(1, int(float(vh) * scale + 0.5f));
    int tx = vx, ty = vy, tw = vw, th = vh;  // where the window's (vx, vy, vw, vh) lands in the target
    if (into) {
        Target& t = cameraTargets_[into];
        t.ensure(into->width, into->height, true);
        into->glId = t.color;
        into->renderTarget = true;
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        glViewport(vx, vy, vw, vh);
        glScissor(vx, vy, vw, vh);
        glEnable(GL_SCISSOR_TEST);
        targetW_ = vw, targetH_ = vh;
    } else if (scaled) {
        lowTarget_.ensure(sw, sh, true);
        glBindFramebuffer(GL_FRAMEBUFFER, lowTarget_.fbo);
        glViewport(0, 0, sw, sh);
        glDisable(GL_SCISSOR_TEST);
        stats.sceneWidth = sw;
        stats.sceneHeight = sh;
        targetW_ = sw, targetH_ = sh;
        tx = ty = 0, tw = sw, th = sh;
    } else if (post) {
        int pw = reduced ? sw : vw, ph = reduced ? sh : vh;
        post_.sceneTarget.ensure(pw, ph, true);
        glBindFramebuffer(GL_FRAMEBUFFER, post_.sceneTarget.fbo);
        glViewport(0, 0, pw, ph);
        glDisable(GL_SCISSOR_TEST);
        targetW_ = pw, targetH_ = ph;
        tx = ty = 0, tw = pw, th = ph;
        if (reduced) {
            stats.sceneWidth = sw;
            stats.sceneHeight = sh;
        }
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(vx, vy, vw, vh);
        glScissor(vx, vy, vw, vh);
        glEnable(GL_SCISSOR_TEST);
        targetW_ = vw, targetH_ = vh;
    }
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (cam.clearColor || post) {
        Color bg = cam.background;
        if (!cam.clearColor) bg = colors::black;
        glClearColor(bg.r, bg.g, bg.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    if (!into && !pictures_.empty() && passProgram(stretch_, stretchFailed_, kStretchFragment, "low-resolution stretch"))
        drawPictures(vx, vy, vw, vh, tx, ty, tw, th);

    mat4 viewProj = cam.projectionMatrix() * cam.viewMatrix();
    vec3 eye = cam.transform().position();
    Frustum fr(viewProj);
    std::vector<const Item*> opaque, transparent, thin;
    for (const Item& it : items_) {
        if ((into && !it.inPictures) || !fr.sees(it.centre, it.radius) ||
            (it.cutaway && cam.cutsAway(it.centre.y - it.halfExtent.y))) {
            ++stats.culled;
            continue;
        }
        (it.thin ? thin : it.material->transparent || it.material->additive || it.material->color.a < 0.999f ? transparent : opaque)
            .push_back(&it);
    }
    hideBehindSlabs(cam, opaque, transparent, thin);
    // Batches of one mesh and material, nearest batch first and near to far inside each, so
    // the depth test rejects hidden pixels before they are shaded (that is most of the cost on
    // a software renderer). A batch is as near as the far side of its nearest item's sphere: a
    // floor tile or the sea may have its centre close by while most of it lies under what
    // stands on it, so it goes after those things, not before.
    std::vector<float> dist(items_.size());
    for (const Item* it : opaque) dist[size_t(it - items_.data())] = glm::length(it->centre - eye) + it->radius;
    auto d = [&](const Item* it) { return dist[size_t(it - items_.data())]; };
    std::sort(opaque.begin(), opaque.end(), [&](const Item* a, const Item* b) {
        if (a->material != b->material) return a->material < b->material;
        if (a->mesh != b->mesh) return a->mesh < b->mesh;
        if (a->lightMask != b->lightMask) return a->lightMask < b->lightMask;
        if (a->lightMap != b->lightMap) return a->lightMap < b->lightMap;
        if (a->up != b->up) return std::tie(a->up.x, a->up.y, a->up.z) < std::tie(b->up.x, b->up.y, b->up.z);
        return d(a) < d(b);
    });
    std::vector<std::pair<size_t, size_t>> runs;  // [first, end) of each batch
    for (size_t i = 0; i < opaque.size();) {
        size_t j = i + 1;
        while (j < opaque.size() && opaque[j]->mesh == opaque[i]->mesh && opaque[j]->material == opaque[i]->material &&
               opaque[j]->lightMask == opaque[i]->lightMask && opaque[j]->lightMap == opaque[i]->lightMap &&
               opaque[j]->up == opaque[i]->up)
            ++j;
        runs.push_back({i, j});
        i = j;
    }
    std::stable_sort(runs.begin(), runs.end(), [&](auto& a, auto& b) { return d(opaque[a.first]) < d(opaque[b.first]); });
    std::vector<const Item*> ordered;
    ordered.reserve(opaque.size());
    for (auto [i, j] : runs) ordered.insert(ordered.end(), opaque.begin() + long(i), opaque.begin() + long(j));
    opaque.swap(ordered);
    std::sort(transparent.begin(), transparent.end(), [&](const Item* a, const Item* b) {
        if (a->material->writesDepth != b->material->writesDepth) return b->material->writesDepth;
        return glm::length(a->centre - eye) > glm::length(b->centre - eye);
    });

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The view mirrors z, so outward faces wind clockwise on screen.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowsThisFrame_ ? shadowTex_ : 0);
    float time = w.time().time;
    drawItems(opaque, false, viewProj, eye, lights, rs, time);
    if (!thin.empty()) {
        // Painted lines lie on what is drawn by now and fade where they are widened: blended,
        // batched as the opaque items. They write depth as opaque items do, so a decal drawn
        // later just under them (a bay's mark) leaves them as they are.
        std::sort(thin.begin(), thin.end(), [](const Item* a, const Item* b) {
            return a->material != b->material ? a->material < b->material : a->lightMask < b->lightMask;
        });
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        drawItems(thin, false, viewProj, eye, lights, rs, time);
        glDisable(GL_BLEND);
    }
    if (!transparent.empty()) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);  // decals and glass are seen from either side
        drawItems(transparent, true, viewProj, eye, lights, rs, time);
        glDisable(GL_CULL_FACE);  // a front-faces-only item may have been last
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);  // an additive item may have been last
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    if (post) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(vx, vy, vw, vh);
        post_.run(post_.sceneTarget, *fx, emptyVao_);
    }
    if (scaled) {
        // Drawn as one triangle with our own shader rather than glBlitFramebuffer: llvmpipe's
        // blit goes through its general blitter, about a quarter dearer for the same picture.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(vx, vy, vw, vh);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glUseProgram(stretch_.id);
        glUniform1i(stretch_.loc("uSrc"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, lowTarget_.color);
        glBindVertexArray(emptyVao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glDisable(GL_SCISSOR_TEST);
}

void GlRenderer::drawPictures(int vx, int vy, int vw, int vh, int tx, int ty, int tw, int th) {
    // The stretch's triangle over each picture's place as the viewport, on the near plane with
    // depth written: nothing of the scene drawn after it is shaded there.
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glUseProgram(stretch_.id);
    glUniform1i(stretch_.loc("uSrc"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(emptyVao_);
    // A window pixel column or row to the target's, rounded to the nearest edge and kept inside.
    auto col = [&](float x) {
        return std::clamp(tx + int(std::lround((x * float(screenW_) - float(vx)) * float(tw) / float(vw))), tx, tx + tw);
    };
    auto row = [&](float y) {
        return std::clamp(ty + int(std::lround((y * float(screenH_) - float(vy)) * float(th) / float(vh))), ty, ty + th);
    };
    for (const Picture& p : pictures_) {
        const int x0 = col(p.viewport.x), x1 = col(p.viewport.x + p.viewport.z);
        const int y0 = row(p.viewport.y), y1 = row(p.viewport.y + p.viewport.w);
        if (x1 <= x0 || y1 <= y0) continue;
        glViewport(x0, y0, x1 - x0, y1 - y0);
        glBindTexture(GL_TEXTURE_2D, p.texture);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glViewport(tx, ty, tw, th);
    glDepthFunc(GL_LEQUAL);
}

void GlRenderer::render(World& w) {
    stats = {};
    Platform* platform = w.service<Platform>();
    screenW_ = platform ? platform->screenWidth() : 1280;
    screenH_ = platform ? platform->screenHeight() : 720;
    if (!ready_) return;
    int quality = platform ? platform->qualityLevel() : 3;
    // The first frame (the splash) and a change of quality build what the levels will draw, at
    // the lowest quality only: there the set is a few programs (about 11 MB of a software
    // driver's memory), while every variant of "Good" and up held 40-270 MB more than the
    // programs the scenes really use, which then build as they are first needed, one a frame.
    // The very first frame is drawn before the warm-up, so the splash is on screen while it runs.
    if (quality != warmedQuality_ && (quality > 0 || drewAFrame_)) {
        releaseUnused(quality);  // the constructor's check of the richest program too
        if (quality <= 0) warmUp(quality);
        warmedQuality_ = quality;
    }
    drewAFrame_ = true;
    buildsLeft_ = kBuildsPerFrame;

    std::vector<Camera*> cams;
    for (Camera* c : w.findAll<Camera>())
        if (c->enabled()) cams.push_back(c);
    // Cameras drawing into textures go first, so the window's cameras show this frame's pictures.
    std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) {
        if (bool(a->targetTexture) != bool(b->targetTexture)) return bool(a->targetTexture);
        return a->depth < b->depth;
    });
    stats.cameras = int(cams.size());

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, screenW_, screenH_);
    if (cams.empty()) {
        // Nothing looks at the scene: show black rather than the last frame's leftovers.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        resetState();
        return;
    }
    collect(w);
    pictures_.clear();
    for (ScreenPicture* p : w.findAll<ScreenPicture>()) {
        Texture* t = p->texture;
        if (!p->enabled() || !t || !t->isValid() || p->viewport.z <= 0 || p->viewport.w <= 0) continue;
        // A camera's picture once it has drawn one (cameras into textures draw first); any other
        // texture uploaded as the surfaces' are.
        GLuint id = t->renderTarget ? t->glId : res_.texture(t);
        if (id) pictures_.push_back({id, p->viewport});
    }
    RenderSettings* rs = w.findFirst<RenderSettings>();
    if (rs && !rs->enabled()) rs = nullptr;

    Camera* mainCam = Camera::main(w);
    LightData lights;
    Light* sun = nullptr;
    gatherLights(w, mainCam ? mainCam->transform().position() : vec3(0), lights, sun);
    stats.lights = lights.count;
    // Which lights reach each item: a point or spot light only within its range of the item's box.
    for (Item& it : items_) {
        it.lightMask = 0;
        for (int k = 0; k < lights.count; ++k) {
            const vec4& lp = lights.pos[size_t(k)];
            if (lp.w >= 0.5f) {
                vec3 d = glm::max(glm::abs(vec3(lp) - it.centre) - it.halfExtent, vec3(0));
                float reach = lights.color[size_t(k)].w;
                if (glm::dot(d, d) >= reach * reach) continue;
                if (lp.w >= 1.5f) {
                    // A spot lights nothing outside its cone: skip items whose bounding sphere
                    // lies wholly outside (the distance to the cone's surface, never more than
                    // the true one, beyond the radius).
                    const vec4& ld = lights.dir[size_t(k)];
                    vec3 v = it.centre - vec3(lp);
                    float along = glm::dot(v, vec3(ld));
                    float across = std::sqrt(std::max(glm::dot(v, v) - along * along, 0.f));
                    float sine = std::sqrt(std::max(1 - ld.w * ld.w, 0.f));
                    if (ld.w * across - sine * along > it.radius) continue;
                }
            }
            it.lightMask |= 1u << k;
        }
    }
    bakeStillLamps(w, lights, quality);
    if (lampsPerItem(quality) < kMaxLights) capLights(lights, lampsPerItem(quality));
    for (const Item& it : items_) {
        int local = 0;
        for (int k = 0; k < lights.count; ++k)
            if ((it.lightMask & (1u << k)) && lights.pos[size_t(k)].w >= 0.5f) ++local;
        stats.maxLocalLights = std::max(stats.maxLocalLights, local);
    }
    shadowsThisFrame_ = sun && mainCam && quality >= 3 && passProgram(depth_, depthFailed_, nullptr, "shadow depth");
    softShadows_ = quality >= 5;
    plainSurfaces_ = quality <= 0;
    if (shadowsThisFrame_) renderShadows(*sun, *mainCam, quality >= 4 ? 2048 : 1024);
    stats.shadows = shadowsThisFrame_;

    for (Camera* c : cams) drawCamera(w, *c, lights, rs);
    passProgramsHeld = (depth_.id != 0) + (stretch_.id != 0) + post_.programsHeld();
    resetState();
}

float GlRenderer::resolutionScale(int quality) {
    if (quality <= 0) return kLowResolutionScale;
    return quality < 3 ? 1.f : quality == 3 ? 0.75f : quality == 4 ? 0.8f : 0.85f;
}

void GlRenderer::bakeStillLamps(World& w, const LightData& lights, int quality) {
    ++frame_;
    // Which point and spot lights stand still. One first seen is taken as still, so a lamp of the
    // building is baked on the level's first frame. A lamp on a rigid body (a vehicle's headlights
    // and brake lamps) can move at any moment and is never baked; one that moves or changes (put
    // out, dimmed, blinking) leaves the map once and is lit per pixel from then on, so no frame of
    // play pays for a bake again.
    stillLamps_.clear();
    for (Light* l : w.findAll<Light>()) {
        if (l->type == LightType::Directional) continue;
        bool on = l->enabled() && l->intensity > 0;
        vec4 pos(l->transform().position(), on ? 1.f : 0.f);
        vec4 color(vec3(l->color) * l->intensity, std::max(l->range, 0.01f));
        vec4 dir(glm::normalize(l->transform().forward()),
                 l->type == LightType::Spot ? std::cos(glm::radians(mathf::clamp(l->spotAngle, 1.f, 179.f) * 0.5f)) : -2.f);
        auto [found, fresh] = lamps_.try_emplace(l);
        LampState& st = found->second;
        if (!fresh && st.life.expired()) fresh = true, st = LampState{};
        if (fresh) {
            st.life = l->lifeToken();
            st.still = !l->gameObject().getComponentInParent<Rigidbody>();
        } else if (st.pos != pos || st.color != color || st.dir != dir) {
            st.still = false;
        }
        st.pos = pos, st.color = color, st.dir = dir;
        st.seen = frame_;
        if (on && st.still) stillLamps_.push_back(&st);
    }
    for (auto it = lamps_.begin(); it != lamps_.end();) it = it->second.seen == frame_ ? std::next(it) : lamps_.erase(it);
    // The frame's lights that come from the maps instead.
    unsigned bakedMask = 0;
    for (int k = 0; k < lights.count; ++k) {
        if (lights.pos[size_t(k)].w < 0.5f) continue;
        auto st = lamps_.find(lights.source[size_t(k)]);
        if (st != lamps_.end() && st->second.still && st->second.pos.w > 0.5f) bakedMask |= 1u << k;
    }

    // Only where the floor is drawn without highlights is the baked light all of a lamp's light.
    for (Item& it : items_) {
        if (!it.source || quality > 2) continue;
        Surface s = surfaceFor(it.material->shader);
        if (quality <= 0 && s == Surface::Standard) s = Surface::Diffuse;
        if (s != Surface::Diffuse) continue;
        auto [found, fresh] = lightMaps_.try_emplace(it.source);
        LightMap& map = found->second;
        if (map.frame != frame_) {
            map.frame = frame_;
            const Mesh& mesh = *it.source->mesh;
            mat4 model = it.source->transform().localToWorldMatrix();
            vec3 lo = mesh.boundsMin, hi = mesh.boundsMax, size = hi - lo;
            glm::mat3 m3(model);
            vec3 centre = vec3(model * vec4((lo + hi) * 0.5f, 1));
            vec3 half = size * 0.5f;
            vec3 extent = glm::abs(m3[0]) * half.x + glm::abs(m3[1]) * half.y + glm::abs(m3[2]) * half.z;
            map.lamps.clear();
            uint64_t sig = 1469598103934665603ull;
            hashInto(sig, &model, sizeof model);
            hashInto(sig, &lo, sizeof lo);
            hashInto(sig, &hi, sizeof hi);
            for (const LampState* st : stillLamps_) {
                vec3 d = glm::max(glm::abs(vec3(st->pos) - centre) - extent, vec3(0));
                if (glm::dot(d, d) >= st->color.w * st->color.w) continue;
                map.lamps.push_back({st->pos, st->color, st->dir});
                hashInto(sig, &map.lamps.back(), sizeof(BakedLamp));
            }
            if (fresh || sig != map.signature) {
                map.signature = sig;
                // Texels of about half a metre (a lamp's pool spans metres), the light of each
                // lamp at the texel's centre as the lit shader works it out for a pixel. Each lamp
                // visits only the texels within its reach, in the same order, so a texel's sum is
                // the one a walk over every lamp gives.
                float ex = glm::length(m3[0]) * size.x, ez = glm::length(m3[2]) * size.z;
                // No side a power of two: a software driver compiles the floor's program again
                // for each kind of side, and the warm-up draws with this one.
                auto side = [](float metres) {
                    int n = std::clamp(int(std::ceil(metres / 0.5f)), 2, 255);
                    return (n & (n - 1)) == 0 ? n + 1 : n;
                };
                int mw = side(ex), mh = side(ez);
                vec3 n = glm::normalize(glm::transpose(glm::inverse(m3)) * vec3(0, 1, 0));
                mat4 inv = glm::inverse(model);
                glm::mat3 inv3(inv);
                vec3 rowX(inv3[0][0], inv3[1][0], inv3[2][0]), rowZ(inv3[0][2], inv3[1][2], inv3[2][2]);
                std::vector<float>& px = bakeTexels_;
                px.assign(size_t(mw) * size_t(mh) * 3, 0.f);
                for (const BakedLamp& st : map.lamps) {
                    // The lamp's reach in the floor's own x and z, as texel ranges.
                    vec3 at = vec3(inv * vec4(vec3(st.pos), 1));
                    float rx = st.color.w * glm::length(rowX), rz = st.color.w * glm::length(rowZ);
                    auto span = [](float c, float r, float l, float sz, int n) {
                        float a = (c - r - l) / sz * float(n) - 0.5f, b = (c + r - l) / sz * float(n) - 0.5f;
                        return std::pair<int, int>(std::clamp(int(std::floor(a)), 0, n), std::clamp(int(std::ceil(b)) + 1, 0, n));
                    };
                    auto [i0, i1] = span(at.x, rx, lo.x, size.x, mw);
                    auto [j0, j1] = span(at.z, rz, lo.z, size.z, mh);
                    for (int j = j0; j < j1; ++j)
                        for (int i = i0; i < i1; ++i) {
                            vec3 local(lo.x + (float(i) + 0.5f) / float(mw) * size.x, (lo.y + hi.y) * 0.5f,
                                       lo.z + (float(j) + 0.5f) / float(mh) * size.z);
                            vec3 p = vec3(model * vec4(local, 1));
                            vec3 d = vec3(st.pos) - p;
                            float d2 = glm::dot(d, d);
                            if (d2 >= st.color.w * st.color.w) continue;  // adds nothing
                            vec3 l = d / std::sqrt(std::max(d2, 1e-8f));
                            float r = mathf::clamp01(1.f - d2 / (st.color.w * st.color.w));
                            float atten = r * r;
                            if (st.dir.w > -1.5f)
                                atten *= glm::smoothstep(st.dir.w, st.dir.w + (1.f - st.dir.w) * 0.25f, glm::dot(-l, vec3(st.dir)));
                            vec3 add = vec3(st.color) * (std::max(glm::dot(n, l), 0.f) * atten);
                            float* t = &px[(size_t(j) * size_t(mw) + size_t(i)) * 3];
                            t[0] += add.r, t[1] += add.g, t[2] += add.b;
                        }
                }
                if (map.texture) glDeleteTextures(1, &map.texture);
                map.texture = lightMapTexture(mw, mh, px, map.scale);
                glBindTexture(GL_TEXTURE_2D, 0);
                // World position to map coordinates: the floor's own x and z over its bounds.
                vec4 row0(inv[0][0], inv[1][0], inv[2][0], inv[3][0]), row2(inv[0][2], inv[1][2], inv[2][2], inv[3][2]);
                map.u = (row0 - vec4(0, 0, 0, lo.x)) / size.x;
                map.v = (row2 - vec4(0, 0, 0, lo.z)) / size.z;
                ++stats.lightMapBakes;
            }
        }
        // A tile no baked lamp reaches has nothing to take from the map.
        bool reached = false;
        for (const BakedLamp& st : map.lamps) {
            vec3 d = glm::max(glm::abs(vec3(st.pos) - it.centre) - it.halfExtent, vec3(0));
            reached |= glm::dot(d, d) < st.color.w * st.color.w;
        }
        if (!reached) continue;
        it.lightMap = &map;
        it.lightMask &= ~bakedMask;
    }
    // Floors no longer drawn (another scene, or a quality that lights them per pixel) let go.
    for (auto it = lightMaps_.begin(); it != lightMaps_.end();) {
        if (it->second.frame == frame_) {
            ++it;
            continue;
        }
        glDeleteTextures(1, &it->second.texture);
        it = lightMaps_.erase(it);
    }
}

void GlRenderer::capLights(const LightData& lights, int keep) {
    for (Item& it : items_) {
        std::array<std::pair<float, int>, kMaxLights> cand{};
        int n = 0;
        for (int k = 0; k < lights.count; ++k) {
            const vec4& lp = lights.pos[size_t(k)];
            if (!(it.lightMask & (1u << k)) || lp.w < 0.5f) continue;
            // Its brightness, with the shader's falloff, at the point of the item's box nearest
            // the lamp; for a spot, nearest the middle of its beam, and only if that point lies in
            // the cone (headlights reach far along the floor ahead but not the ceiling above).
            float range = lights.color[size_t(k)].w;
            const vec4& ld = lights.dir[size_t(k)];
            vec3 aim = lp.w >= 1.5f ? vec3(lp) + vec3(ld) * (range * 0.5f) : vec3(lp);
            vec3 at = glm::clamp(aim, it.centre - it.halfExtent, it.centre + it.halfExtent);
            vec3 d = at - vec3(lp);
            float d2 = glm::dot(d, d);
            float r = mathf::clamp01(1.f - d2 / (range * range));
            float cone = 1.f;
            if (lp.w >= 1.5f && d2 > 1e-6f) cone = glm::dot(d, vec3(ld)) / std::sqrt(d2) >= ld.w ? 1.f : 0.1f;
            vec3 c = vec3(lights.color[size_t(k)]);
            cand[size_t(n++)] = {(c.r + c.g + c.b) * r * r * cone, k};
        }
        if (n <= keep) continue;
        // Ties go to the earlier light (nearer the eye), so the choice does not flicker.
        std::stable_sort(cand.begin(), cand.begin() + n, [](auto& a, auto& b) { return a.first > b.first; });
        for (int i = keep; i < n; ++i) it.lightMask &= ~(1u << cand[size_t(i)].second);
    }
}

void GlRenderer::resetState() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, screenW_, screenH_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glFrontFace(GL_CCW);
    glUseProgram(0);
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GlRenderer::frameEnd(World&) {
    if (pending_.empty()) return;
    writeScreenshot(screenW_, screenH_);
}

void GlRenderer::writeScreenshot(int w, int h) {
    std::string path = pending_;
    pending_.clear();
    lastScreenshotPath = path;
    if (w <= 0 || h <= 0) {
        lastScreenshotError = "the window has no size";
        return;
    }
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL rows start at the bottom; PNG rows at the top. The window is opaque.
    std::vector<unsigned char> flipped(px.size());
    size_t row = size_t(w) * 4;
    for (int y = 0; y < h; ++y) std::memcpy(&flipped[size_t(y) * row], &px[size_t(h - 1 - y) * row], row);
    for (size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
    if (!stbi_write_png(path.c_str(), w, h, 4, flipped.data(), int(row))) {
        lastScreenshotError = "cannot write " + path;
        logWarn("render: screenshot failed: cannot write " + path);
        return;
    }
    lastScreenshotError.clear();
    logLine("screenshot " + path);
}

}  // namespace eng::gl
