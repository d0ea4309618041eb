/*
 * Covers text from bytes to quads: decoding UTF-8, baking glyph atlases, breaking and aligning
 * lines, and building the UI's draw list. The font tests work on a cache of their own, while the
 * drawing tests go through the UI system and its cache. Bake counts show whether an atlas was
 * reused or made anew. The drawing tests inspect vertices and batches on the CPU and read no
 * pixels back, so the expected values can be worked out from the layout.
 */
#include "engine/render/render.h"
#include "engine/ui/font.h"
#include "ui_fixture.h"

#include <map>

namespace uitest {
namespace {

TEST(Utf8, DecodesAndMarksMalformedBytes) {
    struct Case {
        const char* what;
        std::string in;
        std::u32string out;
    };
    // Malformed input gives one U+FFFD per byte, not one per broken sequence: the two bytes left
    // of a cut-off three-byte character give two marks, and an encoded surrogate gives three.
    // Literals such as "a\x80" "b" are split because a hex escape would otherwise take the
    // following b as another digit.
    const Case cases[] = {
        {"ascii", "GO", U"GO"},
        {"two bytes", "Caf\xC3\xA9", U"Caf\u00E9"},
        {"three bytes", "\xE2\x82\xAC" "5", U"\u20AC5"},
        {"four bytes", "\xF0\x9F\x9A\x97", U"\U0001F697"},
        {"stray continuation", "a\x80" "b", U"a\uFFFDb"},
        {"truncated at the end", "a\xE2\x82", U"a\uFFFD\uFFFD"},
        {"overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
    };
    for (auto& c : cases) EXPECT_EQ(eng::ui::decodeUtf8(c.in), c.out) << c.what;
}

class Fonts : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so every test starts with an empty
    // cache and a bake count of zero.
    eng::ui::FontCache fonts{assetsDir() + "/fonts"};
};

TEST_F(Fonts, AnAtlasIsBakedOncePerFaceAndSize) {
    ASSERT_TRUE(fonts.valid(false));
    ASSERT_TRUE(fonts.valid(true));
    auto* a = fonts.atlas(false, 26);
    auto* again = fonts.atlas(false, 26);
    auto* bold = fonts.atlas(true, 26);
    // A size above the limit is clamped to it instead of failing.
    auto* big = fonts.atlas(false, 1000);
    EXPECT_EQ(a, again);
    EXPECT_NE(a, bold);
    EXPECT_EQ(big->pixelHeight, eng::ui::FontCache::kMaxPixelHeight);
    // Regular 26, bold 26 and the clamped regular size make three; the repeated request adds none.
    EXPECT_EQ(fonts.bakeCount(), 3);
    EXPECT_GT(a->lineHeight(), 26);
    for (char32_t c : {U'A', U'\u00E9', U'\u0151', U'\u2014', U'\u20AC'}) EXPECT_TRUE(a->has(c)) << int(c);
}

TEST_F(Fonts, BakedInTheBackgroundTheNearestSizeStandsInUntilReady) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "no threads in this build: every size bakes at once";
#endif
    fonts.setBakeInBackground(true);
    // A face's first size has nothing to stand in for it: baked at once.
    EXPECT_EQ(fonts.atlas(false, 20)->pixelHeight, 20);
    EXPECT_EQ(fonts.atlas(true, 30)->pixelHeight, 30);
    EXPECT_EQ(fonts.atlas(false, 24)->pixelHeight, 20);  // the regular face's nearest
    EXPECT_EQ(fonts.atlas(false, 24)->pixelHeight, 20);  // asked again: still one bake
    EXPECT_EQ(fonts.atlas(true, 12)->pixelHeight, 30);
    fonts.finishBakes();
    // Two first sizes baked at once, 20 and 30, plus 24 and 12 in the background. The repeated
    // request for 24 did not queue a second bake.
    EXPECT_EQ(fonts.bakeCount(), 4);
    EXPECT_EQ(fonts.atlas(false, 24)->pixelHeight, 24);
    EXPECT_EQ(fonts.atlas(true, 12)->pixelHeight, 12);
    EXPECT_EQ(fonts.atlas(false, 20)->pixelHeight, 20);
    EXPECT_EQ(fonts.bakeCount(), 4);
    // The background's atlas is the one a bake at once gives.
    eng::ui::FontCache direct{assetsDir() + "/fonts"};
    auto* a = fonts.atlas(false, 24);
    auto* b = direct.atlas(false, 24);
    EXPECT_EQ(a->width, b->width);
    EXPECT_EQ(a->height, b->height);
    EXPECT_EQ(a->coverage, b->coverage);
    EXPECT_EQ(a->glyph(U'W').advance, b->glyph(U'W').advance);
}

TEST_F(Fonts, CharactersOutsideTheAtlasDrawAsAQuestionMark) {
    auto* a = fonts.atlas(false, 20);
    // Missing characters share the question mark's texture position and advance, so they still
    // take up room in a line, while has() goes on reporting them as absent.
    const auto& q = a->glyph(U'?');
    for (char32_t c : {char32_t(0x4E2D), char32_t(0x1F697), char32_t(0xFFFD)}) {
        EXPECT_FALSE(a->has(c));
        EXPECT_EQ(a->glyph(c).u0, q.u0);
        EXPECT_EQ(a->glyph(c).advance, q.advance);
    }
}

TEST_F(Fonts, LinesWrapAtSpacesToFitTheWidth) {
    auto* a = fonts.atlas(false, 20);
    const float k = 1;  // one unit per pixel
    // Widths are measured from the atlas, so the cases below do not depend on the metrics of the
    // font in use.
    float wordW = 0;
    for (char32_t c : std::u32string(U"WWWW")) wordW += a->glyph(c).advance;
    float spaceW = a->glyph(U' ').advance;
    struct Case {
        const char* what;
        std::u32string text;
        float width;
        bool wrap;
        int lines;
    };
    // Two words need 2 * wordW + spaceW, so leaving out the space's width forces a break. The
    // eight letters have no space to break at and split four and four, and the blank line between
    // B and C counts as a line of its own.
    const Case cases[] = {
        {"fits on one line", U"WWWW WWWW", 2 * wordW + spaceW + 1, true, 1},
        {"breaks at the space", U"WWWW WWWW", 2 * wordW, true, 2},
        {"three words in a narrow box", U"WWWW WWWW WWWW", wordW + 1, true, 3},
        {"a long word breaks between letters", U"WWWWWWWW", wordW + 1, true, 2},
        {"no wrapping overflows", U"WWWW WWWW WWWW", wordW, false, 1},
        {"new lines always break", U"A\nB\n\nC", 1000, false, 4},
        {"empty text has a line", U"", 100, true, 1},
    };
    for (auto& c : cases) {
        auto lay = eng::ui::layoutText(*a, c.text, k, vec2(0), vec2(c.width, 100), eng::ui::TextAnchor::UpperLeft,
                                       c.wrap);
        EXPECT_EQ(lay.lines, c.lines) << c.what;
        // Checked only where wrapping made the breaks. In the three-word case the box is one unit
        // wider than a word, so the space at a break must not count towards the line's width.
        if (c.wrap && c.lines > 1 && c.text.find(U'\n') == std::u32string::npos) {
            EXPECT_LE(lay.width, c.width) << c.what;
        }
    }
}

TEST_F(Fonts, AlignmentPlacesTheTextInTheRectangle) {
    auto* a = fonts.atlas(false, 20);
    using A = eng::ui::TextAnchor;
    const vec2 size(400, 200);
    auto box = [&](A al) {
        auto lay = eng::ui::layoutText(*a, U"Hi", 1, vec2(0), size, al, true);
        // The bounds start inverted so that the first quad replaces both; text without quads would
        // leave them that way.
        vec2 mn(1e9f), mx(-1e9f);
        for (auto& q : lay.quads) {
            mn = glm::min(mn, q.min);
            mx = glm::max(mx, q.max);
        }
        return std::make_pair(mn, mx);
    };
    auto [ulMin, ulMax] = box(A::UpperLeft);
    auto [mcMin, mcMax] = box(A::MiddleCenter);
    auto [lrMin, lrMax] = box(A::LowerRight);
    EXPECT_LT(ulMin.x, 5);
    EXPECT_GT(ulMax.y, size.y - a->lineHeight());
    EXPECT_LE(ulMax.y, size.y);
    EXPECT_NEAR((mcMin.x + mcMax.x) / 2, size.x / 2, 3);
    // The tolerance is wide because the line is what gets centred, and the drawn glyphs need not
    // fill its height evenly.
    EXPECT_NEAR((mcMin.y + mcMax.y) / 2, size.y / 2, a->lineHeight() / 2);
    EXPECT_GT(lrMax.x, size.x - 5);
    EXPECT_LE(lrMax.x, size.x + 1);
    EXPECT_LT(lrMin.y, a->lineHeight());
}

class Drawing : public UiFixture {};

TEST_F(Drawing, TheDrawListFollowsTheTreeAndReusesGlyphs) {
    auto* panel = rect("Panel", nullptr, {0.5f, 0.5f}, {0, 0}, {400, 200});
    panel->addComponent<ui::Image>()->color = eng::Color(0, 0, 0, 0.8f);
    auto* label = rect("Label", panel, {0.5f, 0.5f}, {0, 0}, {400, 200})->addComponent<ui::Text>();
    label->setText("GO");
    auto* hidden = rect("Hidden", nullptr, {0.5f, 0.5f}, {0, 0}, {50, 50});
    hidden->addComponent<ui::Image>();
    hidden->setActive(false);

    const auto& list = system->buildDrawList(world);
    EXPECT_EQ(list.quadCount(), 3u) << "the panel and two glyphs; nothing of the hidden image";
    ASSERT_EQ(list.batches.size(), 2u);
    EXPECT_EQ(list.batches[0].atlas, nullptr);
    EXPECT_NE(list.batches[1].atlas, nullptr);
    // The first vertex is the panel's bottom-left corner: (640 - 200, 360 - 100).
    EXPECT_EQ(list.vertices[0].position, vec2(440, 260));
    int bakes = system->fonts().bakeCount();
    system->buildDrawList(world);
    label->setText("STOP");
    system->buildDrawList(world);
    EXPECT_EQ(system->fonts().bakeCount(), bakes) << "same face and size: the atlas is reused";

    platform->setResolution(1920, 1080, false);
    system->buildDrawList(world);
    // The canvas scale goes from 1 to 1.5, so the same font size needs taller glyphs and an atlas
    // of its own.
    EXPECT_EQ(system->fonts().bakeCount(), bakes + 1) << "a bigger window bakes crisper glyphs once";
}

TEST_F(Drawing, ImagesFillFromTheLeftAndPressedTintsShow) {
    auto* bar = rect("Bar", nullptr, {0.5f, 0.5f}, {0, 0}, {200, 20});
    auto* img = bar->addComponent<ui::Image>();
    img->fillAmount = 0.25f;
    const auto& list = system->buildDrawList(world);
    ASSERT_EQ(list.quadCount(), 1u);
    EXPECT_EQ(list.vertices[0].position, vec2(540, 350));
    // The whole bar runs from x = 540 to 740; a quarter of its 200 units ends at 590, at full
    // height.
    EXPECT_EQ(list.vertices[2].position, vec2(590, 370));
    img->fillAmount = 0;
    // An empty fill adds no quad at all, rather than one of zero width.
    EXPECT_EQ(system->buildDrawList(world).quadCount(), 0u);

    // Rounded corners travel with the quad as its offsets from the whole bar's centre, in pixels.
    platform->setResolution(1920, 1080, false);
    img->fillAmount = 0.5f;
    img->cornerRadius = 30;  // more than half the height: clamped to it
    const auto& rounded = system->buildDrawList(world);
    ASSERT_EQ(rounded.quadCount(), 1u);
    // Half-width, half-height and corner radius of the whole bar, in pixels: 200 x 20 at scale 1.5
    // is 300 x 30. The radius of 30 becomes 45 and is cut to 15. The half fill does not change
    // these values, so the corners keep their shape as the bar fills.
    EXPECT_EQ(rounded.vertices[0].shape, eng::vec3(150, 15, 15));
    EXPECT_EQ(rounded.vertices[0].local, vec2(-150, -15));
    // The filled half ends at the bar's centre, hence x = 0 at the quad's top-right.
    EXPECT_EQ(rounded.vertices[2].local, vec2(0, 15));
}

// A camera's picture under an opaque colour is copied over what lies behind it; anything that
// may show through (a translucent tint, a rounded edge, an ordinary texture) stays blended.
TEST_F(Drawing, ACamerasOpaquePictureDrawsUnblended) {
    // No pixels or GL texture are needed, as only the draw list is built and nothing is drawn.
    eng::Texture picture, plain;
    picture.width = plain.width = picture.height = plain.height = 8;
    picture.renderTarget = true;
    // The first row meets every condition for copying, and each later row breaks just one of them:
    // the tint's alpha, the square corners, or the texture being a render target.
    struct Case { eng::Texture* texture; float alpha, radius; bool opaque; } cases[] = {
        {&picture, 1, 0, true}, {&picture, 0.9f, 0, false}, {&picture, 1, 6, false}, {&plain, 1, 0, false}};
    auto* img = rect("Inset", nullptr, {0.5f, 0.5f}, {0, 0}, {200, 100})->addComponent<ui::Image>();
    auto* label = rect("Caption", nullptr, {0.5f, 0.5f}, {0, 0}, {200, 100})->addComponent<ui::Text>();
    label->setText("REAR");
    for (const Case& c : cases) {
        img->texture = c.texture;
        img->color = eng::Color(1, 1, 1, c.alpha);
        img->cornerRadius = c.radius;
        const auto& list = system->buildDrawList(world);
        // The image and its caption must stay in separate batches, since the opaque flag belongs
        // to a whole batch and the glyphs need blending.
        ASSERT_EQ(list.batches.size(), 2u);
        EXPECT_EQ(list.batches[0].opaque, c.opaque) << c.alpha << " " << c.radius;
        EXPECT_FALSE(list.batches[1].opaque) << "the caption over it blends";
    }
}

}  // namespace
}  // namespace uitest
