// The front view's mirror insets: up only while that view is shown and the side mirrors draw
// their pictures, each showing its own mirror's picture, and found again on a new vehicle.
#include "engine/fx/fx.h"
#include "engine/ui/ui.h"
#include "game/cameras/mirror_insets.h"
#include "tests/game/cameras/camera_fixture.h"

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

}  // namespace
}  // namespace game::test
