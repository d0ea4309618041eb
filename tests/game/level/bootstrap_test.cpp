/*
 * Checks how a level scene sets itself up from stored choices: which level object is activated,
 * which vehicle is created at the spawn pose, and whether ambient sound and sea are on. The level
 * loader and the vehicle loader share one rule, which is that an id outside their list falls back
 * to entry 0 and logs it. The vehicle loader takes its class from a level loader above it and
 * assumes a car when there is none. Each table row gets a new scene, while the log is shared and
 * has to be cleared by hand.
 */
#include "level_fixture.h"

#include "game/level/bootstrap.h"

namespace {

using game::VehicleType;
using lt::Bare;
using lt::SceneBase;

/// A vehicle template: a body tagged "Player" named after the template.
class VehiclePrefab : public eng::Prefab {
public:
    // Takes the name by value and moves it into the member, which name() then returns by
    // reference; the reference is good as long as the template lives.
    explicit VehiclePrefab(std::string name) : name_(std::move(name)) {}
    const std::string& name() const override { return name_; }
    eng::GameObject* instantiate(eng::World& world, const eng::vec3& position, const eng::quat& rotation,
                                 eng::GameObject* parent) const override {
        eng::GameObject* go = world.createObject(name_, parent);
        // The tag is how the tests find the created vehicle, and the name tells them which
        // template was used.
        go->setTag("Player");
        go->transform().setPositionAndRotation(position, rotation);
        return go;
    }

private:
    std::string name_;
};

TEST(LevelBootstrap, LevelLoaderActivatesTheSavedLevelOfItsClassOnly) {
    struct Row {
        VehicleType type;
        int saved;
        int levels;
        int active;
        bool logged;
    } rows[] = {
        {VehicleType::Car, 4, 6, 4, false}, {VehicleType::Bus, 2, 3, 2, false},
        {VehicleType::Truck, 0, 3, 0, false}, {VehicleType::Truck, 7, 3, 0, true},
        {VehicleType::Car, -1, 3, 0, true},  {VehicleType::Bus, 3, 3, 0, true},
    };
    for (const Row& row : rows) {
        const std::string key = std::string(game::vehicleTypeName(row.type)) + "LevelID";
        SCOPED_TRACE(key + " = " + std::to_string(row.saved));
        // A new scene for each row, so neither stored ids nor activated levels carry over.
        SceneBase s;
        // The other classes' ids point elsewhere: only the loader's own class counts.
        for (const char* k : {"CarLevelID", "BusLevelID", "TruckLevelID"}) s.prefs->setInt(k, 1);
        // Overwrites the 1 stored above for the loader's own class. In the first row the car id is
        // 4 while the others stay 1, so reading the wrong key would activate level 1.
        s.prefs->setInt(key, row.saved);
        eng::GameObject* levels = s.object("Levels");
        auto* loader = levels->addComponent<game::LevelLoader>();
        loader->vehicleType = row.type;
        std::vector<eng::GameObject*> objs;
        for (int i = 0; i < row.levels; ++i) {
            // The levels start hidden, so the one found active was activated by the loader.
            objs.push_back(s.object("Level" + std::to_string(i), levels, false));
            loader->Levels.emplace_back(objs.back());
        }
        s.frames(1);
        // Valid ids run from 0 to the number of levels minus 1. With three levels 2 is accepted,
        // while 3, 7 and -1 all lead to level 0 and a log entry. A saved 0 gives the same level
        // without the entry.
        for (int i = 0; i < row.levels; ++i) EXPECT_EQ(objs[size_t(i)]->activeSelf(), i == row.active) << i;
        EXPECT_EQ(eng::Log::get().contains("using 0"), row.logged);
        // The log outlives the scene; an entry left here would make the next row seem to have
        // fallen back.
        eng::Log::get().clear();
    }
}

TEST(LevelBootstrap, CarLoaderCreatesTheChosenVehicleOfTheLevelsClassAtItsPose) {
    // Declared outside the loop because the rows hold pointers to them, and the scenes of all rows
    // use them.
    VehiclePrefab car0("Car0"), car1("Car1"), car2("Car2"), bus0("Bus0"), bus1("Bus1");
    struct Row {
        const char* name;
        // When true, the spawn point is placed under a level loader of the given class, and that
        // class decides which of the three ids counts.
        bool underLoader;  // else there is no level loader: a car scene
        VehicleType type;
        int carId, busId, truckId;
        std::vector<eng::Prefab*> templates;
        const char* created;
        bool logged;
    } rows[] = {
        {"car 2", true, VehicleType::Car, 2, 1, 1, {&car0, &car1, &car2}, "Car2", false},
        {"no loader", false, VehicleType::Car, 1, 0, 0, {&car0, &car1, &car2}, "Car1", false},
        {"bus by BusID", true, VehicleType::Bus, 0, 1, 0, {&bus0, &bus1}, "Bus1", false},
        {"truck by TruckID", true, VehicleType::Truck, 1, 0, 1, {&bus0, &bus1}, "Bus1", false},
        {"id past the list", true, VehicleType::Car, 5, 0, 0, {&car0, &car1}, "Car0", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SceneBase s;
        s.prefs->setInt("CarID", row.carId);
        s.prefs->setInt("BusID", row.busId);
        s.prefs->setInt("TruckID", row.truckId);
        eng::GameObject* parent = nullptr;
        if (row.underLoader) {
            parent = s.object("Levels");
            parent->addComponent<game::LevelLoader>()->vehicleType = row.type;
        }
        // Built inactive, as inside a level object: it creates the vehicle when activated.
        eng::GameObject* spawn = s.object("Spawn", parent, false);
        spawn->transform().setPosition({3, 0.35f, -12});
        spawn->transform().setEulerAngles({0, 90, 0});
        spawn->addComponent<game::CarLoader>()->Car = row.templates;
        // Activation alone creates the vehicle, as no frame is run before the lookup. The pose and
        // the template list therefore have to be set before this line.
        spawn->setActive(true);
        eng::GameObject* vehicle = s.world.findWithTag("Player");
        ASSERT_NE(vehicle, nullptr);
        EXPECT_EQ(vehicle->name(), row.created);
        EXPECT_EQ(s.world.findAllWithTag("Player").size(), 1u);
        eng::vec3 p = vehicle->transform().position();
        EXPECT_EQ(p, eng::vec3(3, 0.35f, -12));
        // A quaternion and its negative describe the same rotation, so the absolute value of the
        // dot product is compared with 1.
        EXPECT_NEAR(glm::abs(glm::dot(vehicle->transform().rotation(), spawn->transform().rotation())), 1, 1e-6f);
        EXPECT_EQ(eng::Log::get().contains("using 0"), row.logged);
        eng::Log::get().clear();
    }
}

TEST(LevelBootstrap, SettingsLoaderAppliesAmbientSoundAndSea) {
    struct Row {
        int ambient, sea;
        bool playing;
        const char* shader;
    } rows[] = {{3, 3, true, "Water"}, {2, 3, false, "Water"}, {0, 0, false, "Mobile/Diffuse"}, {3, 1, true, "Mobile/Diffuse"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.ambient) + " " + std::to_string(row.sea));
        SceneBase s;
        s.prefs->setInt("AmbientSound", row.ambient);
        // A 0 in the table leaves the key unwritten, so that row covers a store without a sea
        // choice.
        if (row.sea) s.prefs->setInt("Sea", row.sea);
        auto* ambient = s.source(s.object("Ambient"));
        ambient->clip = lt::successClip();
        // The source is already playing, so the loader's part is to stop it when the sound is off.
        ambient->play();
        eng::Material water;
        water.name = "Sea";
        water.shader = "Water";
        water.color = {0.1f, 0.3f, 0.5f, 1};
        auto* sea = s.object("Sea")->addComponent<eng::MeshRenderer>();
        sea->setMaterial(&water);
        auto* loader = s.object("Systems")->addComponent<game::SettingsLoader>();
        loader->AmbiantSound = ambient;
        loader->Sea = sea;
        s.frames(1);
        EXPECT_EQ(ambient->isPlaying(), row.playing);
        ASSERT_NE(sea->material(), nullptr);
        EXPECT_EQ(sea->material()->shader, row.shader);
        // Holds in every row: when the shader is exchanged, the colour of the water has to be
        // carried over.
        EXPECT_EQ(sea->material()->color, water.color);
        // The shared water material itself keeps its shader for the next scene.
        EXPECT_EQ(water.shader, "Water");
        // Removing the loader has to give the renderer its shared material back. The pointer
        // comparison after the next frame would fail if a changed copy stayed in place.
        s.world.destroy(&loader->gameObject());
        s.frames(1);
        EXPECT_EQ(sea->material(), &water);
    }
}

TEST_F(Bare, LightsChangesNothing) {
    eng::GameObject* go = object("Lamp");
    go->addComponent<game::lights>();
    // Two frames give the component time to start and to update, so a change made in either would
    // show in the check below.
    frames(2);
    EXPECT_TRUE(go->activeSelf());
}

}  // namespace
