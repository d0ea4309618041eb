// The renderer's data side: materials, meshes, cameras and the asset library. None of it needs a
// GL context, so headless runs and tests use it as is.
#include "engine/render/render.h"

#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/render/meshes.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <glm/gtc/matrix_transform.hpp>

namespace eng {

// ---- Material ------------------------------------------------------------------------------

namespace {
// Keeps named assets and does the cameras' arithmetic. AssetLibrary owns the assets in maps keyed
// by name and hands out plain pointers; adding under a taken name overwrites the contents but
// keeps the address. loadMaterialFolder passes files in order to loadMaterialFile, which builds
// each material apart, fetching its texture from the same library, and then adds it. On the camera
// side, worldToScreenPoint combines the view and projection matrices, and the cutsAway tests
// narrow from an object tree to one renderer's lowest world point.
bool isMainColor(const std::string& p) { return p == "_Color" || p == "_BaseColor"; }
}  // namespace

void Material::setColor(const std::string& property, const Color& c) {
    if (isMainColor(property)) color = c;
    else colors[property] = c;
}

// A colour never set reads as black, and asking for it adds no entry; getFloat does the same with
// 0.
Color Material::getColor(const std::string& property) const {
    if (isMainColor(property)) return color;
    auto it = colors.find(property);
    return it == colors.end() ? colors::black : it->second;
}

float Material::getFloat(const std::string& property) const {
    auto it = floats.find(property);
    return it == floats.end() ? 0.f : it->second;
}

// If `newName` is already in the library, that material is overwritten and returned, so everything
// using it changes too. Returns null only when the world has no library.
Material* Material::clone(World& world, const std::string& newName) const {
    auto m = std::make_unique<Material>(*this);
    m->name = newName;
    if (auto* lib = world.service<AssetLibrary>()) return lib->addMaterial(std::move(m));
    logWarn("render: no asset library to hold the material copy " + newName);
    return nullptr;
}

// ---- Mesh ----------------------------------------------------------------------------------

void Mesh::recalculateBounds() {
    boundsDirty = false;
    if (positions.empty()) {
        boundsMin = boundsMax = vec3(0);
        return;
    }
    // Starts from a real vertex, not from zero, which would pull the origin into the box: a mesh
    // spanning x 2 to 3 would get a minimum of 0.
    boundsMin = boundsMax = positions[0];
    for (const vec3& p : positions) {
        boundsMin = glm::min(boundsMin, p);
        boundsMax = glm::max(boundsMax, p);
    }
}

// ---- Camera --------------------------------------------------------------------------------

mat4 Camera::viewMatrix() const {
    // Our world is left-handed (+Z forward); GL's eye space looks down -Z. Mirroring z maps one
    // onto the other and keeps +X on the right of the screen.
    const Transform& t = transform();
    // Undoes the position first, then the rotation. The object's scale is left out, so scaling a
    // camera does not stretch its picture.
    mat4 toLocal = glm::mat4_cast(glm::inverse(t.rotation())) * glm::translate(mat4(1), -t.position());
    return glm::scale(mat4(1), vec3(1, 1, -1)) * toLocal;
}

mat4 Camera::projectionMatrix() const {
    float a = aspect > 0 ? aspect : 1.f;
    float n = std::max(nearClip, 1e-4f);
    // Keeps far beyond near, since the projection divides by their difference: near 0.1 with far 0
    // gives a far plane of 0.1001. The angle is clamped below for a like reason, as its half-angle
    // tangent is 0 at 0 degrees and unbounded at 180.
    float f = std::max(farClip, n * 1.001f);
    return glm::perspective(glm::radians(mathf::clamp(fieldOfView, 1.f, 179.f)), a, n, f);
}

vec3 Camera::worldToScreenPoint(const vec3& p, int screenW, int screenH) const {
    vec4 clip = projectionMatrix() * viewMatrix() * vec4(p, 1);
    // Measured along the view direction, not straight to the point, and negative behind the
    // camera. Callers should check its sign before using x and y, which come out mirrored for
    // points behind.
    float distance = glm::dot(p - transform().position(), transform().forward());
    // A point in the camera's own plane has w near 0 and cannot be projected; it is placed at the
    // viewport's centre.
    vec2 ndc = std::abs(clip.w) > 1e-6f ? vec2(clip) / clip.w : vec2(0);
    float vx = viewport.x * screenW, vy = viewport.y * screenH;
    float vw = viewport.z * screenW, vh = viewport.w * screenH;
    // Maps -1..1 onto the viewport's pixels. In a 1000 x 500 window with viewport {0.5, 0, 0.5,
    // 1}, the view's centre lands at x = 500 + 0.5 * 500 = 750, y = 250.
    return {vx + (ndc.x * 0.5f + 0.5f) * vw, vy + (ndc.y * 0.5f + 0.5f) * vh, distance};
}

namespace {
// The lowest world height of the renderer's mesh box.
float lowestPoint(const MeshRenderer& r) {
    const Mesh& mesh = *r.mesh;
    const mat4 model = r.transform().localToWorldMatrix();
    const vec3 centre = vec3(model * vec4((mesh.boundsMin + mesh.boundsMax) * 0.5f, 1));
    const vec3 half = (mesh.boundsMax - mesh.boundsMin) * 0.5f;
    // Each box axis adds its vertical share, whichever way it tilts, so no corners need
    // transforming. A unit cube rolled 45 degrees at height 2 reaches down to 2 - (0.707 * 0.5 +
    // 0.707 * 0.5), about 1.29.
    return centre.y - (std::abs(model[0].y) * half.x + std::abs(model[1].y) * half.y + std::abs(model[2].y) * half.z);
}
bool drawn(const MeshRenderer& r) {
    return r.enabled() && r.gameObject().activeInHierarchy() && r.visible && r.mesh && !r.materials.empty();
}
// Counts the drawn renderers under `o` and whether the camera leaves every one out.
void cutTree(const Camera& cam, const GameObject& o, int& shown, bool& allCut) {
    // Renderers that are not drawn count neither way. `allCut` can only turn from true to false,
    // so the caller must start it at true and `shown` at 0.
    for (MeshRenderer* r : o.getComponents<MeshRenderer>())
        if (drawn(*r)) ++shown, allCut &= cam.cutsAway(*r);
    for (const GameObject* child : o.children()) cutTree(cam, *child, shown, allCut);
}
}  // namespace

bool Camera::cutsAway(const MeshRenderer& renderer) const {
    // The mesh is tested before lowestPoint, which dereferences it. A box whose lowest point is
    // exactly at the height stays visible.
    return renderer.cutaway && renderer.mesh && cutsAway(lowestPoint(renderer));
}

bool Camera::cutsAway(const GameObject& object) const {
    // Nothing can lie above an infinite height, so the walk through the children is spared.
    if (cutawayHeight == std::numeric_limits<float>::infinity()) return false;
    int shown = 0;
    bool allCut = true;
    cutTree(*this, object, shown, allCut);
    // Without the count, an object with nothing drawn would pass as cut away, because `allCut` was
    // never cleared.
    return shown > 0 && allCut;
}

Camera* Camera::main(World& world) {
    Camera* tagged = nullptr;
    Camera* any = nullptr;
    for (Camera* c : world.findAll<Camera>()) {
        if (!c->enabled() || c->targetTexture) continue;
        // On equal depths the later camera found wins, here and for the tagged one.
        if (!any || c->depth >= any->depth) any = c;
        if (c->gameObject().tag() == "MainCamera" && (!tagged || c->depth >= tagged->depth)) tagged = c;
    }
    // A tagged camera wins even over an untagged one of greater depth. Null when no enabled camera
    // draws to the window.
    return tagged ? tagged : any;
}

// ---- AssetLibrary --------------------------------------------------------------------------

Material* AssetLibrary::findMaterial(const std::string& name) const {
    auto it = materials_.find(name);
    return it == materials_.end() ? nullptr : it->second.get();
}

std::vector<const Material*> AssetLibrary::materials() const {
    std::vector<const Material*> out;
    out.reserve(materials_.size());
    for (const auto& [name, m] : materials_) out.push_back(m.get());
    return out;
}

Material* AssetLibrary::material(const std::string& name) {
    // A material can be asked for before a file defines it: loading the definition later fills in
    // this same object.
    if (Material* m = findMaterial(name)) return m;
    auto m = std::make_unique<Material>();
    m->name = name;
    return addMaterial(std::move(m));
}

// Adding under a name already taken updates the existing asset in place: renderers hold plain
// pointers to it, so replacing the object would leave them pointing at freed memory.
Material* AssetLibrary::addMaterial(std::unique_ptr<Material> m) {
    if (!m) return nullptr;
    if (Material* old = findMaterial(m->name)) {
        *old = *m;
        return old;
    }
    Material* raw = m.get();
    // The key is read before the assignment empties `m`; `raw` was taken earlier because `m` is
    // null afterwards.
    materials_[m->name] = std::move(m);
    return raw;
}

Mesh* AssetLibrary::mesh(const std::string& name) {
    // Held meshes come first, so one added under a built-in name such as "Cube" is used instead of
    // the procedural one.
    if (auto it = meshes_.find(name); it != meshes_.end()) return it->second.get();
    auto m = makeProceduralMesh(name);
    if (!m) return nullptr;
    return addMesh(std::move(m));
}

Mesh* AssetLibrary::addMesh(std::unique_ptr<Mesh> m) {
    if (!m) return nullptr;
    if (auto it = meshes_.find(m->name); it != meshes_.end()) {
        Mesh& old = *it->second;
        unsigned vao = old.vao, vbo = old.vbo, ibo = old.ibo;  // keep the GPU copy, re-upload into it
        old = std::move(*m);
        old.vao = vao, old.vbo = vbo, old.ibo = ibo;
        // The move also brought in the new mesh's flags, which may say it is up to date; the kept
        // buffers still hold the old vertices.
        old.dirty = true;
        old.boundsDirty = true;
        return &old;
    }
    Mesh* raw = m.get();
    meshes_[m->name] = std::move(m);
    return raw;
}

std::unique_ptr<Texture> makeTexture(Image image) {
    auto t = std::make_unique<Texture>();
    t->name = std::move(image.name);
    t->width = image.width;
    t->height = image.height;
    t->rgba = std::move(image.rgba);
    return t;
}

Texture* AssetLibrary::texture(const std::string& name) {
    if (auto it = textures_.find(name); it != textures_.end()) return it->second.get();
    // Only a plain name is turned into a file path. The check follows the look-up, so a texture
    // added from code may have any name.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return nullptr;
    std::string why;
    auto image = loadImageFile(assetsDir + "/textures/" + name + ".png", 16 << 20, &why);
    if (!image) {
        // A failure is not remembered: the next request tries the file again and warns again.
        logWarn("render: no texture " + name + " (" + why + ")");
        return nullptr;
    }
    auto t = makeTexture(std::move(*image));
    // addTexture files it under this name, so it must be the requested one for the next call to
    // find it.
    t->name = name;
    return addTexture(std::move(t));
}

Texture* AssetLibrary::addTexture(std::unique_ptr<Texture> t) {
    if (!t) return nullptr;
    if (auto it = textures_.find(t->name); it != textures_.end()) {
        Texture& old = *it->second;
        // The GL texture is kept and refilled, since `dirty` is set again below.
        unsigned id = old.glId;
        old = std::move(*t);
        old.glId = id;
        old.dirty = true;
        return &old;
    }
    Texture* raw = t.get();
    textures_[t->name] = std::move(t);
    return raw;
}

namespace {
// Needs at least three entries. One that is not a number keeps the fallback's channel, as does a
// missing alpha: [1, "x", 0] over (0.2, 0.3, 0.4, 1) gives (1, 0.3, 0, 1).
Color readColor(const nlohmann::json& j, const Color& fallback) {
    if (!j.is_array() || j.size() < 3) return fallback;
    Color c = fallback;
    for (size_t i = 0; i < 4 && i < j.size(); ++i)
        if (j[i].is_number()) c[int(i)] = j[i].get<float>();
    return c;
}
// Takes both numbers or neither, unlike readColor.
vec2 readVec2(const nlohmann::json& j, const vec2& fallback) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return fallback;
    return {j[0].get<float>(), j[1].get<float>()};
}
}  // namespace

int loadMaterialFile(AssetLibrary& lib, const std::string& path) {
    std::ifstream in(path);
    // With exceptions off, a missing or malformed file gives a discarded value, which the next
    // check reports.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        logError("render: " + path + " is not a JSON object of materials");
        return 0;
    }
    int n = 0;
    for (auto& [name, def] : doc.items()) {
        if (!def.is_object()) {
            logWarn("render: " + path + ": material " + name + " is not an object; skipped");
            continue;
        }
        // Starts from the defaults, not from a material already held under the name. A later
        // definition therefore replaces the whole material: a texture set by an earlier file is
        // lost unless it is named again.
        auto m = std::make_unique<Material>();
        m->name = name;
        if (def.contains("shader") && def["shader"].is_string()) m->shader = def["shader"];
        m->color = readColor(def.value("color", nlohmann::json()), m->color);
        if (def.contains("texture") && def["texture"].is_string())
            m->mainTexture = lib.texture(def["texture"].get<std::string>());
        // "offset" wins over "textureOffset" when both are present, even if it is malformed, and
        // then the default stays. Scale works alike.
        m->textureOffset = readVec2(def.value("offset", def.value("textureOffset", nlohmann::json())), m->textureOffset);
        m->textureScale = readVec2(def.value("scale", def.value("textureScale", nlohmann::json())), m->textureScale);
        if (def.contains("transparent") && def["transparent"].is_boolean()) m->transparent = def["transparent"];
        if (def.contains("additive") && def["additive"].is_boolean()) m->additive = def["additive"];
        if (auto f = def.find("floats"); f != def.end() && f->is_object())
            for (auto& [k, v] : f->items())
                if (v.is_number()) m->floats[k] = v.get<float>();
        // A malformed colour is stored as black, whereas a float that is not a number is skipped.
        if (auto c = def.find("colors"); c != def.end() && c->is_object())
            for (auto& [k, v] : c->items()) m->colors[k] = readColor(v, colors::black);
        lib.addMaterial(std::move(m));
        ++n;
    }
    return n;
}

void loadMaterialFolder(AssetLibrary& lib) {
    namespace fs = std::filesystem;
    // Errors go into `ec` instead of being thrown: a missing folder loads nothing, and a listing
    // that fails midway keeps the files found so far.
    std::error_code ec;
    fs::path dir = fs::path(lib.assetsDir) / "materials";
    if (!fs::is_directory(dir, ec)) return;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json") files.push_back(it->path());
    // engine.json holds the base materials; game files load after it and may refine them.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        // Directory order is unspecified, so sorting makes the winner of a clash predictable:
        // b.json, engine.json, a.json load as engine.json, a.json, b.json.
        bool ae = a.filename() == "engine.json", be = b.filename() == "engine.json";
        return ae != be ? ae : a < b;
    });
    // Two game files defining one name is a clash, not a refinement: the later file would win
    // for the users of both.
    std::map<std::string, std::string> definedBy;
    for (auto& f : files) {
        loadMaterialFile(lib, f.string());
        // Its names are not recorded, so redefining a base material gives no warning.
        if (f.filename() == "engine.json") continue;
        // Read a second time for its names, as loadMaterialFile returns only a count. A broken
        // file was already reported there and is passed over here.
        std::ifstream in(f);
        nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
        if (!doc.is_object()) continue;
        for (auto& [name, def] : doc.items()) {
            // emplace leaves an existing entry alone, so with three files defining a name, both
            // warnings cite the first as the earlier one.
            auto [at, fresh] = definedBy.emplace(name, f.filename().string());
            if (!fresh)
                logWarn("render: material " + name + " is defined in both " + at->second + " and " +
                        f.filename().string() + "; the later one is used everywhere");
        }
    }
}

}  // namespace eng
