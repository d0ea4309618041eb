/*
 * Checks how a canvas turns the window size into a scale factor, and how anchors, pivots, offsets
 * and sizes become rectangle corners in screen pixels. Two table-driven suites set the platform's
 * resolution first and then read the result, so each row exercises a window size of its own. The
 * remaining tests keep the fixture's window, where one reference unit is one pixel and the centre
 * is (640, 360), and cover nesting, rotation, scale and hit tests. Corners come in the order
 * bottom-left, top-left, top-right, bottom-right, with y pointing up.
 */
#include "ui_fixture.h"

#include <cmath>

namespace uitest {
namespace {

struct ScaleCase {
    int w, h;
    // 0 takes the width's ratio to the reference alone and 1 the height's alone, so 2560 x 720
    // gives 2 or 1.
    float match;
    float scale;
    // Rows that leave this out keep false and check the plain blend of the two ratios.
    bool keepWidth = false;
};

class CanvasScale : public UiFixture, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(CanvasScale, FollowsTheWindowFromTheReference) {
    const ScaleCase& c = GetParam();
    platform->setResolution(c.w, c.h, false);
    canvas->matchWidthOrHeight = c.match;
    canvas->keepReferenceWidth = c.keepWidth;
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4f);
}

// Against the 1280 x 720 reference, a 1080 x 2340 window has ratios 0.84375 and 3.25, whose even
// blend is about 1.66; keeping the reference width holds the scale down to 0.84375. At 2560 x 720
// the blend, 1.414, is already below the width's ratio of 2, so the flag changes nothing.
INSTANTIATE_TEST_SUITE_P(Windows, CanvasScale,
                         ::testing::Values(ScaleCase{1280, 720, 0.5f, 1}, ScaleCase{1920, 1080, 0.5f, 1.5f},
                                           ScaleCase{640, 360, 0.5f, 0.5f},
                                           ScaleCase{2560, 720, 0.5f, std::sqrt(2.f)},  // geometric mean
                                           ScaleCase{2560, 720, 0.f, 2}, ScaleCase{2560, 720, 1.f, 1},
                                           // Kept at least as wide as the reference: narrower screens
                                           // scale by their width alone; wider ones as before.
                                           ScaleCase{1080, 2340, 0.5f, 1080 / 1280.f, true},
                                           ScaleCase{1024, 768, 0.5f, 0.8f, true},
                                           ScaleCase{2560, 720, 0.5f, std::sqrt(2.f), true},
                                           ScaleCase{1920, 1080, 0.5f, 1.5f, true}));

struct CornerCase {
    // Becomes the test's name, so it must be unique in the table and hold only letters, digits and
    // underscores.
    const char* name;
    vec2 anchorMin, anchorMax, pivot, pos, size;
    int w, h;
    // Expected corners are in screen pixels, after scaling; the anchored position and size above
    // are in reference units.
    vec2 bottomLeft, topRight;
};

class Corners : public UiFixture, public ::testing::WithParamInterface<CornerCase> {};

TEST_P(Corners, AreInScreenPointsFromTheBottomLeft) {
    const CornerCase& c = GetParam();
    platform->setResolution(c.w, c.h, false);
    auto* go = world.createObject("R", canvasObject);
    auto* rt = go->addComponent<ui::RectTransform>();
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    rt->anchoredPosition = c.pos;
    rt->sizeDelta = c.size;
    // No row rotates its rectangle, so the two mixed corners must take x from one expected corner
    // and y from the other.
    auto k = rt->worldCorners();
    EXPECT_NEAR(k[0].x, c.bottomLeft.x, 1e-2f);
    EXPECT_NEAR(k[0].y, c.bottomLeft.y, 1e-2f);
    EXPECT_NEAR(k[2].x, c.topRight.x, 1e-2f);
    EXPECT_NEAR(k[2].y, c.topRight.y, 1e-2f);
    EXPECT_NEAR(k[1].x, c.bottomLeft.x, 1e-2f);  // top-left
    EXPECT_NEAR(k[1].y, c.topRight.y, 1e-2f);
    EXPECT_NEAR(k[3].x, c.topRight.x, 1e-2f);  // bottom-right
    EXPECT_NEAR(k[3].y, c.bottomLeft.y, 1e-2f);
}

const vec2 kCentre{0.5f, 0.5f};
// TopRight720 puts its centre at (1280 - 70, 720 - 120) = (1210, 600), and half of 80 x 64 on each
// side gives (1170, 568) to (1250, 632). With stretched anchors the size is added to the parent's:
// 1280 - 20 = 1260 wide, centred, runs from 10 to 1270.
INSTANTIATE_TEST_SUITE_P(
    TwoWindowSizes, Corners,
    ::testing::Values(
        CornerCase{"BottomLeft720", {0, 0}, {0, 0}, kCentre, {110, 110}, {150, 150}, 1280, 720, {35, 35}, {185, 185}},
        CornerCase{"BottomLeft1080", {0, 0}, {0, 0}, kCentre, {110, 110}, {150, 150}, 1920, 1080, {52.5f, 52.5f},
                   {277.5f, 277.5f}},
        CornerCase{"TopRight720", {1, 1}, {1, 1}, kCentre, {-70, -120}, {80, 64}, 1280, 720, {1170, 568}, {1250, 632}},
        CornerCase{"TopRight1080", {1, 1}, {1, 1}, kCentre, {-70, -120}, {80, 64}, 1920, 1080, {1755, 852},
                   {1875, 948}},
        CornerCase{"TopRightWide", {1, 1}, {1, 1}, kCentre, {-70, -120}, {80, 64}, 2560, 720,
                   {2404.436f, 505.039f}, {2517.574f, 595.549f}},
        CornerCase{"StretchInset720", {0, 0}, {1, 1}, kCentre, {0, 0}, {-20, -20}, 1280, 720, {10, 10}, {1270, 710}},
        CornerCase{"StretchInset1080", {0, 0}, {1, 1}, kCentre, {0, 0}, {-20, -20}, 1920, 1080, {15, 15},
                   {1905, 1065}},
        CornerCase{"PivotBottomLeft", kCentre, kCentre, {0, 0}, {10, 20}, {100, 50}, 1280, 720, {650, 380},
                   {750, 430}},
        CornerCase{"BottomStrip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 5}, {0, 40}, 1280, 720, {0, 5}, {1280, 45}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiFixture, NestedRectanglesLayOutInsideTheirParent) {
    auto* parent = rect("Panel", nullptr, {0.5f, 0.5f}, {0, 0}, {400, 200});
    // With its pivot at the bottom-left, the panel spans (640, 360) to (1040, 560). The child's
    // centre is then (1030, 550), 10 in from the top-right corner.
    parent->getComponent<ui::RectTransform>()->pivot = vec2(0, 0);
    auto* child = rect("Corner", parent, {1, 1}, {-10, -10}, {20, 20});
    auto k = child->getComponent<ui::RectTransform>()->worldCorners();
    EXPECT_NEAR(k[0].x, 1020, 1e-3f);
    EXPECT_NEAR(k[0].y, 540, 1e-3f);
    EXPECT_NEAR(k[2].x, 1040, 1e-3f);
    EXPECT_NEAR(k[2].y, 560, 1e-3f);

    // A grouping object with no rectangle of its own fills its parent.
    auto* group = world.createObject("Group", parent);
    // Same anchors and offsets as the first child, so the corners match only if the group passes
    // the panel's rectangle on unchanged.
    auto* inGroup = rect("Corner", group, {1, 1}, {-10, -10}, {20, 20});
    auto g = inGroup->getComponent<ui::RectTransform>()->worldCorners();
    EXPECT_NEAR(g[0].x, 1020, 1e-3f);
    EXPECT_NEAR(g[2].y, 560, 1e-3f);
}

TEST_F(UiFixture, RotationTurnsCounterClockwiseAndTheTransformAddsToIt) {
    auto* go = rect("Bar", nullptr, {0.5f, 0.5f}, {0, 0}, {100, 50});
    auto* rt = go->getComponent<ui::RectTransform>();
    rt->rotation = 90;
    auto k = rt->worldCorners();
    EXPECT_NEAR(k[0].x, 665, 1e-3f);  // bottom-left corner (-50, -25) turned to (25, -50)
    EXPECT_NEAR(k[0].y, 310, 1e-3f);

    // The steering wheel writes (0, 0, -angle) to the transform: a clockwise turn on screen.
    rt->rotation = 0;
    // With the rectangle's own rotation back at 0, the turn comes from the transform alone: (-50,
    // -25) goes to (-25, 50), which is (615, 410) on screen.
    go->transform().setLocalEulerAngles(eng::vec3(0, 0, -90));
    k = rt->worldCorners();
    EXPECT_NEAR(k[0].x, 615, 1e-3f);
    EXPECT_NEAR(k[0].y, 410, 1e-3f);

    // Hit tests follow the turned rectangle: a 100 x 50 bar stood on end.
    EXPECT_TRUE(rt->containsScreenPoint(vec2(640, 405)));
    // This point is 45 right of the centre, inside the bar lying flat but beyond its half-width of
    // 25 once turned. The point before it, 45 above the centre, is the reverse.
    EXPECT_FALSE(rt->containsScreenPoint(vec2(685, 360)));
}

TEST_F(UiFixture, TransformScaleAndPositionMoveTheRectangleAboutItsPivot) {
    auto* go = rect("Pulse", nullptr, {0.5f, 0.5f}, {0, 0}, {100, 50});
    go->transform().setLocalScale(eng::vec3(2, 2, 1));
    go->transform().setLocalPosition(eng::vec3(10, 0, 0));
    // The local position moves the pivot from x = 640 to 650 and the scale doubles the half-size
    // to 100 x 50 around it, so the offset itself is not scaled.
    auto k = go->getComponent<ui::RectTransform>()->worldCorners();
    EXPECT_NEAR(k[0].x, 650 - 100, 1e-3f);
    EXPECT_NEAR(k[0].y, 360 - 50, 1e-3f);
    EXPECT_NEAR(k[2].x, 650 + 100, 1e-3f);
}

}  // namespace
}  // namespace uitest
