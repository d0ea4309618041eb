/*
 * Checks how the game's saved values are named, first filled in and counted up in the key-value
 * store. The key builders are compared with literal strings. The first-run forms are watched
 * through a write hook, which shows the order of their writes as well as the values, and then run
 * again under simulated kills to show that a form leaves all of its writes or none. The last tests
 * cover counters at the 32-bit limits and the store a world gets when it has none.
 */
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/state/keys.h"
#include "game/state/store.h"
#include "tests/support/kill_points.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using game::VehicleType;
namespace keys = game::keys;

// These strings are the names under which progress is stored, so a changed format would leave
// existing values unread. Indexes such as 10, 11 and 12 catch a builder that keeps just one digit.
TEST(StoreKeys, IndexedKeysCarryEveryDigit) {
    const std::pair<std::string, std::string> cases[] = {
        {keys::levelNum(VehicleType::Car), "CarLevelNum"},
        {keys::levelNum(VehicleType::Truck), "TruckLevelNum"},
        {keys::levelId(VehicleType::Bus), "BusLevelID"},
        {keys::minutes(VehicleType::Car, 12), "CarMinutes12"},
        {keys::carMinutes(0), "CarMinutes0"},
        {keys::seconds(VehicleType::Truck, 3), "TruckSeconds3"},
        {keys::carSeconds(10), "CarSeconds10"},
        {keys::stars(7), "Stars7"},
        {keys::vehicleId(VehicleType::Truck), "TruckID"},
        {keys::owned(VehicleType::Bus, 0), "Bus0"},
        {keys::owned(VehicleType::Car, 11), "Car11"},
        {keys::carColor(4), "CarColor4"},
        {keys::swatch(9), "9"},
        {keys::ring(0, 3), "0Ring3"},
        {keys::ring(12, 0), "12Ring0"},
        {keys::ringId(3), "3RingID"},
    };
    for (auto& [built, want] : cases) EXPECT_EQ(built, want);
}

// The enum value is used as the index into the name list, so the list must keep the order of the
// enum.
TEST(StoreKeys, VehicleTypeNamesReadFromScenes) {
    const auto& names = eng::EnumNames<VehicleType>::names();
    ASSERT_EQ(names.size(), 3u);
    for (VehicleType t : {VehicleType::Car, VehicleType::Bus, VehicleType::Truck})
        EXPECT_STREQ(names[size_t(t)], game::vehicleTypeName(t));
}

struct FirstRun : ::testing::Test {
    void SetUp() override {
        // Records each written key in order, repeats included. Writes made by a test's own
        // preparation land here too, hence the clear() calls before the code under test.
        prefs.setWriteHook([this](const std::string& k) { writes.push_back(k); });
    }
    eng::Prefs prefs;
    std::vector<std::string> writes;
};

TEST_F(FirstRun, FreshStoreGetsEveryValueInOrder) {
    prefs.setInt("Coins", 50);  // an earlier balance is replaced, not added to
    writes.clear();
    game::runFirstRunInitialisation(prefs, 1000);
    const std::vector<std::pair<std::string, int>> want = {
        {"FirstRun", 3}, {"CarLevelNum", 1}, {"BusLevelNum", 1}, {"TruckLevelNum", 1},
        {"AmbientSound", 3}, {"Sea", 3}, {"Car0", 3}, {"Bus0", 3}, {"Truck0", 3}, {"Coins", 1000}};
    std::vector<std::string> order;
    for (auto& [k, v] : want) {
        order.push_back(k);
        EXPECT_EQ(prefs.getInt(k), v) << k;
    }
    // Comparing the whole list also catches an extra, repeated or misplaced write. Here the flag
    // comes first; the vehicle select form writes it last.
    EXPECT_EQ(writes, order);
}

TEST_F(FirstRun, OnlyThreeCountsAsDone) {
    struct Case { int stored; bool runs; };
    for (Case c : {Case{3, false}, Case{0, true}, Case{1, true}, Case{7, true}}) {
        SCOPED_TRACE(c.stored);
        // Removes the 250 that an earlier case may have stored, so a case that does nothing reads
        // 0.
        prefs.deleteKey("Coins");
        prefs.setInt("FirstRun", c.stored);
        writes.clear();
        game::runFirstRunInitialisation(prefs, 250);
        EXPECT_EQ(writes.empty(), !c.runs);
        // A done store that never got coins keeps reading 0.
        EXPECT_EQ(prefs.getInt("Coins"), c.runs ? 250 : 0);
    }
}

// Both forms test the same FirstRun flag. Once the short form has run, the full one does nothing
// either, so its 1000 coins are not granted.
TEST_F(FirstRun, VehicleSelectFormWritesVehiclesThenFlagOnly) {
    game::runVehicleSelectFirstRun(prefs);
    EXPECT_EQ(writes, (std::vector<std::string>{"Car0", "Bus0", "Truck0", "FirstRun"}));
    EXPECT_FALSE(prefs.hasKey("Coins"));
    writes.clear();
    game::runVehicleSelectFirstRun(prefs);
    game::runFirstRunInitialisation(prefs, 1000);
    EXPECT_TRUE(writes.empty());
}

// The third car has no such key, and an absent key reads as 0.
TEST_F(FirstRun, StarterRimsOnlyForTheFirstTwoCars) {
    game::grantStarterRims(prefs);
    EXPECT_EQ(prefs.getInt("0Ring0"), 3);
    EXPECT_EQ(prefs.getInt("1Ring0"), 3);
    EXPECT_EQ(prefs.getInt("2Ring0"), 0);
}

// The process id keeps test programs that run at the same time from sharing one store file.
std::string scratchStore(const char* what) {
    return (std::filesystem::path(::testing::TempDir()) / (std::string(what) + "_" + std::to_string(getpid()) + ".db"))
        .string();
}

TEST(FirstRunUnderKills, EachFormIsAllOrNothing) {
    struct Case {
        const char* what;
        std::function<void(eng::Prefs&)> setUp;
        int writes;
    };
    const Case cases[] = {
        {"hub", [](eng::Prefs& p) { game::runFirstRunInitialisation(p, 1000); }, 10},
        {"vehicle select", [](eng::Prefs& p) { game::runVehicleSelectFirstRun(p); }, 4},
        {"starter rims", [](eng::Prefs& p) { game::grantStarterRims(p); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The helper takes the store's path, a step that fills it beforehand, and the run to
        // interrupt. The run arms the kill after the store is open and before the form starts. The
        // returned count must match the form's number of writes, for example four for three
        // vehicles and the flag.
        int writes = test_support::expectAllOrNothingUnderKills(
            scratchStore("first_run"), [](eng::Prefs& p) { p.setInt("Played", 1); },
            [&](const std::string& path, const auto& arm) {
                eng::Prefs p(path);
                arm(p);
                c.setUp(p);
            });
        EXPECT_EQ(writes, c.writes);
    }
}

// The sum is held to the 32-bit range: kMax - 100 plus 14000 would pass the limit by 13900 and
// gives kMax. Only the result is held, so kMin plus kMax is still -1.
TEST(StoredCounters, HoldAtTheLimitsInsteadOfWrapping) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case { std::int64_t value, delta; std::int32_t want; };
    const Case cases[] = {
        {kMax, 1, kMax}, {kMin, -1, kMin}, {kMax - 100, 14000, kMax}, {-5, 14000, 13995},
        {kMin, kMax, -1}, {100, -300, -200}, {0, std::numeric_limits<std::int64_t>::max(), kMax},
        {0, std::numeric_limits<std::int64_t>::min(), kMin},
    };
    for (const Case& c : cases) EXPECT_EQ(game::addClamped(c.value, c.delta), c.want) << c.value << " + " << c.delta;

    eng::Prefs prefs;
    prefs.setInt("Coins", kMax - 10);
    // The return value is the new total, which is also written back.
    EXPECT_EQ(game::addToStored(prefs, "Coins", 14000), kMax);
    EXPECT_EQ(prefs.getInt("Coins"), kMax);
    EXPECT_EQ(game::addToStored(prefs, "Played", -1), -1) << "an absent key counts from 0";
}

// The store made on the first call is registered as the world's service, so later calls return the
// same object and see its values.
TEST(PrefsOf, WorldWithoutStoreGetsOneInMemory) {
    eng::World world;
    eng::Prefs& a = game::prefsOf(world);
    a.setInt("Coins", 5);
    EXPECT_EQ(&game::prefsOf(world), &a);
    EXPECT_EQ(world.service<eng::Prefs>(), &a);
    EXPECT_EQ(a.path(), ":memory:");
}

}  // namespace
