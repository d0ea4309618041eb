// Render data without a window: procedural meshes, materials and their files, cameras, and the
// asset look-ups scene files use.
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/data/assets.h"
#include "engine/render/meshes.h"
#include "engine/render/render.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace eng;

// Runs the same structural checks over ten shapes by name. The asserts on sizes and indices come
// first because the later loops index positions and normals without checking, and an ASSERT ends
// the test on the spot.
TEST(ProceduralMeshes, AreUnitSizedValidAndFaceOutwards) {
    for (const char* name : {"Cube", "RoundedBox", "Cylinder", "Wheel", "Plane", "Sphere", "Cone", "Arrow", "Arrow3D", "Quad"}) {
        SCOPED_TRACE(name);
        auto m = makeProceduralMesh(name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->name, name);
        ASSERT_FALSE(m->indices.empty());
        ASSERT_EQ(m->indices.size() % 3, 0u);
        ASSERT_EQ(m->normals.size(), m->positions.size());
        ASSERT_EQ(m->uvs.size(), m->positions.size());
        for (unsigned i : m->indices) ASSERT_LT(i, m->positions.size());
        EXPECT_LE(glm::length(glm::max(glm::abs(m->boundsMin), glm::abs(m->boundsMax)) - vec3(0.5f)), 0.87f);
        // The extra 0.0001 leaves room for float rounding in shapes that reach exactly half a unit
        // from the origin. Thinner shapes pass too, since these are outer limits and not exact
        // sizes.
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_GE(m->boundsMin[axis], -0.5001f);
            EXPECT_LE(m->boundsMax[axis], 0.5001f);
        }
        // Counter-clockwise about the outward normal is what the renderer's culling expects.
        for (size_t t = 0; t < m->indices.size(); t += 3) {
            unsigned a = m->indices[t], b = m->indices[t + 1], c = m->indices[t + 2];
            // The cross product of two edges points to the side from which the corners run
            // counter-clockwise, and its length is twice the triangle's area. Swapping b and c
            // would flip its sign.
            vec3 face = glm::cross(m->positions[b] - m->positions[a], m->positions[c] - m->positions[a]);
            // A triangle with two corners in the same place has a zero cross product and so no
            // facing to test; without this skip its dot product of 0 would fail the assert.
            if (glm::length(face) < 1e-9f) continue;
            // The three corner normals are summed because on a smooth surface they differ from the
            // flat face's own direction. The sum need only lie on the same side as the face, not
            // match it.
            ASSERT_GT(glm::dot(face, m->normals[a] + m->normals[b] + m->normals[c]), 0.f) << "triangle " << t / 3;
        }
    }
    // An unknown name gives null rather than a fallback shape, so callers have to check the
    // result.
    EXPECT_EQ(makeProceduralMesh("Teapot"), nullptr);
}

// Holds only for shapes with the origin inside and each face turned away from it: there a vertex
// position, read as a direction from the centre, has a positive dot product with its outward
// normal. A ring or an open sheet would not meet this.
TEST(ProceduralMeshes, ClosedShapesPointTheirNormalsAwayFromTheCentre) {
    for (const char* name : {"Cube", "RoundedBox", "Cylinder", "Sphere", "Cone"}) {
        SCOPED_TRACE(name);
        auto m = makeProceduralMesh(name);
        // A vertex at the origin has no direction from the centre, so it is skipped.
        for (size_t i = 0; i < m->positions.size(); ++i)
            if (glm::length(m->positions[i]) > 1e-4f) { ASSERT_GT(glm::dot(m->positions[i], m->normals[i]), 0.f); }
    }
    // Orientation conventions the scene files rely on.
    auto plane = makeProceduralMesh("Plane");
    EXPECT_FLOAT_EQ(plane->boundsMax.y - plane->boundsMin.y, 0.f);
    EXPECT_EQ(plane->normals[0], vec3(0, 1, 0));
    auto wheel = makeProceduralMesh("Wheel");
    EXPECT_NEAR(wheel->boundsMax.x - wheel->boundsMin.x, 1.f, 1e-4f) << "the axle runs along X";
    auto arrow = makeProceduralMesh("Arrow3D");
    EXPECT_NEAR(arrow->boundsMax.z, 0.5f, 1e-4f) << "the tip points +Z";
}

// "_BaseColor" and "_Color" both reach the color field, while other colour names are stored apart
// from it: setting "_EmissionColor" to blue leaves color red. Names that were not set read as
// black, or 0 for floats.
TEST(Materials, MainColourAliasesAndPropertyDefaults) {
    Material m;
    m.setColor("_BaseColor", {1, 0, 0, 1});
    EXPECT_EQ(m.color, Color(1, 0, 0, 1));
    EXPECT_EQ(m.getColor("_Color"), Color(1, 0, 0, 1));
    m.setColor("_EmissionColor", {0, 0, 1, 1});
    EXPECT_EQ(m.getColor("_EmissionColor"), Color(0, 0, 1, 1));
    EXPECT_EQ(m.color, Color(1, 0, 0, 1));
    EXPECT_EQ(m.getColor("_Unknown"), colors::black);
    EXPECT_EQ(m.getFloat("_Intensity"), 0.f);
    m.setFloat("_Intensity", 2.5f);
    EXPECT_EQ(m.getFloat("_Intensity"), 2.5f);
}

TEST(Materials, SharedByNameAndClonedIndependently) {
    World w;
    // The library is added as a service of the world because clone is given that world, and its
    // copy is later found by name in this same library.
    AssetLibrary* lib = w.addService(std::make_unique<AssetLibrary>());
    Material* a = lib->material("Paint");
    EXPECT_EQ(a->shader, "Standard");
    EXPECT_EQ(a->color, colors::white);
    // Asking for a material by name creates a white "Standard" one the first time and returns the
    // same pointer afterwards; findMaterial only looks, and gives null for a name not yet made.
    EXPECT_EQ(lib->material("Paint"), a);
    EXPECT_EQ(lib->findMaterial("Other"), nullptr);
    a->color = {0, 1, 0, 1};
    Material* b = a->clone(w, "Paint (copy)");
    ASSERT_NE(b, nullptr);
    b->color = {1, 0, 0, 1};
    // The original stays green after its copy is painted red, so the two share no colour state.
    EXPECT_EQ(lib->material("Paint")->color, Color(0, 1, 0, 1));
    EXPECT_EQ(lib->findMaterial("Paint (copy)"), b);
}

TEST(RenderAssets, AddingUnderATakenNameUpdatesInPlace) {
    // Renderers keep plain pointers; a second add must not free what they point at.
    AssetLibrary lib;
    Material* first = lib.material("Paint");
    auto again = std::make_unique<Material>();
    again->name = "Paint";
    again->color = {0, 0, 1, 1};
    // The added object is handed over, but the pointer returned is the old one, now carrying the
    // new blue. Code that adds a material should go on with the returned pointer.
    EXPECT_EQ(lib.addMaterial(std::move(again)), first);
    EXPECT_EQ(first->color, Color(0, 0, 1, 1));
    Mesh* cube = lib.mesh("Cube");
    auto replacement = makeProceduralMesh("Sphere");
    // Renamed so that the sphere's geometry clashes with the cube already in the library.
    replacement->name = "Cube";
    EXPECT_EQ(lib.addMesh(std::move(replacement)), cube);
    // The geometry changed behind an unchanged pointer, so the flag has to be raised for the
    // renderer to notice. The window tests raise it by hand after editing positions in place.
    EXPECT_TRUE(cube->dirty);
    EXPECT_EQ(lib.mesh("Cube"), cube);
}

TEST(Materials, FilesLoadAndABadFileLosesNothingElse) {
    namespace fs = std::filesystem;
    // The process id in the folder name keeps test programs running at the same time out of each
    // other's files.
    fs::path dir = fs::temp_directory_path() / ("render_mats_" + std::to_string(::getpid()));
    fs::create_directories(dir / "materials");
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before the loader reads it.
    std::ofstream(dir / "materials" / "engine.json") << R"({"Glass": {"shader": "Standard", "color": [0.5, 0.6, 0.7, 0.3], "transparent": true},
                                                          "Glow": {"shader": "Unlit", "additive": true}})";
    // Lamp gives three colour numbers and is expected back with alpha 1. "Bad" is valid JSON but
    // not an object, so it must be dropped without taking Lamp, from the same file, with it.
    std::ofstream(dir / "materials" / "game.json")
        << R"({"Lamp": {"shader": "Emissive", "color": [1, 1, 0], "floats": {"_Intensity": 3}, "colors": {"_EmissionColor": [1, 0.5, 0, 1]},
               "scale": [2, 4], "offset": [0.5, 0]}, "Bad": 7})";
    std::ofstream(dir / "materials" / "broken.json") << "{ not json";
    Log::get().setEcho(false);
    // The log is shared by the whole process; clearing it means the contains checks below see
    // messages from this load alone.
    Log::get().clear();
    AssetLibrary lib;
    lib.assetsDir = dir.string();
    loadMaterialFolder(lib);
    Material* glass = lib.findMaterial("Glass");
    ASSERT_NE(glass, nullptr);
    EXPECT_TRUE(glass->transparent);
    EXPECT_FLOAT_EQ(glass->color.a, 0.3f);
    EXPECT_FALSE(glass->additive);
    ASSERT_NE(lib.findMaterial("Glow"), nullptr);
    EXPECT_TRUE(lib.findMaterial("Glow")->additive);
    Material* lamp = lib.findMaterial("Lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->shader, "Emissive");
    EXPECT_EQ(lamp->color, Color(1, 1, 0, 1));
    EXPECT_EQ(lamp->getFloat("_Intensity"), 3.f);
    EXPECT_EQ(lamp->getColor("_EmissionColor"), Color(1, 0.5f, 0, 1));
    EXPECT_EQ(lamp->textureScale, vec2(2, 4));
    EXPECT_EQ(lamp->textureOffset, vec2(0.5f, 0));
    EXPECT_EQ(lib.findMaterial("Bad"), nullptr);
    EXPECT_TRUE(Log::get().contains("broken.json"));
    EXPECT_TRUE(Log::get().contains("Bad"));
    fs::remove_all(dir);
}

// Base is in engine.json and one game file, Glass in two game files. Only Glass may be reported,
// and the message names cars.json before garage.json.
TEST(Materials, TwoGameFilesDefiningOneNameAreReported) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("render_clash_" + std::to_string(::getpid()));
    fs::create_directories(dir / "materials");
    // engine.json's base refined by a game file is fine; one name in two game files is a clash.
    std::ofstream(dir / "materials" / "engine.json") << R"({"Base": {"shader": "Unlit"}})";
    std::ofstream(dir / "materials" / "cars.json") << R"({"Base": {"shader": "Standard"}, "Glass": {"transparent": true}})";
    std::ofstream(dir / "materials" / "garage.json") << R"({"Glass": {"shader": "Standard"}})";
    Log::get().setEcho(false);
    Log::get().clear();
    AssetLibrary lib;
    lib.assetsDir = dir.string();
    loadMaterialFolder(lib);
    EXPECT_TRUE(Log::get().contains("material Glass is defined in both cars.json and garage.json"));
    EXPECT_FALSE(Log::get().contains("material Base"));
    // The game file's "Standard" has replaced the "Unlit" of engine.json, so the base has to be
    // applied before the game files.
    EXPECT_EQ(lib.findMaterial("Base")->shader, "Standard");
    fs::remove_all(dir);
}

TEST(Materials, TheBaseMaterialFileLoads) {
    AssetLibrary lib;
    // The path is relative, so this test must be run from the directory that holds assets.
    lib.assetsDir = "assets";
    EXPECT_GT(loadMaterialFile(lib, "assets/materials/engine.json"), 0);
}

TEST(Cameras, ProjectLeftHandedWorldOntoTheScreen) {
    World w;
    GameObject* go = w.createObject("Cam");
    // With no rotation the camera looks along +Z, so from z = -10 the points at z = 0 are in front
    // of it.
    go->transform().setPosition({0, 0, -10});
    Camera* c = go->addComponent<Camera>();
    struct Case { vec3 p; bool right, up; };
    // Each flag is read only where the matching coordinate is not zero; the false values on the
    // other axis are placeholders.
    for (Case k : {Case{{3, 0, 0}, true, false}, Case{{-3, 0, 0}, false, false}, Case{{0, 3, 0}, false, true}}) {
        vec3 s = c->worldToScreenPoint(k.p, 1280, 720);
        if (k.p.x != 0) { EXPECT_EQ(s.x > 640, k.right) << k.p.x; }
        if (k.p.y != 0) { EXPECT_EQ(s.y > 360, k.up) << k.p.y; }
        // Depth is measured along the view direction, not in a straight line to the point: (3, 0,
        // 0) is about 10.44 away but still reports 10.
        EXPECT_NEAR(s.z, 10.f, 1e-4f);
    }
    vec3 centre = c->worldToScreenPoint({0, 0, 5}, 1280, 720);
    EXPECT_NEAR(centre.x, 640, 1e-3f);
    EXPECT_NEAR(centre.y, 360, 1e-3f);
    // Turned to face +X, a point ahead is centred and one at +Z is to its left.
    go->transform().setEulerAngles({0, 90, 0});
    EXPECT_NEAR(c->worldToScreenPoint({10, 0, -10}, 1280, 720).x, 640, 1e-2f);
    EXPECT_LT(c->worldToScreenPoint({10, 0, -5}, 1280, 720).x, 640);
    // A point 20 behind reports a negative z, so callers must look at z before using x and y.
    EXPECT_LT(c->worldToScreenPoint({-20, 0, -10}, 1280, 720).z, 0.f) << "behind the camera";
}

// The tag outranks depth: B at depth 1 wins over Other at depth 5, and depth decides between A and
// B. Untagged cameras serve as the fallback, and both a disabled component and an inactive object
// drop out of the choice.
TEST(Cameras, MainPrefersTheDeepestTaggedEnabledCamera) {
    World w;
    auto make = [&](const char* name, const char* tag, float depth) {
        GameObject* go = w.createObject(name);
        go->setTag(tag);
        Camera* c = go->addComponent<Camera>();
        c->depth = depth;
        return c;
    };
    EXPECT_EQ(Camera::main(w), nullptr);
    Camera* other = make("Other", "Untagged", 5);
    EXPECT_EQ(Camera::main(w), other);
    Camera* a = make("A", "MainCamera", 0);
    Camera* b = make("B", "MainCamera", 1);
    EXPECT_EQ(Camera::main(w), b);
    b->setEnabled(false);
    EXPECT_EQ(Camera::main(w), a);
    a->gameObject().setActive(false);
    EXPECT_EQ(Camera::main(w), other);
}

// What a camera's cutaway leaves out: cutaway renderers wholly above its height, and an object
// only when every renderer drawn in its tree is left out (what casts for obstacles asks).
TEST(Cameras, ACutawayLeavesOutOnlyMarkedSceneryWhollyAboveItsHeight) {
    World w;
    AssetLibrary lib;
    Camera* cam = w.createObject("Cam")->addComponent<Camera>();
    auto box = [&](const char* name, GameObject* parent, float bottom, float height, bool cutaway) {
        GameObject* go = w.createObject(name);
        if (parent) go->setParent(parent, false);
        // The mesh is a unit cube centred on its object, so its middle goes half a height above
        // the bottom: the slab, 0.4 high from 3.2, is centred at 3.4 and ends at 3.6.
        go->transform().setPosition({0, bottom + height / 2, 0});
        go->transform().setLocalScale({4, height, 4});
        auto* r = go->addComponent<MeshRenderer>();
        r->mesh = lib.mesh("Cube");
        r->setMaterial(lib.material("Grey"));
        r->cutaway = cutaway;
        return go;
    };
    GameObject* slab = box("Slab", nullptr, 3.2f, 0.4f, true);
    GameObject* pillar = box("Pillar", nullptr, 0, 3.2f, true);  // stands on the storey's floor
    GameObject* lamp = box("Lamp", nullptr, 3.1f, 0.1f, false);  // not marked
    GameObject* parked = w.createObject("Parked");               // drawn by its children only
    box("Body", parked, 3.7f, 1.2f, true);
    GameObject* mixed = w.createObject("Mixed");
    box("Body", mixed, 3.7f, 1.2f, true);
    box("Sign", mixed, 3.7f, 1.f, false);
    GameObject* bare = w.createObject("Bare");
    bare->transform().setPosition({0, 10, 0});

    struct Case { GameObject* object; bool cutAt2, cutAt4; };
    // The bottom edge is compared with the height: the slab's 3.2 is above 2 but not above 4. The
    // pillar starts at 0 and stays in both cases. Mixed stays because its Sign is unmarked, and
    // Bare, though at y = 10, has no renderer to leave out.
    for (const Case& k : {Case{slab, true, false}, Case{pillar, false, false}, Case{lamp, false, false},
                          Case{parked, true, false}, Case{mixed, false, false}, Case{bare, false, false}}) {
        SCOPED_TRACE(k.object->name());
        // Infinity is the setting for no cutaway, since nothing can lie wholly above it.
        cam->cutawayHeight = std::numeric_limits<float>::infinity();
        EXPECT_FALSE(cam->cutsAway(*k.object)) << "no cutaway";
        cam->cutawayHeight = 2;
        EXPECT_EQ(cam->cutsAway(*k.object), k.cutAt2);
        cam->cutawayHeight = 4;
        EXPECT_EQ(cam->cutsAway(*k.object), k.cutAt4);
    }
    // Turned on its side, a renderer's lowest point is its world box's.
    cam->cutawayHeight = 2;
    slab->transform().setEulerAngles({90, 0, 0});  // now 4 m tall about y = 3.4
    // The slab's 4 m depth now stands upright and reaches from 1.4 to 5.4, so its lowest point is
    // under the cutaway height of 2. This call asks about one renderer, the others about a whole
    // object.
    EXPECT_FALSE(cam->cutsAway(*slab->getComponent<MeshRenderer>()));
    slab->getComponent<MeshRenderer>()->setEnabled(false);
    EXPECT_FALSE(cam->cutsAway(*slab)) << "nothing drawn is nothing left out";
}

TEST(RenderAssets, SceneFilesFindMeshesMaterialsAndTextures) {
    // Types go into a registry shared by the whole process, the same one the look-ups by name at
    // the end of this test read.
    registerRenderTypes(TypeRegistry::global());
    World w;
    AppOptions o;
    o.headless = true;
    // A headless install still adds the asset library, so scene files can be loaded and checked
    // without a window.
    installRender(w, o);
    ASSERT_NE(w.service<AssetLibrary>(), nullptr);
    EXPECT_EQ(w.service<Renderer>(), nullptr) << "headless runs draw nothing";
    auto& r = AssetResolvers::global();
    Asset* cube = r.resolve(w, typeid(Mesh), "Cube");
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(r.resolve(w, typeid(Mesh), "Cube"), cube) << "meshes are shared";
    EXPECT_EQ(r.resolve(w, typeid(Mesh), "NoSuchMesh"), nullptr);
    // Meshes and materials differ here: a missing mesh gives null, while a missing material is
    // created under the asked name, so a null check will not catch a misspelt one.
    EXPECT_NE(r.resolve(w, typeid(Material), "NeverDefined"), nullptr) << "an unknown material is made white";
    Log::get().setEcho(false);
    // A name that climbs out with ".." steps gives null, just as a name with no file does.
    EXPECT_EQ(r.resolve(w, typeid(Texture), "../../etc/passwd"), nullptr);
    EXPECT_EQ(r.resolve(w, typeid(Texture), "no_such_texture"), nullptr);
    for (const char* type : {"Camera", "MeshRenderer", "Light", "PostEffect", "RenderSettings"})
        EXPECT_NE(TypeRegistry::global().find(type), nullptr) << type;
}

}  // namespace
