// The best-run ghost's file: the round trip, the refusals of damaged or foreign files, the order
// of runs, the recorder's 10 Hz samples and the replayed pose between two of them.
#include "engine/core/log.h"
#include "game/aids/ghost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace aids = game::aids;
using game::VehicleType;

// Builds the run the tests share. Its 24 poses sit a tenth of a second apart, so the last is at
// 2.3 s, just inside the 2.35 s run time. The trailer stays 9 m behind along z but turns 2 degrees
// a sample against the vehicle's 3, so swapping the two tracks would show.
aids::GhostRun sampleRun(bool trailer, VehicleType cls = VehicleType::Truck, int level = 4) {
    aids::GhostRun run;
    run.vehicleClass = cls;
    run.level = level;
    run.stars = 2;
    run.seconds = 2.35f;
    for (int i = 0; i < 24; ++i) {
        float f = float(i);
        run.vehicle.push_back({{f, 0.5f, -2 * f}, eng::angleAxis(3 * f, {0, 1, 0})});
        if (trailer) run.trailer.push_back({{f, 0.5f, -2 * f - 9}, eng::angleAxis(2 * f, {0, 1, 0})});
    }
    return run;
}

// Positions and times must survive bit for bit, so they are compared exactly. Rotations get a
// small tolerance on the dot product, which also demands the same sign: the negated quaternion is
// the same turn but would give -1.
void expectSame(const aids::GhostRun& a, const aids::GhostRun& b) {
    EXPECT_EQ(a.vehicleClass, b.vehicleClass);
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.stars, b.stars);
    EXPECT_EQ(a.seconds, b.seconds);
    // The sizes are asserted because the loops below index both runs by the first one's length. A
    // failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(a.vehicle.size(), b.vehicle.size());
    ASSERT_EQ(a.trailer.size(), b.trailer.size());
    for (size_t i = 0; i < a.vehicle.size(); ++i) {
        EXPECT_EQ(a.vehicle[i].position, b.vehicle[i].position);
        EXPECT_NEAR(glm::dot(a.vehicle[i].rotation, b.vehicle[i].rotation), 1.f, 1e-6f);
    }
    for (size_t i = 0; i < a.trailer.size(); ++i) EXPECT_EQ(a.trailer[i].position, b.trailer[i].position);
}

/// A folder of its own under the system's temporary folder, removed afterwards.
struct TempDir {
    // Create this inside a running test, since the folder's name is taken from the current test,
    // and before any store that writes into it, so that the store is destroyed first.
    std::filesystem::path path;
    TempDir() {
        path = std::filesystem::temp_directory_path() /
               ("parking-ghost-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run may have left under the same name, so a test
        // can't read an old ghost.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// Binary mode keeps line-end translation away from the bytes. A file that can't be opened reads as
// an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// The temporary stream closes at the end of the statement, so the bytes are written out before the
// caller opens the file again.
void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(GhostFile, RoundTripWithAndWithoutATrailer) {
    for (bool trailer : {false, true}) {
        aids::GhostRun run = sampleRun(trailer);
        std::string bytes = aids::encodeGhost(run);
        EXPECT_LE(bytes.size(), aids::ghostMaxBytes());
        std::string why;
        // The class and level asked for must match the defaults of sampleRun, or the file would be
        // refused as another level's.
        auto back = aids::decodeGhost(bytes, VehicleType::Truck, 4, &why);
        ASSERT_TRUE(back) << why;
        expectSame(run, *back);
    }
}

TEST(GhostFile, DamagedOrForeignFilesAreRefused) {
    const std::string good = aids::encodeGhost(sampleRun(true));
    // Recomputes the checksum over everything but the last four bytes and stores it there, lowest
    // byte first. Without this, an edited header could be refused for its checksum and the check
    // under test would never be reached.
    auto withCrc = [](std::string b) {  // a header change that still checks out
        std::uint32_t c = aids::crc32(b.data(), b.size() - 4);
        for (int i = 0; i < 4; ++i) b[b.size() - 4 + size_t(i)] = char((c >> (8 * i)) & 0xff);
        return b;
    };
    std::string badMagic = good, version = good, flipped = good, count = good;
    badMagic[0] = 'X';
    version[4] = 2;
    // One changed bit, deliberately left without a new checksum, so that only the checksum can
    // tell.
    flipped[40] = char(flipped[40] ^ 0x10);
    count[24] = char(count[24] + 1);
    // The reasons also pin the order of the checks. A file cut in half has no valid checksum
    // either, yet must be reported as cut short, so the length is judged first. The raised count,
    // with a matching checksum, shows that the expected length follows from the count in the
    // header.
    struct Case { const char* name; std::string bytes; VehicleType cls; int level; const char* reason; } cases[] = {
        {"empty", "", VehicleType::Truck, 4, "not a ghost"},
        {"cut in the header", good.substr(0, 20), VehicleType::Truck, 4, "cut short"},
        {"cut in the samples", good.substr(0, good.size() / 2), VehicleType::Truck, 4, "cut short"},
        {"cut before the checksum", good.substr(0, good.size() - 4), VehicleType::Truck, 4, "cut short"},
        {"bytes after the end", good + "x", VehicleType::Truck, 4, "after its end"},
        {"bad magic", withCrc(badMagic), VehicleType::Truck, 4, "not a ghost"},
        {"another version", withCrc(version), VehicleType::Truck, 4, "version"},
        {"bad checksum", flipped, VehicleType::Truck, 4, "checksum"},
        {"count does not fit the size", withCrc(count), VehicleType::Truck, 4, "cut short"},
        {"another level", good, VehicleType::Truck, 5, "another level"},
        {"another class", good, VehicleType::Bus, 4, "another level"},
        {"text", std::string(300, 'a'), VehicleType::Truck, 4, "not a ghost"},
    };
    for (auto& c : cases) {
        std::string why;
        EXPECT_FALSE(aids::decodeGhost(c.bytes, c.cls, c.level, &why)) << c.name;
        // Only a part of the message is matched, so its wording may grow, but each case must still
        // fail for its own reason.
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
    // A pose that is not a number, behind a checksum that matches, is refused too.
    aids::GhostRun nan = sampleRun(false);
    nan.vehicle[3].position.x = NAN;
    EXPECT_FALSE(aids::decodeGhost(aids::encodeGhost(nan), VehicleType::Truck, 4));
}

// Stars are compared before time. With equal stars 2.35 s beats 3 s, but once the 3 s run has
// three stars it wins against two.
TEST(GhostFile, MoreStarsFirstThenTheShorterTime) {
    aids::GhostRun a = sampleRun(false), b = a;
    b.seconds = 3;
    EXPECT_TRUE(aids::betterRun(a, b));
    EXPECT_FALSE(aids::betterRun(b, a));
    EXPECT_FALSE(aids::betterRun(a, a)) << "an equal run changes nothing";
    b.stars = 3;
    EXPECT_TRUE(aids::betterRun(b, a)) << "a star beats any time";
}

TEST(GhostReplay, PoseBetweenTwoSamples) {
    std::vector<aids::GhostPose> s = {{{0, 0, 0}, eng::angleAxis(0, {0, 1, 0})},
                                      {{1, 0, 2}, eng::angleAxis(90, {0, 1, 0})},
                                      {{3, 0, 2}, eng::angleAxis(90, {0, 1, 0})}};
    // With samples 0.1 s apart, 0.05 lies halfway between the first two: x 0.5, z 1, yaw 45. 0.175
    // is three quarters of the way from the second to the third: x = 1 + 0.75 * 2 = 2.5. Times
    // before the first or after the last sample hold the end pose.
    struct Case { float t; eng::vec3 position; float yaw; } cases[] = {
        {-1, {0, 0, 0}, 0}, {0, {0, 0, 0}, 0}, {0.05f, {0.5f, 0, 1}, 45}, {0.1f, {1, 0, 2}, 90},
        {0.175f, {2.5f, 0, 2}, 90}, {0.2f, {3, 0, 2}, 90}, {9, {3, 0, 2}, 90},
    };
    for (auto& c : cases) {
        aids::GhostPose p = aids::poseAt(s, c.t);
        EXPECT_NEAR(glm::distance(p.position, c.position), 0, 1e-4f) << c.t;
        EXPECT_NEAR(eng::quatToEuler(p.rotation).y, c.yaw, 0.01f) << c.t;
    }
    // A single sample has no neighbour to blend with and is returned for any time.
    EXPECT_EQ(aids::poseAt({s[0]}, 5).position, s[0].position);
}

TEST(GhostReplay, RecorderSamplesTenTimesASecondBetweenFrames) {
    aids::GhostRecorder r;
    // The clock starts at 7 rather than 0 to show that sample times and the run's length count
    // from begin, not from the world's clock.
    const float dt = 1 / 60.f, start = 7;
    auto at = [&](float t) { return aids::GhostPose{{0, 0, 2 * t}, {1, 0, 0, 0}}; };  // 2 m/s along z
    r.begin(start, at(0), nullptr);
    int frames = 0;
    for (float t = dt; t < 1.0f; t += dt, ++frames) ASSERT_TRUE(r.frame(start + t, at(t), nullptr));
    aids::GhostRun run = r.finish(start + 1.0f, VehicleType::Car, 2, 3);
    EXPECT_FALSE(r.recording());
    EXPECT_NEAR(run.seconds, 1.0f, 1e-4f);
    // Tenths 0 to 0.9 make ten samples. One at 1.0 depends on how the added frame times round, so
    // the test allows it without requiring it.
    ASSERT_GE(run.vehicle.size(), 10u);
    // Sample k must lie at 0.2 * k metres. Frame times rarely hit a tenth exactly, so taking the
    // nearest frame's pose could be off by centimetres, and the tolerance of a millimetre demands
    // blending between frames.
    for (size_t k = 0; k < run.vehicle.size(); ++k)
        EXPECT_NEAR(run.vehicle[k].position.z, 2 * aids::kGhostStep * float(k), 1e-3f) << k;
    EXPECT_TRUE(run.trailer.empty());

    // A run longer than the file may hold stops recording and is not kept.
    aids::GhostRecorder longRun;
    longRun.begin(0, at(0), nullptr);
    // One late frame is enough to pass the limit, which is the sample count times the step; the
    // extra second keeps rounding out of it.
    EXPECT_FALSE(longRun.frame(float(aids::kGhostMaxSamples) * aids::kGhostStep + 1, at(1), nullptr));
    EXPECT_FALSE(longRun.recording());
}

TEST(GhostStore, KeepsTheBestRunInAFileBesideTheStore) {
    TempDir dir;
    // Stops the log from printing the expected complaint; the lines are still kept for the check
    // further down.
    eng::Log::get().setEcho(false);
    const std::string prefix = (dir.path / "prefs").string();
    aids::GhostRun run = sampleRun(true);
    {
        // The scope ends this store before the file is looked for, so nothing later can come from
        // its memory.
        aids::GhostStore store(prefix);
        EXPECT_EQ(store.best(VehicleType::Truck, 4), nullptr);
        EXPECT_TRUE(store.offer(run));
        aids::GhostRun slower = run;
        slower.seconds += 1;
        EXPECT_FALSE(store.offer(slower)) << "a slower run with the same stars is not kept";
    }
    const std::string file = prefix + "-ghost-truck-4.bin";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    {
        aids::GhostStore again(prefix);  // the next launch
        const aids::GhostRun* back = again.best(VehicleType::Truck, 4);
        ASSERT_NE(back, nullptr);
        expectSame(run, *back);
        EXPECT_EQ(again.best(VehicleType::Truck, 3), nullptr);
    }

    // A damaged file is ignored with a line in the log; the next completed run replaces it.
    std::string bytes = readAll(file);
    // Nine bytes take away the four of the checksum and five of the data before it.
    writeAll(file, bytes.substr(0, bytes.size() - 9));
    // Emptied first, so the line found below can only come from loading the damaged file.
    eng::Log::get().clear();
    aids::GhostStore damaged(prefix);
    EXPECT_EQ(damaged.best(VehicleType::Truck, 4), nullptr);
    EXPECT_TRUE(eng::Log::get().contains("ghost: ignored"));
    // At 7.35 s this would lose to the original 2.35 s, so its acceptance proves that the damaged
    // file no longer counts.
    aids::GhostRun slower = run;
    slower.seconds += 5;
    EXPECT_TRUE(damaged.offer(slower));
    damaged.flush();  // written as it is kept, not only when the scene changes or the game ends
    // The store is still alive here, so the bytes must have been written by flush and not by its
    // destructor.
    EXPECT_EQ(readAll(file), aids::encodeGhost(slower));
    {
        aids::GhostStore next(prefix);  // a next launch while this store is still open (a crash)
        const aids::GhostRun* found = next.best(VehicleType::Truck, 4);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->seconds, slower.seconds);
    }
    // Two best runs in a row: the file holds the later one.
    aids::GhostRun faster = run;
    faster.seconds -= 1;
    EXPECT_TRUE(damaged.offer(faster));
    // Offered before the flush, so one flush has to finish the files of both levels.
    EXPECT_TRUE(damaged.offer(sampleRun(true, VehicleType::Truck, 5)));
    damaged.flush();
    EXPECT_EQ(readAll(file), aids::encodeGhost(faster));
    EXPECT_TRUE(std::filesystem::exists(prefix + "-ghost-truck-5.bin"));

    // Another level's file copied over this one is foreign here.
    writeAll(prefix + "-ghost-truck-6.bin", readAll(file));
    aids::GhostStore foreign(prefix);
    EXPECT_EQ(foreign.best(VehicleType::Truck, 6), nullptr);
}

// A store built without a prefix has no file to write, shown by the empty name, yet offer and best
// work as usual for as long as it lives.
TEST(GhostStore, WithoutAFolderRunsStayInMemory) {
    aids::GhostStore store;
    EXPECT_EQ(store.fileFor(VehicleType::Car, 0), "");
    EXPECT_TRUE(store.offer(sampleRun(false, VehicleType::Car, 0)));
    ASSERT_NE(store.best(VehicleType::Car, 0), nullptr);
    EXPECT_EQ(store.best(VehicleType::Car, 0)->vehicle.size(), 24u);
}

}  // namespace
