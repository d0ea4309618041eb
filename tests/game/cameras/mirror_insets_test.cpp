// The front view's mirror insets: up only while that view is shown and the side mirrors draw
// their pictures, each showing its own mirror's picture, and found again on a new vehicle. And
// the shipped vehicles' mirrors redraw only in the views where their glass is big enough to see.
#include "engine/fx/fx.h"
#include "engine/ui/ui.h"
#include "game/cameras/mirror_insets.h"
#include "tests/game/cameras/camera_fixture.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>

namespace game::test {
namespace {

class MirrorInsetsTest : public CameraWorld {
protected:
    void SetUp() override {
        CameraWorld::SetUp();
        lib = world->addService(std::make_unique<eng::AssetLibrary>());
    }
    /// A vehicle with two mirror glasses and its front and dashboard cameras.
    eng::GameObject* car() {
        eng::GameObject* v = vehicle(false);
        for (const char* name : {"MirrorGlassL", "MirrorGlassR"}) {
            eng::GameObject* glass = world->createObject(name, v);
            glass->addComponent<eng::MeshRenderer>()->setMaterial(lib->material("Glass"));
            glass->addComponent<eng::PlanarMirror>();
        }
        front = camera("FrontCamera", "Camera3")->getComponent<eng::Camera>();
        dash = camera("DashboardCamera", "Camera1")->getComponent<eng::Camera>();
        front->gameObject().setParent(v);
        dash->gameObject().setParent(v);
        return v;
    }
    eng::ui::Image* inset(const char* name) {
        eng::GameObject* go = world->createObject(name);
        return go->addComponent<eng::ui::Image>();
    }
    eng::AssetLibrary* lib = nullptr;
    eng::Camera* front = nullptr;
    eng::Camera* dash = nullptr;
};

TEST_F(MirrorInsetsTest, UpOnlyInTheFrontViewAtTheMirrorsQualities) {
    eng::GameObject* v = car();
    eng::ui::Image* left = inset("MirrorL");
    eng::ui::Image* right = inset("MirrorR");
    auto* insets = world->createObject("Panel")->addComponent<MirrorInsets>();
    insets->insets = {left, right};
    struct Case {
        const char* what;
        bool frontOn, dashOn;
        int quality;
        bool shown;
    };
    const Case cases[] = {{"front view, quality 2", true, false, 2, true},
                          {"front view, quality 5", true, false, 5, true},
                          {"front view below the mirrors' quality", true, false, 1, false},
                          {"dashboard view", false, true, 3, false},
                          {"no vehicle view", false, false, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform->setQualityLevel(c.quality);
        front->setEnabled(c.frontOn);
        dash->setEnabled(c.dashOn);
        frames(2);
        EXPECT_EQ(insets->shown(), c.shown);
        EXPECT_EQ(left->gameObject().activeSelf(), c.shown);
        EXPECT_EQ(right->gameObject().activeSelf(), c.shown);
        if (c.shown) {
            EXPECT_EQ(left->texture, v->findChild("MirrorGlassL")->getComponent<eng::PlanarMirror>()->picture());
            EXPECT_EQ(right->texture, v->findChild("MirrorGlassR")->getComponent<eng::PlanarMirror>()->picture());
            EXPECT_NE(left->texture, right->texture);
        }
    }

    // A new vehicle (the level swaps it): its own mirrors' pictures.
    world->destroy(v);
    frames(1);
    eng::GameObject* next = car();
    platform->setQualityLevel(3);
    front->setEnabled(true);
    frames(2);
    EXPECT_TRUE(insets->shown());
    EXPECT_EQ(left->texture, next->findChild("MirrorGlassL")->getComponent<eng::PlanarMirror>()->picture());
}

// The shipped vehicles' mirrors, with the views they name in their templates: the side mirrors
// redraw in the chase and dashboard views and for the front view's insets, not from above or in
// the orbit (a few pixels or edge-on); the interior mirror only from the cabin. Not drawing,
// each glass keeps its last picture.
TEST_F(MirrorInsetsTest, TheShippedMirrorsRedrawOnlyInTheViewsThatShowThem) {
    const char* views[] = {"MainCamera", "Camera1", "Camera2", "Camera3", "Camera4"};
    std::vector<eng::Camera*> cams;
    for (const char* tag : views) cams.push_back(camera(tag, tag)->getComponent<eng::Camera>());
    struct Case {
        const char* view;
        bool side, interior;  // whether the side mirrors and the interior mirror redraw
    };
    const Case cases[] = {{"MainCamera", true, false}, {"Camera1", true, true}, {"Camera2", false, false},
                          {"Camera3", true, false}, {"Camera4", false, false}};
    platform->setQualityLevel(3);
    for (const char* vehicle : {"Car0", "Car1", "Car2", "Car3", "Bus0", "Bus1", "Truck0", "Truck1"}) {
        SCOPED_TRACE(vehicle);
        // Read as data, each mirror glass made with its template's views.
        std::ifstream in(std::string("assets/templates/") + vehicle + ".json");
        ASSERT_TRUE(in);
        std::vector<std::pair<eng::PlanarMirror*, bool>> mirrors;  // and whether it is the interior one
        std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& o) {
            for (const auto& c : o.value("components", nlohmann::json::array()))
                if (c.value("type", "") == "PlanarMirror") {
                    eng::GameObject* go = world->createObject(o.value("name", ""));
                    go->addComponent<eng::MeshRenderer>()->setMaterial(lib->material("Glass"));
                    auto* m = go->addComponent<eng::PlanarMirror>();
                    m->shownBy = c.value("shownBy", std::vector<std::string>{});
                    mirrors.push_back({m, o.value("name", "") == "InteriorMirrorGlass"});
                }
            for (const auto& ch : o.value("children", nlohmann::json::array())) walk(ch);
            for (const auto& ch : o.value("objects", nlohmann::json::array())) walk(ch);
        };
        walk(nlohmann::json::parse(in));
        ASSERT_GE(mirrors.size(), 2u);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.view);
            for (size_t i = 0; i < cams.size(); ++i) cams[i]->setEnabled(std::string(views[i]) == c.view);
            frames(1);
            for (auto [m, interior] : mirrors) {
                EXPECT_EQ(m->drawing(), interior ? c.interior : c.side) << m->gameObject().name();
                EXPECT_TRUE(m->reflecting()) << "the last picture stays on the glass";
            }
        }
        for (auto [m, interior] : mirrors) world->destroy(&m->gameObject());
        frames(1);
    }
}

}  // namespace
}  // namespace game::test
