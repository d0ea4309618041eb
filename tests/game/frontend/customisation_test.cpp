/*
 * Checks rims, paint, colour swatches and plate pictures against a small world built in code. A
 * test seeds the preference store or a picture folder, creates the components, usually steps a
 * frame or two so their start-up code runs, then acts and compares the store with what the objects
 * show. String keys in the store are the shared state: "Coins" and "CarID" are global, while keys
 * such as "3Ring2" (car 3, set 2) and "CarColor2" carry the car number. Seeding has to come before
 * the components are made, because they read the store as they are fitted or started.
 */
#include "frontend_fixture.h"

#include "game/frontend/customisation.h"
#include "tests/support/kill_points.h"

#include <stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using game::CarRings;
using game::RingSport;

namespace {

namespace fs = std::filesystem;

// Helpers shared by the rim and paint tests. They return raw pointers into the fixture's own
// world, so nothing they return may outlive it.
class Garage : public ft::MenuWorld {
public:
    /// The shown car, built from a stand-in model with its rims and paint fitted.
    eng::GameObject* showCar(int vehicle) {
        // The id goes into the store as well as into fitCustomisation, because code that acts on
        // the shown car, such as the colour picker, works from "CarID".
        prefs->setInt("CarID", vehicle);
        eng::GameObject* car = model("Car" + std::to_string(vehicle))->instantiate(world, eng::vec3(0), eng::quat(1, 0, 0, 0), nullptr);
        // Takes effect at once: some tests read the rims or the paint straight after this call
        // without stepping a frame.
        game::fitCustomisation(*car, vehicle);
        return car;
    }
    // Callers step frames before SelectRing, so that the shop's start has found the shown car's
    // CarRings and written the starter set.
    RingSport* rimShop() {
        eng::GameObject* panel = object("Rims");
        auto* shop = panel->addComponent<RingSport>();
        // Indexed by set number, so set 2 costs 300.
        shop->ringPrice = {100, 200, 300, 400};
        shop->ScoreText = text("Score", panel);
        for (int i = 0; i < 4; ++i) shop->ringLocks.push_back(object("Lock" + std::to_string(i), panel));
        // Starts hidden, so finding it active later proves that a purchase was turned down for
        // lack of coins.
        shop->Shop = object("Shop", panel, false);
        return shop;
    }
    /// Which set shows on each wheel (-1: none, -2: several).
    std::vector<int> fitted(eng::GameObject* car) {
        std::vector<int> out;
        for (eng::GameObject* wheel : car->findChild("WheelMeshes")->children()) {
            int shown = -1;
            // The first active rim turns -1 into its index and a further one turns that into -2,
            // which then stays. With Rim0 and Rim2 both active, shown goes -1, 0, -2.
            for (int s = 0; s < 4; ++s)
                if (wheel->findChild("Rim" + std::to_string(s))->activeSelf()) shown = shown == -1 ? s : -2;
            out.push_back(shown);
        }
        return out;
    }
    static std::vector<int> all(int s) { return {s, s, s, s}; }
};

std::vector<eng::Color> palette() {
    std::vector<eng::Color> p;
    // Indices run from 0 to 11. Red rises as blue falls, so no two entries match: index 7 has red
    // of about 0.64 and blue of about 0.36. The float divisor matters, as integer division would
    // give 0 for each k below 11.
    for (int k = 0; k < 12; ++k) p.push_back(eng::Color(k / 11.f, 0.5f, 1 - k / 11.f, 1));
    return p;
}

TEST(Rims, BuyingASetWithExactlyItsPriceFitsItForThatCarOnly) {
    Garage g;
    // Equal to the price of set 2, the edge where a purchase must still go through and leave 0.
    g.prefs->setInt("Coins", 300);
    eng::GameObject* car = g.showCar(3);
    RingSport* shop = g.rimShop();
    g.frames(2);
    ASSERT_EQ(shop->carRings.get(), car->getComponent<CarRings>());
    shop->SelectRing(2);
    EXPECT_EQ(g.prefs->getInt("Coins"), 0);
    EXPECT_EQ(shop->ScoreText->text(), "0");
    // An owned rim set is marked with the value 3, not 1. The car number comes first in the key,
    // so the next check makes sure car 2 has gained nothing.
    EXPECT_EQ(g.prefs->getInt("3Ring2"), 3);
    EXPECT_EQ(g.prefs->getInt("2Ring2"), 0);
    EXPECT_EQ(g.prefs->getInt("3RingID"), 2);
    EXPECT_EQ(g.fitted(car), Garage::all(2));
    EXPECT_FALSE(shop->ringLocks[2]->activeSelf());
    EXPECT_FALSE(shop->Shop->activeSelf());
}

TEST(Rims, AnOwnedSetRefitsForFreeAndAShortBalanceOpensTheShop) {
    Garage g;
    g.prefs->setInt("Coins", 150);
    // Marks set 3 as already owned by car 1, so selecting it below skips the payment.
    g.prefs->setInt("1Ring3", 3);
    eng::GameObject* car = g.showCar(1);
    RingSport* shop = g.rimShop();
    g.frames(2);
    shop->SelectRing(3);
    EXPECT_EQ(g.prefs->getInt("Coins"), 150);
    EXPECT_EQ(g.fitted(car), Garage::all(3));
    shop->SelectRing(1);  // costs 200
    EXPECT_TRUE(shop->Shop->activeSelf());
    EXPECT_EQ(g.prefs->getInt("Coins"), 150);
    EXPECT_EQ(g.prefs->getInt("1Ring1"), 0);
    // The refused purchase must leave the earlier choice in place, both in the store and on the
    // wheels.
    EXPECT_EQ(g.prefs->getInt("1RingID"), 3);
    EXPECT_EQ(g.fitted(car), Garage::all(3));
    // Set 0 costs 100 and the balance of 150 would cover it, so an unchanged balance shows it was
    // owned and not bought.
    shop->SelectRing(0);  // the starter set of car 1
    EXPECT_EQ(g.prefs->getInt("Coins"), 150);
    EXPECT_EQ(g.fitted(car), Garage::all(0));
}

TEST(Rims, TheStarterSetIsOwnedForCarsZeroAndOneOnly) {
    for (int vehicle : {0, 1, 2, 3}) {
        // A new world for each car, so ownership written by one shop cannot leak into the next
        // case.
        Garage g;
        g.showCar(vehicle);
        RingSport* shop = g.rimShop();
        g.frames(2);
        bool owned = vehicle < 2;
        // The mark is written by the shop's start, with no call to SelectRing. Cars 2 and 3 read 0
        // because their key is absent.
        EXPECT_EQ(g.prefs->getInt(std::to_string(vehicle) + "Ring0"), owned ? 3 : 0);
        EXPECT_EQ(shop->ringLocks[0]->activeSelf(), !owned) << vehicle;
        for (int i = 1; i < 4; ++i) EXPECT_TRUE(shop->ringLocks[i]->activeSelf());
    }
}

TEST(Rims, AModelShowsItsStoredSetWhenMadeAndIgnoresBadValues) {
    // 3 is the last valid set, and 4 and -1 lie just outside the range on either side. Both bad
    // values leave set 0 showing.
    for (int stored : {0, 1, 3, 4, -1}) {
        Garage g;
        g.prefs->setInt("2RingID", stored);
        eng::GameObject* car = g.showCar(2);
        EXPECT_EQ(g.fitted(car), Garage::all(stored >= 0 && stored <= 3 ? stored : 0)) << stored;
    }
}

TEST(Rims, GameplayScenesRescaleNamedModels) {
    struct Case {
        const char* scene;
        const char* name;
        float scale;
    };
    // The scale depends on scene and model name together. The 0.7 rows are the starting scale, so
    // they stand for no change: an unlisted name in gameplay, or a menu scene.
    const Case cases[] = {{"GamePlay1", "Vigo X", 1.2f},
                          {"GamePlay1", "Talvane Estoria", 1.f},
                          {"GamePlay1", "Talvane Strada XR", 2.5f},
                          {"GamePlay1", "Other", 0.7f},
                          {"MainMenu", "Vigo", 0.7f}};
    for (const Case& c : cases) {
        Garage g;
        g.world.addScene({c.scene, [](eng::World&) { return true; }});
        // The scene is loaded before CarRings exists, so that its start already sees the right
        // scene name.
        g.world.loadSceneNow(c.scene);
        eng::GameObject* player = g.object("Player");
        player->setTag("Player");
        player->transform().setLocalScale(eng::vec3(0.7f));
        // The component sits on the named child, while the scale under test is that of its parent
        // tagged "Player".
        g.object(c.name, player)->addComponent<CarRings>();
        g.frames(3);
        EXPECT_FLOAT_EQ(player->transform().localScale().x, c.scale) << c.scene << " " << c.name;
    }
}

TEST(Paint, LoadAppliesPaletteIndicesUpToElevenOnly) {
    struct Case {
        int stored;  // -1: absent
        int applied; // -1: unchanged
    };
    // 11 is the last palette index and 12 is one past it. With no stored key the index reads as 0,
    // so colour 0 is applied, while a stored negative such as -3 leaves the material alone.
    for (Case c : {Case{11, 11}, Case{12, -1}, Case{-1, 0}, Case{5, 5}, Case{-3, -1}}) {
        Garage g;
        eng::Material mat;
        // Its green of 0.2 is in no palette entry, where green is 0.5, so an untouched material
        // cannot be mistaken for a painted one.
        mat.color = eng::Color(0.1f, 0.2f, 0.3f, 1);
        auto* loader = g.object("Car")->addComponent<game::ColorLoader>();
        loader->Colors = palette();
        loader->mat = &mat;
        loader->CarID = "4";
        if (c.stored != -1) g.prefs->setInt("CarColor4", c.stored);
        if (c.stored == -3) g.prefs->setInt("CarColor4", -3);
        loader->load();
        eng::Color want = c.applied < 0 ? eng::Color(0.1f, 0.2f, 0.3f, 1) : palette()[c.applied];
        EXPECT_EQ(mat.color, want) << c.stored;
        // The paint has to reach the "_BaseColor" property as well as the colour field.
        if (c.applied >= 0) { EXPECT_EQ(mat.getColor("_BaseColor"), want); }
    }
}

TEST(Paint, ThePickerStoresUnderTheCarIdAndPaintsTheShownModel) {
    Garage g;
    auto* picker = g.object("Palette")->addComponent<game::ColorPicker>();
    picker->Colors = palette();
    eng::GameObject* car = g.showCar(2);
    eng::Material* body = car->findChild("Body")->getComponent<eng::MeshRenderer>()->material();
    picker->SetColor(7);
    EXPECT_EQ(g.prefs->getInt("CarColor2"), 7);
    EXPECT_EQ(body->color, palette()[7]);
    EXPECT_EQ(body->getColor("_BaseColor"), palette()[7]);

    // A bus in the showroom has no paint loader: the choice is stored under "CarID" all the same.
    car->setActive(false);
    // The tag makes the bus the shown vehicle now that the car is inactive. The car's body must
    // therefore keep colour 7 while the stored index moves on to 9.
    g.object("Bus")->setTag("Player");
    picker->SetColor(9);
    EXPECT_EQ(g.prefs->getInt("CarColor2"), 9);
    EXPECT_EQ(body->color, palette()[7]);
}

TEST(Paint, AFittedCarTakesItsStoredPaintButAnUnpaintedOneKeepsItsOwn) {
    Garage g;
    // Made before the cars, as it is the one object here that holds the palette.
    g.object("Palette")->addComponent<game::ColorPicker>()->Colors = palette();
    g.prefs->setInt("CarColor1", 4);
    eng::GameObject* painted = g.showCar(1);
    EXPECT_EQ(painted->findChild("Body")->getComponent<eng::MeshRenderer>()->material()->color, palette()[4]);
    // Car 0 has no stored colour and keeps its grey. This differs from calling ColorLoader::load
    // directly, where a missing key gives colour 0.
    eng::GameObject* plain = g.showCar(0);
    EXPECT_EQ(plain->findChild("Body")->getComponent<eng::MeshRenderer>()->material()->color,
              eng::Color(0.2f, 0.2f, 0.2f, 1));
}

// Adds the pair of objects a swatch needs: the colour button, and a separate buy object that
// carries the unlock component.
class Swatches : public Garage {
public:
    game::ColorUnlockBase* swatch(int n) {
        eng::GameObject* button = object("Swatch" + std::to_string(n));
        auto* b = button->addComponent<eng::ui::Button>();
        // Starts disabled, so an interactable button later can only mean the swatch was unlocked.
        b->interactable = false;
        eng::GameObject* buy = object("Buy" + std::to_string(n));
        game::ColorUnlockBase* u = nullptr;
        // Created by its registered type name, for example "Color_Unlock5", which relies on the
        // fixture's constructor having registered the frontend types.
        auto* c = buy->addComponent(std::string("Color_Unlock") + std::to_string(n));
        u = dynamic_cast<game::ColorUnlockBase*>(c);
        u->Lock = object("Lock", button);
        u->Shop = shop;
        u->main_obj = button;
        return u;
    }
    // Unlocking has three visible effects, and one missing is enough to fail: the lock hides, the
    // button becomes interactable and the buy object hides.
    bool unlocked(game::ColorUnlockBase* u) {
        return !u->Lock->activeSelf() && u->main_obj->getComponent<eng::ui::Button>()->interactable &&
               !u->gameObject().activeSelf();
    }
    eng::GameObject* shop = object("Shop", nullptr, false);
};

TEST(Swatch, EachSwatchBuysItsOwnKeyForAHundredCoins) {
    for (int n : {1, 5, 9}) {
        Swatches s;
        s.prefs->setInt("FirstRun", 3);
        auto* hub = s.object("Hub")->addComponent<game::MainUtility>();
        hub->coins_text = s.text("Coins");
        s.prefs->setInt("Coins", 100);
        game::ColorUnlockBase* u = s.swatch(n);
        s.frames(1);
        EXPECT_FALSE(s.unlocked(u));
        u->select();
        EXPECT_TRUE(s.unlocked(u)) << n;
        // Swatches are stored under the bare number with the value 1, without a car number, unlike
        // rim sets.
        EXPECT_EQ(s.prefs->getInt(std::to_string(n)), 1);
        EXPECT_EQ(s.prefs->getInt("Coins"), 0);
        EXPECT_EQ(hub->coins_text->text(), "0");
        // Uses hasKey because getInt would read 0 for a missing key and for a stored 0 alike.
        for (int other = 1; other <= 9; ++other)
            if (other != n) { EXPECT_FALSE(s.prefs->hasKey(std::to_string(other))); }
    }
}

TEST(PurchaseUnderKills, RimsAndSwatchesNeverTakeTheCoinsWithoutTheItem) {
    // Each case sets its shop up, then calls `armed` just before the purchase itself.
    struct Case {
        const char* what;
        std::function<void(Swatches&, const std::function<void()>& armed)> buy;
        // Store writes expected from one purchase: a rim set changes the balance, the ownership
        // mark and the fitted set, a swatch just the balance and its own key.
        int writes;
    };
    const Case cases[] = {
        {"rim set", [](Swatches& s, const std::function<void()>& armed) {
             RingSport* shop = s.rimShop();
             // Stepped before armed(), so these start-up writes stay out of the count.
             s.frames(2);  // its start writes the starter rims
             armed();
             shop->SelectRing(2);
         }, 3},
        {"swatch", [](Swatches& s, const std::function<void()>& armed) {
             game::ColorUnlockBase* u = s.swatch(5);
             s.frames(1);
             armed();
             u->select();
         }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The process id keeps test runs going on at the same time from sharing one database file.
        const std::string path = (fs::path(::testing::TempDir()) / ("purchase_" + std::to_string(getpid()) + ".db")).string();
        int writes = test_support::expectAllOrNothingUnderKills(
            path,
            [](eng::Prefs& p) {
                // Enough for either purchase: 300 for set 2 or 100 for the swatch.
                p.setInt("Coins", 450);
                p.setInt("CarID", 3);
            },
            [&](const std::string& file, const auto& arm) {
                Swatches s;
                // The file-backed store replaces the one in memory before any shop object is made,
                // and the fixture's pointer has to follow so that arm() gets the store the
                // purchase writes to.
                s.prefs = s.world.addService(std::make_unique<eng::Prefs>(file));
                c.buy(s, [&] { arm(*s.prefs); });
            });
        EXPECT_EQ(writes, c.writes);
    }
}

TEST(Swatch, ShortOfCoinsOpensTheShopAndABoughtSwatchStartsUnlocked) {
    Swatches s;
    // One coin below the price of 100.
    s.prefs->setInt("Coins", 99);
    s.prefs->setInt("4", 1);
    game::ColorUnlockBase* bought = s.swatch(4);
    game::ColorUnlockBase* locked = s.swatch(3);
    s.frames(1);
    EXPECT_TRUE(s.unlocked(bought));
    locked->select();
    EXPECT_TRUE(s.shop->activeSelf());
    EXPECT_FALSE(s.unlocked(locked));
    EXPECT_EQ(s.prefs->getInt("Coins"), 99);
    EXPECT_FALSE(s.prefs->hasKey("3"));
}

// ---- plate pictures -----------------------------------------------------------------------------

/// A 2 x 2 picture: PNG, or the BMP a plate refuses.
void writePicture(const fs::path& p, bool png = true) {
    // Twelve bytes, three per pixel: red then green on both rows. The 6 passed to the PNG writer
    // is the length of a row in bytes, 2 pixels times 3.
    const unsigned char px[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0};
    if (png) stbi_write_png(p.string().c_str(), 2, 2, 3, px, 6);
    else stbi_write_bmp(p.string().c_str(), 2, 2, 3, px);
}

// Gives each test a data folder on disk, which "{data}" in a loader's path stands for.
class Plates : public Garage {
public:
    Plates() {
        dir = fs::temp_directory_path() / ("frontend_plates_" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left, so the listing holds
        // just what the test puts there.
        fs::remove_all(dir);
        fs::create_directories(dir);
        auto s = std::make_unique<game::FrontendSettings>();
        s->dataDir = dir.string();
        // Added in the constructor, so the data folder is known before a loader starts.
        world.addService(std::move(s));
    }
    ~Plates() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST(PlatePicture, ImageLoaderMakesAMissingFolderAndShowsNothing) {
    Plates p;
    auto* img = p.object("Plate")->addComponent<eng::ui::Image>();
    auto* loader = p.object("Loader")->addComponent<game::ImageLoader>();
    loader->Plate = img;
    loader->path = "{data}/Plate/";
    auto* hint = p.object("Hint")->addComponent<eng::ui::Text>();
    loader->hint = hint;
    p.frames(2);
    // The fixture makes only the data folder, so "Plate" exists here because the loader created
    // it.
    EXPECT_TRUE(fs::is_directory(p.dir / "Plate"));
    EXPECT_EQ(img->texture, nullptr);
    EXPECT_EQ(hint->text(), "Put a picture in\n" + (p.dir / "Plate").string() + "/") << "where the picture goes";
}

TEST(PlatePicture, OnlyARealPictureReachesThePlate) {
    struct Case {
        const char* file;
        bool picture;
        bool loads;
    };
    for (Case c : {Case{"a.png", true, true}, Case{"a.txt", false, false}, Case{nullptr, false, false}}) {
        Plates p;
        fs::create_directories(p.dir / "Plate");
        if (c.file && c.picture) writePicture(p.dir / "Plate" / c.file);
        if (c.file && !c.picture) std::ofstream(p.dir / "Plate" / c.file) << "not a picture";
        // "0_folder" sorts ahead of "a.png", so a loader that took the first entry unchecked would
        // pick the folder.
        fs::create_directories(p.dir / "Plate" / "0_folder");  // folders are never read
        auto* img = p.object("Plate")->addComponent<eng::ui::Image>();
        auto* loader = p.object("Loader")->addComponent<game::ImageLoader>();
        loader->Plate = img;
        // No slash at the end here, while other tests have one: both spellings must work.
        loader->path = "{data}/Plate";
        auto* hint = p.object("Hint")->addComponent<eng::ui::Text>();
        loader->hint = hint;
        p.frames(2);
        EXPECT_EQ(img->texture != nullptr, c.loads) << (c.file ? c.file : "no file");
        EXPECT_EQ(hint->text().empty(), c.loads) << "the hint shows while no picture does";
        if (c.loads) { EXPECT_EQ(img->texture->width, 2); }
    }
}

TEST(PlatePicture, BombsOtherFormatsAndLinksOutOfTheFolderNeverReachThePlate) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& plates, const fs::path& outside)> make;
        int width;  // 0: nothing shown
    };
    // The PPM header claims 8192 x 8192 pixels, about 201 MB at three bytes each, but only 1000
    // bytes follow. It must show nothing.
    const Case cases[] = {
        {"picture", [](const fs::path& d, const fs::path&) { writePicture(d / "a.png"); }, 2},
        {"BMP", [](const fs::path& d, const fs::path&) { writePicture(d / "a.bmp", false); }, 0},
        {"PPM claiming 8192 x 8192",
         [](const fs::path& d, const fs::path&) { std::ofstream(d / "a.ppm") << "P6\n8192 8192\n255\n" << std::string(1000, 'x'); }, 0},
        {"link out of the folder",
         [](const fs::path& d, const fs::path& out) {
             // The target is a valid PNG, so its place outside the folder is the one reason to
             // refuse it.
             writePicture(out / "elsewhere.png");
             fs::create_symlink(out / "elsewhere.png", d / "a.png");
         }, 0},
        {"link within the folder",
         [](const fs::path& d, const fs::path&) {
             writePicture(d / "b.png");
             fs::create_symlink(d / "b.png", d / "a.png");
         }, 2},
        {"large picture", [](const fs::path& d, const fs::path&) {
             // The picture is 2000 x 1000, and the texture must come out kPlateTextureSide wide.
             std::vector<unsigned char> px(size_t(2000) * 1000 * 3, 90);
             stbi_write_png((d / "a.png").string().c_str(), 2000, 1000, 3, px.data(), 2000 * 3);
         }, game::kPlateTextureSide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plates p;
        fs::create_directories(p.dir / "Plate");
        // A sibling of "Plate" under the same data folder still counts as outside.
        fs::create_directories(p.dir / "Outside");
        c.make(p.dir / "Plate", p.dir / "Outside");
        auto* img = p.object("Plate")->addComponent<eng::ui::Image>();
        auto* loader = p.object("Loader")->addComponent<game::ImageLoader>();
        loader->Plate = img;
        loader->path = "{data}/Plate";
        p.frames(2);
        // Stops the test on a mismatch, so the width below is never read through a null texture.
        ASSERT_EQ(img->texture != nullptr, c.width > 0);
        if (c.width) { EXPECT_EQ(img->texture->width, c.width); }
    }
}

TEST(PlatePicture, AStoreInMemoryLooksForNoFolder) {
    // Plain Garage adds no FrontendSettings, so "{data}" has nothing to stand for and the hint
    // asks for a saved profile instead of naming a folder.
    Garage g;  // no data folder known
    auto* img = g.object("Plate")->addComponent<eng::ui::Image>();
    auto* loader = g.object("Loader")->addComponent<game::ImageLoader>();
    loader->Plate = img;
    loader->path = "{data}/Plate/";
    auto* hint = g.object("Hint")->addComponent<eng::ui::Text>();
    loader->hint = hint;
    g.frames(2);
    EXPECT_EQ(img->texture, nullptr);
    EXPECT_EQ(hint->text(), "Plate pictures need a saved profile");
}

TEST(PlatePicture, PlateLoaderPutsThePictureOnBothSurfacesByListingPosition) {
    // With two files in the folder, 0 picks "a", 1 picks "b", and 5 is past the end and must leave
    // both surfaces untouched.
    for (int index : {0, 1, 5}) {
        Plates p;
        p.world.addService(std::make_unique<eng::AssetLibrary>());
        fs::create_directories(p.dir / "Plate");
        writePicture(p.dir / "Plate" / "a.png");
        writePicture(p.dir / "Plate" / "b.png");
        eng::Material shared;
        shared.name = "PlateShared";
        auto* loader = p.object("Loader")->addComponent<game::PlateLoader>();
        // Loops over the addresses of the two fields, so the same body can assign them here and
        // read them back below.
        for (auto* target : {&loader->target1, &loader->target2}) {
            eng::GameObject* go = p.object("Surface");
            // Both surfaces start on one shared material, so writing the picture straight into it
            // would show up in the checks below.
            go->addComponent<eng::MeshRenderer>()->setMaterial(&shared);
            *target = go;
        }
        loader->path = "{data}/Plate/";
        loader->FileIndex = index;
        p.frames(2);
        for (auto* target : {&loader->target1, &loader->target2}) {
            eng::Material* m = (*target)->getComponent<eng::MeshRenderer>()->material();
            if (index < 2) {
                ASSERT_NE(m->mainTexture, nullptr);
                // The texture is named after the file without its extension, which tells the two
                // otherwise identical pictures apart.
                EXPECT_EQ(m->mainTexture->name, index == 0 ? "a" : "b");
                EXPECT_NE(m, &shared) << "the shared material stays as it was";
            } else {
                EXPECT_EQ(m, &shared);
            }
        }
        EXPECT_EQ(shared.mainTexture, nullptr);
    }
}

}  // namespace
