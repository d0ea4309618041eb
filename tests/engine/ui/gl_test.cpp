// The overlay pass in a real GL context (SDL's offscreen driver on Mesa when there is no display):
// an image and a text land where the layout says, over a cleared frame.
#include "engine/platform/desktop.h"
#include "engine/render/render.h"
#include "ui_fixture.h"

#include <epoxy/gl.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace uitest {
namespace {

struct Clear : eng::System {
    Clear() { order = 50; }
    void render(eng::World&) override {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

// Reads the back buffer after the UI drew and before the platform swaps.
struct Grab : eng::System {
    Grab() { order = 5000; }
    std::vector<unsigned char> pixels;
    int w = 0, h = 0;
    void frameEnd(eng::World& world) override {
        w = int(ui::screenSize(world).x);
        h = int(ui::screenSize(world).y);
        pixels.assign(size_t(w) * h * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    std::array<int, 4> at(int x, int y) const {
        const unsigned char* p = &pixels[(size_t(y) * w + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// A 640 x 360 window with the UI installed, cleared to black before the UI draws and read
// back after it.
class GlOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::get().setEcho(false);
        if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        eng::AppOptions o;
        o.headless = false;
        o.width = 640;
        o.height = 360;
        o.assetsDir = assetsDir();
        std::string why;
        auto platform = eng::createDesktopPlatform(world, o, &why);
        if (!platform) GTEST_SKIP() << "no GL window here: " << why;
        world.addService<eng::Platform>(std::move(platform));
        eng::installInput(world);
        ui::installUi(world, o);
        world.addSystem(&clear);
        world.addSystem(&grab);
    }
    // One frame drawn and read back; the systems go so later steps draw nothing of theirs.
    void drawOneFrame() {
        world.step(1 / 60.f);
        world.removeSystem(&clear);
        world.removeSystem(&grab);
    }
    Clear clear;  // declared before the world, so the world goes first
    Grab grab;
    eng::World world;
};

TEST_F(GlOverlay, DrawsImagesAndTextsWhereTheLayoutPutsThem) {

    auto* canvas = world.createObject("Canvas");
    canvas->addComponent<ui::Canvas>();
    auto* box = world.createObject("Box", canvas);
    auto* rt = box->addComponent<ui::RectTransform>();
    rt->anchorMin = rt->anchorMax = vec2(0, 0);
    rt->pivot = vec2(0, 0);
    rt->sizeDelta = vec2(200, 100);  // reference units: 100 x 50 pixels at half the reference size
    auto* boxImage = box->addComponent<ui::Image>();
    boxImage->color = eng::Color(1, 0, 0, 1);
    boxImage->cornerRadius = 20;  // 10 pixels here
    auto* label = world.createObject("Label", canvas);
    auto* lrt = label->addComponent<ui::RectTransform>();
    lrt->anchorMin = vec2(0.5f, 0.5f);
    lrt->anchorMax = vec2(0.5f, 0.5f);
    lrt->sizeDelta = vec2(600, 200);
    auto* text = label->addComponent<ui::Text>();
    text->setText("HHHH");
    text->fontSize = 80;
    text->color = eng::Color(0, 1, 0, 1);

    drawOneFrame();
    ASSERT_EQ(grab.w, 640);

    EXPECT_EQ(grab.at(50, 25), (std::array<int, 4>{255, 0, 0, 255})) << "inside the red box";
    EXPECT_EQ(grab.at(1, 1), (std::array<int, 4>{0, 0, 0, 255})) << "its rounded corner is cut away";
    EXPECT_EQ(grab.at(5, 25)[0], 255) << "but not its straight edge";
    EXPECT_EQ(grab.at(150, 25), (std::array<int, 4>{0, 0, 0, 255})) << "right of it";
    EXPECT_EQ(grab.at(50, 75), (std::array<int, 4>{0, 0, 0, 255})) << "above it";
    int green = 0;
    for (int y = 150; y < 210; ++y)
        for (int x = 220; x < 420; ++x) green += grab.at(x, y)[1] > 200 && grab.at(x, y)[0] < 50;
    EXPECT_GT(green, 500) << "the text's strokes cover part of the middle of the window";
    EXPECT_EQ(grab.at(10, 350)[1], 0) << "and nothing far from it";
}

// A camera's picture under an opaque tint is copied whole, by the pass's plain program: texel
// times tint, fully opaque over what lies behind even where the picture's own alpha is not.
TEST_F(GlOverlay, CopiesACamerasPictureOpaqueWithItsTint) {

    // The picture as a camera leaves it: the renderer's texture, alpha under 1 where glass was.
    const unsigned char texel[4] = {200, 100, 50, 128};
    std::vector<unsigned char> texels;
    for (int i = 0; i < 8 * 8; ++i) texels.insert(texels.end(), texel, texel + 4);
    eng::Texture picture;
    picture.width = picture.height = 8;
    picture.renderTarget = true;
    glGenTextures(1, &picture.glId);
    glBindTexture(GL_TEXTURE_2D, picture.glId);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);

    auto* canvas = world.createObject("Canvas");
    canvas->addComponent<ui::Canvas>();
    auto box = [&](const char* name, vec2 size, eng::Color colour) {
        auto* go = world.createObject(name, canvas);
        auto* rt = go->addComponent<ui::RectTransform>();
        rt->anchorMin = rt->anchorMax = vec2(0, 0);
        rt->pivot = vec2(0, 0);
        rt->sizeDelta = size;
        auto* image = go->addComponent<ui::Image>();
        image->color = colour;
        return image;
    };
    box("Under", {400, 200}, eng::Color(0, 0, 1, 1));
    box("Picture", {200, 100}, eng::Color(1, 0.5f, 1, 1))->texture = &picture;

    drawOneFrame();
    glDeleteTextures(1, &picture.glId);
    ASSERT_EQ(grab.w, 640);

    const auto copied = grab.at(50, 25);
    EXPECT_NEAR(copied[0], 200, 1);
    EXPECT_NEAR(copied[1], 50, 1);
    EXPECT_NEAR(copied[2], 50, 1) << "the blue under it does not show through";
    EXPECT_EQ(copied[3], 255);
    EXPECT_EQ(grab.at(150, 75), (std::array<int, 4>{0, 0, 255, 255})) << "the box under it, beside the picture";
}

// Square plain and textured quads take programs of their own (without the rounded edge and the
// coverage mix): each kind must blend as the general program does, texel times tint, over what
// lies behind, and a rounded quad beside them still goes through the general one.
TEST_F(GlOverlay, EachKindOfQuadBlendsTexelTimesTintOverWhatIsBehind) {
    auto solid = [](eng::Texture& t, std::array<unsigned char, 4> texel) {
        t.width = t.height = 4;
        for (int i = 0; i < 16; ++i) t.rgba.insert(t.rgba.end(), texel.begin(), texel.end());
    };
    eng::Texture green, faint;
    solid(green, {0, 255, 0, 255});
    solid(faint, {255, 255, 255, 128});
    struct Case {
        const char* what;
        eng::Texture* texture;
        eng::Color tint;
        float radius;
        std::array<int, 4> expected;  // over black
    } cases[] = {
        {"plain, translucent", nullptr, {1, 0, 0, 0.5f}, 0, {128, 0, 0, 255}},
        {"plain, opaque", nullptr, {0.2f, 0.4f, 0.6f, 1}, 0, {51, 102, 153, 255}},
        {"textured, tinted translucent", &green, {1, 1, 1, 0.5f}, 0, {0, 128, 0, 255}},
        {"textured, the texel's alpha", &faint, {0, 0, 1, 1}, 0, {0, 0, 128, 255}},
        {"rounded, inside the corners", &green, {1, 0.5f, 1, 1}, 8, {0, 128, 0, 255}},
    };
    auto* canvas = world.createObject("Canvas");
    canvas->addComponent<ui::Canvas>();
    int n = 0;
    for (const Case& c : cases) {
        auto* go = world.createObject(c.what, canvas);
        auto* rt = go->addComponent<ui::RectTransform>();
        rt->anchorMin = rt->anchorMax = vec2(0, 0);
        rt->pivot = vec2(0, 0);
        rt->anchoredPosition = vec2(float(n++) * 120, 0);
        rt->sizeDelta = vec2(100, 100);  // 50 x 50 pixels at half the reference size
        auto* image = go->addComponent<ui::Image>();
        image->texture = c.texture;
        image->color = c.tint;
        image->cornerRadius = c.radius;
    }
    drawOneFrame();
    ASSERT_EQ(grab.w, 640);
    n = 0;
    for (const Case& c : cases) {
        auto px = grab.at(n++ * 60 + 25, 25);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(px[size_t(k)], c.expected[size_t(k)], 1) << c.what << ", channel " << k;
    }
    EXPECT_EQ(grab.at(4 * 60, 0), (std::array<int, 4>{0, 0, 0, 255})) << "the rounded one's corner is cut away";
}

}  // namespace
}  // namespace uitest
