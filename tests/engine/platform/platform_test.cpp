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

// The scheme is matched without regard to case, and an address with nothing after the scheme, or
// with a space or newline in it, is refused like an unlisted scheme.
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
    // One platform serves the whole table, so openedURLs adds up across rows: 5 of the 12
    // addresses are accepted, and a refused one must leave no entry.
    Platform p;
    for (const Case& c : cases) {
        // Without clearing, a "refused" line from an earlier row would satisfy the check for this
        // one.
        Log::get().clear();
        EXPECT_EQ(p.openURL(c.url), c.opens) << c.url;
        if (!c.opens) { EXPECT_TRUE(Log::get().contains("refused")) << c.url; }
    }
    EXPECT_EQ(p.openedURLs.size(), 5u);
}

// Gives each test a temporary folder with helpers that fill it and return full paths, ready to
// hand to the platform.
class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override {
        Log::get().setEcho(false);
        // The process id keeps parallel runs apart. Tests in one process reuse the same name,
        // which works because TearDown removes the folder between them.
        dir = fs::temp_directory_path() / ("platform_test_" + std::to_string(::getpid()));
        // The subfolder is a fixed trap: listFolder must leave it out, and loadImage must refuse
        // it as a file.
        fs::create_directories(dir / "sub");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string file(const std::string& name, const std::string& bytes) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is returned.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
    std::string png(const std::string& name, int w, int h) {
        std::vector<unsigned char> px(size_t(w) * h * 4);
        // Every pixel is the same opaque colour, so a test can check the first byte for 200
        // whatever the size.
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
    // The order is by byte value, so the capital C (67) comes before a (97). The fixture's "sub"
    // folder is missing from the result because it is not a regular file.
    EXPECT_EQ(p.listFolder(dir.string()), (std::vector<std::string>{"C.jpg", "a.txt", "b.png"}));
    EXPECT_TRUE(p.listFolder((dir / "missing").string()).empty());
    EXPECT_TRUE(p.listFolder(file("plain", "x")).empty());
}

TEST_F(PlatformFiles, LoadsPicturesAndRefusesEverythingElse) {
    auto t = p.loadImage(png("plate.png", 8, 4));
    ASSERT_TRUE(t.has_value());
    // The texture takes its name from the file name without folder or extension.
    EXPECT_EQ(t->name, "plate");
    EXPECT_EQ(t->width, 8);
    EXPECT_EQ(t->height, 4);
    ASSERT_EQ(t->rgba.size(), 8u * 4 * 4);
    EXPECT_EQ(t->rgba[0], 200);
    EXPECT_TRUE(t->isValid());

    std::string good = png("big.png", 64, 64);
    // The temporary stream lives until this whole declaration is done, so its buffer is still
    // valid while the string copies the bytes.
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
    // Each refusal must log the common message as well as its own reason, and the log is emptied
    // per row so that neither can come from the row before.
    for (const Case& c : cases) {
        Log::get().clear();
        EXPECT_FALSE(p.loadImage(c.path, c.limit).has_value()) << c.path;
        EXPECT_TRUE(Log::get().contains("cannot load the image")) << c.path;
        EXPECT_TRUE(Log::get().contains(c.why)) << c.path;
    }
}

TEST_F(PlatformFiles, RefusesAHeaderThatClaimsAGiantPicture) {
    std::string path = png("huge.png", 2, 2);
    // Opening for both reading and writing keeps the existing bytes; opening for writing alone
    // would empty the file before the header could be patched.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // IHDR width and height sit at bytes 16..23; claim 100000 x 100000.
    f.seekp(16);
    // PNG stores these numbers with the high byte first: 0x000186a0 is 100000. Decoded to four
    // bytes a pixel, such a picture would take 40,000,000,000 bytes.
    const unsigned char dims[8] = {0, 1, 0x86, 0xa0, 0, 1, 0x86, 0xa0};
    f.write(reinterpret_cast<const char*>(dims), 8);
    // Closing flushes the patched header, so loadImage reads the new size and not the old 2 x 2.
    f.close();
    EXPECT_FALSE(p.loadImage(path).has_value());
}

TEST_F(PlatformFiles, PictureRulesReadTheHeaderBeforeAnyPixel) {
    // maxSide refuses a picture, while fitSide shrinks an accepted one: a side of 2048 passes the
    // first and is then scaled down to 512.
    ImageRules plate;
    plate.maxSide = 2048;
    plate.pngOrJpegOnly = true;
    plate.eightBitOnly = true;
    plate.fitSide = 512;
    // A 1 x 1 PNG with 16 bits a channel.
    const unsigned char deep[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x10, 0x02, 0x00, 0x00, 0x00, 0xc0, 0xe7, 0x8f, 0x9d, 0x00, 0x00, 0x00,
        0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xff, 0x9f, 0x01, 0x08, 0x00, 0x0a, 0xfc, 0x01, 0xff,
        0x13, 0xc9, 0x85, 0x09, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    std::string jpeg = (dir / "photo.jpg").string();
    // Holds 40 x 30 pixels of three bytes each, 3600 in all, shared by the JPEG and the BMP.
    std::vector<unsigned char> px(size_t(40) * 30 * 3, 128);
    stbi_write_jpg(jpeg.c_str(), 40, 30, 3, px.data(), 90);
    std::string bmp = (dir / "old.bmp").string();
    stbi_write_bmp(bmp.c_str(), 40, 30, 3, px.data());

    struct Case { std::string path; int width, height; const char* why; };
    // A width of 0 marks a row that must be refused. For the others the longer side is brought
    // down to 512: 2048 x 1024 is divided by 4 into 512 x 256, and 300 x 1500 gives 300 * 512 /
    // 1500 = 102.4, cut to 102. The 8 x 4 picture is not enlarged, and 2049 is one past maxSide.
    const Case cases[] = {
        {png("small.png", 8, 4), 8, 4, ""},
        {jpeg, 40, 30, ""},
        {png("wide.png", 2048, 1024), 512, 256, ""},
        {png("tall.png", 300, 1500), 102, 512, ""},
        {png("over.png", 2049, 8), 0, 0, "too large"},
        {bmp, 0, 0, "not a PNG or JPEG"},
        {file("bomb.ppm", "P6\n8192 8192\n255\n" + std::string(1024, '\x7f')), 0, 0, "not a PNG or JPEG"},
        {file("bomb.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8192 +X 8192\n" + std::string(4096, '\x01')), 0, 0,
         "not a PNG or JPEG"},
        {file("deep.png", std::string(reinterpret_cast<const char*>(deep), sizeof deep)), 0, 0, "16 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Log::get().clear();
        auto t = p.loadImage(c.path, plate);
        if (c.width == 0) {
            EXPECT_FALSE(t.has_value());
            EXPECT_TRUE(Log::get().contains(c.why));
            continue;
        }
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->width, c.width);
        EXPECT_EQ(t->height, c.height);
        // The buffer must match the scaled size, not the one in the file: 512 x 256 x 4 = 524288
        // bytes for the wide picture.
        EXPECT_EQ(t->rgba.size(), size_t(c.width) * c.height * 4);
        EXPECT_TRUE(t->isValid());
    }
}

// A display of a chosen size, as a laptop's would be.
struct SizedDisplay : Platform {
    // Set before the first request, since sizes are fitted to the display as they are applied.
    int dw = 1920, dh = 1080;
    bool displaySize(int& w, int& h) const override {
        w = dw;
        h = dh;
        return true;
    }
};

TEST(Platform, DesktopScenesSizeTheWindowOnlyWhenTheirRequestChanges) {
    Log::get().setEcho(false);
    struct Step {
        const char* source;
        int w, h;
        int expectW, expectH;
    };
    // Steps within a case build on each other, because whether a request is applied depends on
    // what the same source asked for before.
    struct Case {
        const char* name;
        bool playerSized;  // opened with --width / --height
        int openW, openH, displayW, displayH;
        std::vector<Step> steps;
    };
    // In the small display case height is the tighter limit: 1920 * 740 / 1080 = 1315.6, cut to
    // 1315, so the window keeps its shape at 1315 x 740.
    const Case cases[] = {
        {"default window", false, 1280, 720, 1920, 1080,
         {{"menu", 1280, 720, 1280, 720},
          {"resolution", 1920, 1080, 1920, 1080},
          {"menu", 1280, 720, 1920, 1080},  // back in the menu: its request has not changed
          {"resolution", 1920, 1080, 1920, 1080},
          {"resolution", 900, 506, 900, 506}}},  // a new choice on the settings screen
        {"the player's size", true, 1024, 768, 1920, 1080,
         {{"menu", 1280, 720, 1024, 768}, {"resolution", 1280, 720, 1024, 768}, {"menu", 1280, 720, 1024, 768},
          {"resolution", 1920, 1080, 1920, 1080}}},
        {"small display", false, 1280, 720, 1366, 740,
         {{"resolution", 1920, 1080, 1315, 740}, {"resolution", 900, 506, 900, 506}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new platform per case, so requests remembered from one case cannot silence those of
        // the next.
        SizedDisplay p;
        p.dw = c.displayW;
        p.dh = c.displayH;
        p.setResolution(c.openW, c.openH, false);
        // After this, the first request from each source is noted without resizing: menu and
        // resolution both ask for 1280 x 720 and the window stays 1024 x 768. The later 1920 x
        // 1080 is a change, so it applies.
        if (c.playerSized) p.notePlayerSized();
        for (const Step& s : c.steps) {
            p.requestScreenSize(s.source, s.w, s.h);
            EXPECT_EQ(p.screenWidth(), s.expectW) << s.source << " " << s.w;
            EXPECT_EQ(p.screenHeight(), s.expectH) << s.source << " " << s.w;
            EXPECT_FALSE(p.fullscreen()) << "a scene never switches full screen on a desktop";
        }
    }
}

TEST(Platform, FullScreenIsThePlayersOwnSwitchAndAPhoneKeepsItsSetUp) {
    Log::get().setEcho(false);
    SizedDisplay desk;
    desk.setResolution(1024, 768, false);
    desk.setFullscreen(true);
    EXPECT_EQ(desk.screenWidth(), 1920) << "full screen draws the whole display";
    EXPECT_EQ(desk.screenHeight(), 1080);
    // The request is stored as the window's size while the screen still reports 1920; leaving full
    // screen below brings out 900 x 506 rather than the opening 1024 x 768.
    desk.requestScreenSize("resolution", 900, 506);
    EXPECT_TRUE(desk.fullscreen());
    EXPECT_EQ(desk.screenWidth(), 1920) << "a size request while full screen sizes the window behind it";
    desk.setFullscreen(false);
    EXPECT_EQ(desk.screenWidth(), 900);
    EXPECT_EQ(desk.screenHeight(), 506);

    Platform phone;
    // Set before any request, as the flag changes how requests are handled: on a phone they also
    // turn full screen on, and setFullscreen(false) has no effect.
    phone.phone = true;
    phone.requestScreenSize("menu", 1280, 720);
    EXPECT_TRUE(phone.fullscreen());
    phone.requestScreenSize("menu", 1280, 720);
    phone.requestScreenSize("resolution", 900, 506);
    EXPECT_EQ(phone.screenWidth(), 900) << "every request applies, as the scenes ask";
    phone.setFullscreen(false);
    EXPECT_TRUE(phone.fullscreen());
}

TEST(Platform, ResolutionAndQualityAreRecordedWithinBounds) {
    Log::get().setEcho(false);
    Platform p;
    p.phone = true;
    p.setResolution(800, 600, true);
    EXPECT_EQ(p.screenWidth(), 800) << "a phone draws at the full-screen resolution asked for";
    EXPECT_EQ(p.screenHeight(), 600);
    EXPECT_TRUE(p.fullscreen());
    // Neither number is positive, so the call changes nothing and the earlier width of 800 stays.
    p.setResolution(0, -5, false);
    EXPECT_EQ(p.screenWidth(), 800) << "a nonsense size is ignored";
    // Levels are clamped to 0..5, so -1 becomes 0 and 9 becomes 5. The first pair is spelled out
    // because the list's element type is deduced from it.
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
    // The size from the options is recorded even though no window exists, so code that asks for
    // the screen size still gets an answer.
    EXPECT_EQ(p->screenWidth(), 1024);
    EXPECT_FALSE(w.quitRequested());
    w.step(1 / 60.f);
}

}  // namespace
