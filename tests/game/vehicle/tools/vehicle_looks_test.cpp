// The vehicle templates as drawn: the paint reaches the whole shell, every drawn part stays on
// the vehicle, and the wheels show from the side instead of hiding inside the body.
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/data/scene_library.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/frontend/frontend_settings.h"
#include "tests/support/full_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using eng::vec3;

struct Box {
    vec3 lo{1e9f}, hi{-1e9f};
    bool contains(const vec3& p) const {
        return p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y && p.z > lo.z && p.z < hi.z;
    }
};

// A renderer's mesh bounds, in the vehicle root's frame.
Box boundsIn(const eng::GameObject& root, const eng::MeshRenderer& r) {
    Box b;
    const eng::Mesh& m = *r.mesh;
    const eng::mat4 toRoot = root.transform().worldToLocalMatrix() * r.gameObject().transform().localToWorldMatrix();
    for (int i = 0; i < 8; ++i) {
        vec3 c{i & 1 ? m.boundsMax.x : m.boundsMin.x, i & 2 ? m.boundsMax.y : m.boundsMin.y,
               i & 4 ? m.boundsMax.z : m.boundsMin.z};
        vec3 p = vec3(toRoot * eng::vec4(c, 1));
        b.lo = glm::min(b.lo, p);
        b.hi = glm::max(b.hi, p);
    }
    return b;
}

bool under(const eng::GameObject* go, const eng::GameObject* root, const char* name) {
    for (; go && go != root; go = go->parent())
        if (go->name() == name) return true;
    return false;
}

class Looks : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        support::quietLog();
        support::installGame(world);
        world.addScene({"LooksTest", [this](eng::World& w) {
                            auto* lib = w.service<eng::SceneLibrary>();
                            auto* t = lib ? lib->findTemplate(GetParam()) : nullptr;
                            if (!t) return false;
                            root = t->instantiate(w, {0, 0, 0}, eng::quat(1, 0, 0, 0));
                            return root != nullptr;
                        }});
        ASSERT_TRUE(world.loadSceneNow("LooksTest"));
        ASSERT_TRUE(root);
        // The body's extent: every box on the root (a truck's cab and its chassis).
        auto boxes = root->getComponents<eng::BoxCollider>();
        ASSERT_FALSE(boxes.empty());
        for (auto* b : boxes) {
            lo = glm::min(lo, b->center - b->size * 0.5f);
            hi = glm::max(hi, b->center + b->size * 0.5f);
        }
    }
    // The drawn parts of the body itself: not wheels, the towed trailer, guides or lamps' glow.
    std::vector<eng::MeshRenderer*> bodyParts() const {
        std::vector<eng::MeshRenderer*> out;
        for (auto* r : root->getComponentsInChildren<eng::MeshRenderer>(true)) {
            const eng::GameObject* go = &r->gameObject();
            if (!r->mesh || under(go, root, "WheelMeshes") || under(go, root, "Trailer") ||
                under(go, root, "ParkingHelper") || under(go, root, "SteeringWheel") || under(go, root, "VehicleCameras"))
                continue;
            out.push_back(r);
        }
        return out;
    }
    bool isCar() const { return std::string(GetParam()).rfind("Car", 0) == 0; }

    eng::World world;
    eng::GameObject* root = nullptr;
    vec3 lo{1e9f}, hi{-1e9f};
};

TEST_P(Looks, ThePaintReachesTheWholeShell) {
    // Trucks paint their cab; cars and buses their body. Painting recolours that part's material,
    // so the roof, arches and skirts must share it rather than carry a copy of the colour.
    eng::GameObject* main = root->findChild(isCar() || std::string(GetParam()).rfind("Bus", 0) == 0 ? "Body" : "Cab");
    ASSERT_TRUE(main);
    auto* paint = main->getComponent<eng::MeshRenderer>()->material();
    ASSERT_TRUE(paint);
    EXPECT_EQ(paint->name, std::string(GetParam()) + "Body");
    int painted = 0;
    for (auto* r : bodyParts()) painted += r->material() == paint;
    EXPECT_GE(painted, 5) << "shell pieces in the paint";
    for (const char* name : {"Arch0", "Skirt0"}) {
        eng::GameObject* go = root->findChild(name);
        ASSERT_TRUE(go) << name;
        auto* m = go->getComponent<eng::MeshRenderer>()->material();
        if (std::string(GetParam()) != "Car3") {  // the SUV's arches are black cladding
            EXPECT_EQ(m, paint) << name;
        }
    }
    if (isCar()) {
        EXPECT_EQ(root->findChild("Cabin")->getComponent<eng::MeshRenderer>()->material(), paint);
    }
}

TEST_P(Looks, EveryDrawnPartStaysOnTheVehicle) {
    // Within the body collider, give or take the mirrors, bumpers and roof fittings.
    for (auto* r : bodyParts()) {
        SCOPED_TRACE(r->gameObject().path());
        Box b = boundsIn(*root, *r);
        EXPECT_GE(b.lo.x, lo.x - 0.32f);
        EXPECT_LE(b.hi.x, hi.x + 0.32f);
        EXPECT_GE(b.lo.y, 0.f) << "nothing under the ground";
        EXPECT_LE(b.hi.y, hi.y + 0.25f);
        EXPECT_GE(b.lo.z, lo.z - 0.12f);
        EXPECT_LE(b.hi.z, hi.z + 0.12f);
    }
}

TEST_P(Looks, WheelsShowFromTheSide) {
    // The middle of each tyre's outer wall, nudged inwards, is covered by no body panel: only the
    // dark floor pan behind it and the arch over it (whose box, not its ring, holds the tyre) may be near.
    eng::GameObject* meshes = root->findChild("WheelMeshes");
    ASSERT_TRUE(meshes);
    ASSERT_EQ(meshes->children().size(), 4u);
    for (eng::GameObject* wheel : meshes->children()) {
        SCOPED_TRACE(wheel->name());
        eng::GameObject* tyre = wheel->findChild("Tyre");
        ASSERT_TRUE(tyre);
        const vec3 p = wheel->transform().localPosition();
        const float side = p.x < 0 ? -1.f : 1.f;
        const float halfWidth = tyre->transform().localScale().y * 0.5f;  // the cylinder's axis is turned onto X
        const vec3 wall{p.x + side * (halfWidth - 0.02f), p.y, p.z};
        for (auto* r : bodyParts()) {
            const std::string& name = r->gameObject().name();
            if (name == "Underbody" || name.rfind("Arch", 0) == 0) continue;
            EXPECT_FALSE(boundsIn(*root, *r).contains(wall)) << name << " hides the tyre";
        }
    }
}

TEST_P(Looks, ACarWearsThePlayersPlatePictureFrontAndBack) {
    if (!isCar()) return;  // buses and trucks carry no plates of the player's
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("looks_plates_" + std::to_string(::getpid()));
    fs::create_directories(dir / "Plate");
    {
        // A 1 x 1 PNG (a plate takes PNG or JPEG only).
        const unsigned char png[69] = {
            0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
            0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
            0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0xf8, 0xcf, 0x00, 0x00, 0x02, 0x02, 0x01, 0x00, 0x7b,
            0x09, 0x81, 0x78, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
        std::ofstream(dir / "Plate" / "mine.png", std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    }
    auto* settings = world.service<game::FrontendSettings>();
    ASSERT_TRUE(settings);
    settings->dataDir = dir.string();
    for (int i = 0; i < 3; ++i) world.step(1 / 60.f);
    for (const char* plate : {"FrontPlate", "RearPlate"}) {
        eng::GameObject* go = root->findChild(plate);
        ASSERT_TRUE(go) << plate;
        eng::Material* m = go->getComponent<eng::MeshRenderer>()->material();
        ASSERT_TRUE(m && m->mainTexture) << plate;
        EXPECT_EQ(m->mainTexture->name, "mine") << plate;
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Vehicles, Looks,
                         ::testing::Values("Car0", "Car1", "Car2", "Car3", "Bus0", "Bus1", "Truck0", "Truck1"));

}  // namespace
