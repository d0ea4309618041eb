// The base platform (what headless runs use): addresses, folders, images, resolution, quality.
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/platform/desktop.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace eng;
namespace fs = std::filesystem;

TEST(Platform, OpensOnlyWebAndStoreAddresses) {
    Log::get().setEcho(false);
    struct Case { const char* url; bool opens; };
    const Case cases[] = {
        {"https://example.com/privacy", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"market://details?id=com.kerbwell.parking", true},
        {"itms-apps://itunes.apple.com/app/id1", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https://example.com/a b", false},
        {"https://example.com/\n--flag", false},
        {"", false},
        {"ftp://example.com", false},
    };
    Platform p;
    for (const Case& c : cases) {
        Log::get().clear();
        EXPECT_EQ(p.openURL(c.url), c.opens) << c.url;
        if (!c.opens) { EXPECT_TRUE(Log::get().contains("refused")) << c.url; }
    }
    EXPECT_EQ(p.openedURLs.size(), 5u);
}

class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override {
        Log::get().setEcho(false);
        dir = fs::temp_directory_path() / ("platform_test_" + std::to_string(::getpid()));
        fs::create_directories(dir / "sub");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string file(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
    std::string png(const std::string& name, int w, int h) {
        std::vector<unsigned char> px(size_t(w) * h * 4);
        for (size_t i = 0; i < px.size(); i += 4) px[i] = 200, px[i + 1] = 10, px[i + 2] = 20, px[i + 3] = 255;
        std::string path = (dir / name).string();
        stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4);
        return path;
    }
    fs::path dir;
    Platform p;
};

TEST_F(PlatformFiles, ListsRegularFilesSorted) {
    file("b.png", "x");
    file("a.txt", "x");
    file("C.jpg", "x");
    EXPECT_EQ(p.listFolder(dir.string()), (std::vector<std::string>{"C.jpg", "a.txt", "b.png"}));
    EXPECT_TRUE(p.listFolder((dir / "missing").string()).empty());
    EXPECT_TRUE(p.listFolder(file("plain", "x")).empty());
}

TEST_F(PlatformFiles, LoadsPicturesAndRefusesEverythingElse) {
    auto t = p.loadImage(png("plate.png", 8, 4));
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->name, "plate");
    EXPECT_EQ(t->width, 8);
    EXPECT_EQ(t->height, 4);
    ASSERT_EQ(t->rgba.size(), 8u * 4 * 4);
    EXPECT_EQ(t->rgba[0], 200);
    EXPECT_TRUE(t->isValid());

    std::string good = png("big.png", 64, 64);
    std::string bytes((std::istreambuf_iterator<char>(std::ifstream(good, std::ios::binary).rdbuf())), {});
    struct Case { std::string path; long limit; const char* why; };
    const Case cases[] = {
        {(dir / "missing.png").string(), 16 << 20, "no such file"},
        {file("notes.png", "this is not a picture at all"), 16 << 20, "not an image"},
        {file("empty.png", ""), 16 << 20, "empty"},
        {file("cut.png", bytes.substr(0, bytes.size() / 2)), 16 << 20, ""},
        {good, 100, "larger than"},
        {(dir / "sub").string(), 16 << 20, "no such file"},
    };
    for (const Case& c : cases) {
        Log::get().clear();
        EXPECT_FALSE(p.loadImage(c.path, c.limit).has_value()) << c.path;
        EXPECT_TRUE(Log::get().contains("cannot load the image")) << c.path;
        EXPECT_TRUE(Log::get().contains(c.why)) << c.path;
    }
}

TEST_F(PlatformFiles, RefusesAHeaderThatClaimsAGiantPicture) {
    std::string path = png("huge.png", 2, 2);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // IHDR width and height sit at bytes 16..23; claim 100000 x 100000.
    f.seekp(16);
    const unsigned char dims[8] = {0, 1, 0x86, 0xa0, 0, 1, 0x86, 0xa0};
    f.write(reinterpret_cast<const char*>(dims), 8);
    f.close();
    EXPECT_FALSE(p.loadImage(path).has_value());
}

TEST(Platform, ResolutionAndQualityAreRecordedWithinBounds) {
    Log::get().setEcho(false);
    Platform p;
    p.setResolution(800, 600, true);
    EXPECT_EQ(p.screenWidth(), 800);
    EXPECT_EQ(p.screenHeight(), 600);
    EXPECT_TRUE(p.fullscreen());
    p.setResolution(0, -5, false);
    EXPECT_EQ(p.screenWidth(), 800) << "a nonsense size is ignored";
    for (auto [asked, got] : {std::pair{-1, 0}, {0, 0}, {4, 4}, {5, 5}, {9, 5}}) {
        p.setQualityLevel(asked);
        EXPECT_EQ(p.qualityLevel(), got) << asked;
    }
    EXPECT_FALSE(p.appIdentifier.empty());
}

TEST(Platform, HeadlessInstallNeedsNoDisplay) {
    World w;
    AppOptions o;
    o.headless = true;
    o.width = 1024;
    o.height = 768;
    installPlatform(w, o);
    Platform* p = w.service<Platform>();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->windowed());
    EXPECT_EQ(p->screenWidth(), 1024);
    EXPECT_FALSE(w.quitRequested());
    w.step(1 / 60.f);
}

}  // namespace
