/*
 * Exercises the scenario runner from script text to exit code, using two small fixture scenes and
 * a fresh world for each test. run() writes the text to a file and hands it to runScript, which
 * returns 0 when the script passes, 1 when a line fails while running or the world quits early,
 * and 2 when the script can't be read or parsed. lastError() then gives the message to compare.
 * Two tests add commands of their own, and one calls Runner directly to count frames.
 */
#include "engine/automation/scenario.h"
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/data/scene_library.h"
#include "engine/prefs/prefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Owns the world, while prefs is a borrowed pointer to a service inside it. The two must be
// renewed together, which is what SetUp does, so a test may call it again to get a fresh world.
struct Scripts : ::testing::Test {
    void SetUp() override {
        eng::Log::get().setEcho(false);
        eng::Log::get().clear();
        // Two small scenes of the tests' own (tests/fixtures/assets), not the game's.
        const char* assets = std::getenv("PARKING_FIXTURE_ASSETS");
        // The fallback is a relative path, so without the variable the tests must start in the
        // folder that contains tests/.
        options.assetsDir = assets ? assets : "tests/fixtures/assets";
        options.prefsPath = ":memory:";
        world = std::make_unique<eng::World>();
        world->addService(std::make_unique<eng::SceneLibrary>(options.assetsDir))->registerBuildScenes(*world);
        prefs = world->addService(std::make_unique<eng::Prefs>(":memory:"));
        file = (fs::path(::testing::TempDir()) / ("script_" + std::to_string(getpid()) + ".txt")).string();
    }
    void TearDown() override { fs::remove(file); }

    int run(const std::string& text) {
        std::ofstream(file) << text;
        return eng::automation::runScript(*world, options, file);
    }
    // Searches from the newest line back, so with several errors the last one wins. Calling rfind
    // with position 0 tests only the start of the line. The result is empty when no error was
    // logged.
    std::string lastError() const {
        for (auto it = eng::Log::get().lines().rbegin(); it != eng::Log::get().lines().rend(); ++it)
            if (it->rfind("error: ", 0) == 0) return *it;
        return "";
    }

    eng::AppOptions options;
    std::unique_ptr<eng::World> world;
    eng::Prefs* prefs = nullptr;
    std::string file;
};

// Besides the exit code, this pins down several rules: an int pref compares with 99.5, a missing
// one equals 0, a float set to 0.1 equals 0.1, and two spaces between words are stored as one.
TEST_F(Scripts, PassingScriptExitsZero) {
    // The byte-order mark sits in a separate literal because escapes aren't processed inside a raw
    // string. In the last place line the offset follows ParkPlace's own axes: its yaw of 180 turns
    // (1, 2) into (-1, -2), so x is 10 - 1 = 9, z is 20 - 2 = 18, height is 0.5 + 0.25 and yaw is
    // 180 + 90 = 270.
    int code = run("\xEF\xBB\xBF" R"(# a tour of the built-in lines, saved with a byte-order mark
load TestBasic
frames 2
wait 0.5
expect-scene TestBasic
set-pref Coins int 100
expect-pref Coins == 100
expect-pref Coins >= 99.5
expect-pref Coins != 7
expect-pref Missing == 0
expect-pref Missing == ""
set-pref Plate text two  words
expect-pref Plate == two words
expect-pref Plate > two
set-pref CarSeconds0 float 0.1
expect-pref CarSeconds0 == 0.1
expect-pref CarSeconds0 < 0.2
print-player
expect-log player 1.000 0.500 -2.000 90.0 0.000
place Player ParkPlace
print-player
expect-log player 10.000 0.500 20.000 180.0
place Player ParkPlace 1 0.25 2 90
print-player
expect-log player 9.000 0.750 18.000 270.0
load TestOther
expect-scene TestOther
quit
)");
    EXPECT_EQ(code, 0) << lastError();
    EXPECT_EQ(prefs->getInt("Coins"), 100);
    EXPECT_EQ(prefs->getString("Plate"), "two words");
    EXPECT_EQ(world->activeSceneName(), "TestOther");
}

TEST_F(Scripts, FailedExpectationExitsOneNamingItsLine) {
    struct Case { const char* script; const char* line; const char* reason; };
    const Case cases[] = {
        {"load TestBasic\nexpect-scene TestOther\n", "LINE 2: expect-scene TestOther", "\"TestBasic\""},
        {"set-pref Coins int 5\n\n# gap\nexpect-pref Coins > 5\n", "LINE 4: expect-pref Coins > 5", "5 (int)"},
        {"set-pref Name text abc\nexpect-pref Name == 3\n", "LINE 2:", "\"abc\" (text)"},
        {"set-pref Coins int 5\nexpect-pref Coins == lots\n", "LINE 2:", "not a number"},
        {"expect-log never logged\n", "LINE 1: expect-log never logged", "\"never logged\""},
        {"load TestOther\nprint-player\n", "LINE 2: print-player", "\"Player\""},
        {"load TestBasic\nplace Player Nowhere\n", "LINE 2:", "\"Nowhere\""},
        {"load TestBasic\nplace Player Car/Nowhere\n", "LINE 2:", "no active object at \"Car/Nowhere\""},
        {"load NoSuchScene\n", "LINE 1:", "no scene named \"NoSuchScene\""},
        {"load 99\n", "LINE 1:", "build index 99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Without this, lastError could return the message of the case before.
        eng::Log::get().clear();
        EXPECT_EQ(run(c.script), 1);
        std::string err = lastError();
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
}

TEST_F(Scripts, BadScriptExitsTwoBeforeRunningAnything) {
    struct Case { const char* script; const char* message; };
    // Every script opens with a valid set-pref, which would leave a trace if it ran. The numbers
    // sit just outside their types: an int ends at 2147483647 and a 32-bit float near 3.4e38.
    // After its two names, place takes nothing, an offset of three numbers, or an offset and a
    // yaw, so two extra words are refused.
    const Case cases[] = {
        {"set-pref Coins int 5\nfly away\n", "LINE 2: unknown command \"fly\""},
        {"set-pref Coins int 5\nwait\n", "LINE 2: wait takes 1 argument, found 0"},
        {"set-pref Coins int 5\nwait soon\n", "LINE 2: wait: SECONDS"},
        {"set-pref Coins int 5\nframes 2.5\n", "LINE 2: frames: N"},
        {"set-pref Coins int 5\nset-pref Coins int 3000000000\n", "LINE 2: set-pref:"},
        {"set-pref Coins int 5\nset-pref Coins real 1\n", "LINE 2: set-pref: the type"},
        {"set-pref Coins int 5\nset-pref Ratio float 1e39\n", "LINE 2: set-pref: \"1e39\" is beyond a 32-bit float"},
        {"set-pref Coins int 5\nexpect-pref Coins =< 3\n", "LINE 2: expect-pref: OP"},
        {"set-pref Coins int 5\nexpect-log \"open quote\n", "LINE 2: unterminated quote"},
        {"set-pref Coins int 5\nquit now\n", "LINE 2: quit takes no arguments"},
        {"set-pref Coins int 5\nplace Player Stand 1 2\n", "LINE 2: place: the words after WHAT AT"},
        {"set-pref Coins int 5\nplace Player Stand 1 2 3 4 5\n", "LINE 2: place takes 2 to 6"},
        {"set-pref Coins int 5\nplace Player Stand 1 2 north\n", "LINE 2: place: \"north\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        eng::Log::get().clear();
        // Prefs outlive a single run, so the key is removed first; finding it afterwards would
        // mean the first line had been executed.
        prefs->deleteKey("Coins");
        EXPECT_EQ(run(c.script), 2);
        EXPECT_NE(lastError().find(c.message), std::string::npos) << lastError();
        EXPECT_FALSE(prefs->hasKey("Coins"));  // parsed whole before the first line ran
    }
    eng::Log::get().clear();
    EXPECT_EQ(eng::automation::runScript(*world, options, "/no/such/script.txt"), 2);
    EXPECT_NE(lastError().find("cannot read"), std::string::npos);
}

TEST_F(Scripts, GameQuittingEarlyIsNotAPass) {
    // The world quits by itself during the wait; the last line never runs.
    eng::automation::addCommand({"test-quit-soon", 0, 0, nullptr,
                                 [](eng::automation::Runner& r, const std::vector<std::string>&) -> std::string {
                                     // Quitting with code 0 must not count as success, because a
                                     // line of the script is still waiting.
                                     r.world().quit(0);
                                     return "";
                                 }});
    EXPECT_EQ(run("test-quit-soon\nexpect-scene Anything\n"), 1);
    EXPECT_NE(lastError().find("quit before the script ended"), std::string::npos);
    SetUp();  // a fresh world: the old one has quit
    // Here the script itself asks to quit, so ending before the last line is a pass.
    EXPECT_EQ(run("load TestBasic\nquit\nexpect-scene NotReached\n"), 0);
}

TEST_F(Scripts, WaitFollowsGameTimeAndRealTimeWhenPaused) {
    // Set before the Runner is built from these options.
    options.dt = 1.f / 60.f;
    eng::automation::Runner runner(*world, options);
    runner.seconds(1);
    EXPECT_EQ(world->time().frameCount, 60);
    world->time().timeScale = 0.5f;
    // At half speed each frame adds only 1/120 s of game time, so one second takes 120 frames: 60
    // + 120 = 180.
    runner.seconds(1);
    EXPECT_EQ(world->time().frameCount, 180);
    world->time().timeScale = 0;
    // Game time no longer moves, so waiting for it would never end. Real time is counted instead:
    // 0.5 s is 30 frames, and 180 + 30 = 210.
    runner.seconds(0.5f);
    EXPECT_EQ(world->time().frameCount, 210);
}

TEST_F(Scripts, OtherLayersAddAndReplaceCommands) {
    int calls = 0;
    // The first function checks the words after the command name while the script is parsed, and
    // the second runs the line. The counter is a captured local, so the command may run only
    // during this test.
    eng::automation::addCommand({"test-count", 1, 1,
                                 [](const std::vector<std::string>& a) {
                                     // Text returned here refuses the script and becomes the end
                                     // of the logged message.
                                     return a[0] == "bad" ? std::string("not that") : std::string();
                                 },
                                 [&calls](eng::automation::Runner&, const std::vector<std::string>&) {
                                     ++calls;
                                     return std::string();
                                 }});
    EXPECT_EQ(run("test-count one\ntest-count two\n"), 0);
    EXPECT_EQ(calls, 2);
    // The first line is valid but must not run, so the count stays at 2.
    EXPECT_EQ(run("test-count one\ntest-count bad\n"), 2);
    EXPECT_EQ(calls, 2);
    EXPECT_NE(lastError().find("LINE 2: test-count: not that"), std::string::npos);
}

}  // namespace
