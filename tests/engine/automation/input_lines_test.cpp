/*
 * Runs scenario scripts with key, tilt and pad lines through the real runner and checks what
 * components read from eng::Input in the frames that follow. The fixture registers the lines and
 * installs the input service before any script runs. Good scripts return 0 and are judged by the
 * events a component recorded; malformed ones return 2 and are judged by the log.
 */
#include "engine/automation/lines.h"
#include "engine/automation/scenario.h"
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/input/input.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Notes what the input service reports in each frame, in the fixed order below, so a test can
// compare whole runs as one list.
struct Recorder : eng::Component {
    std::vector<std::string> seen;
    void update() override {
        auto& in = *world().service<eng::Input>();
        if (in.getKeyDown("E")) seen.push_back("E down");
        if (in.getKeyUp("E")) seen.push_back("E up");
        if (in.getButton("Fire1")) seen.push_back("Fire1");
        // to_string gives "0.250000", and four characters of it make "0.25".
        if (in.acceleration().x != 0) seen.push_back("tilt " + std::to_string(in.acceleration().x).substr(0, 4));
    }
};

// Returns the runner's exit code. The temporary stream closes at the end of its statement, so the
// script is fully written before runScript opens it.
int run(eng::World& world, const std::string& script) {
    std::string path = ::testing::TempDir() + "/input_commands.txt";
    std::ofstream(path) << script;
    eng::AppOptions opt;
    return eng::automation::runScript(world, opt, path);
}

class InputLines : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::get().setEcho(false);
        eng::automation::registerInputLines();
        // Has to come before the first frame, as Recorder uses the service without checking for
        // null.
        eng::installInput(world);
        rec = world.createObject("recorder")->addComponent<Recorder>();
    }
    eng::World world;
    Recorder* rec = nullptr;
};

TEST_F(InputLines, KeyAndTiltLinesReachTheNextFrame) {
    // The first frame sees the press of E. The second sees its release, Left Ctrl as Fire1, and
    // the tilt. The key name may hold spaces, since the state is the last word.
    ASSERT_EQ(run(world, "key E down\nframes 1\nkey E up\nkey Left Ctrl down\ntilt 0.25 0 -0.97\nframes 1\n"), 0);
    EXPECT_EQ(rec->seen, (std::vector<std::string>{"E down", "E up", "Fire1", "tilt 0.25"}));
}

TEST_F(InputLines, BadLinesAreRefusedBeforeTheRun) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"key E sideways\n", "LINE 2: key takes down or up"},
        {"key down\n", "LINE 2: key takes"},
        {"key \"\" down\n", "LINE 2: key needs a key name"},
        {"tilt 1 2\n", "LINE 2: tilt takes 3 arguments"},
        {"tilt a 0 0\n", "LINE 2: tilt: \"a\" is not a number"},  // the command named once
        {"tilt 0 0 99\n", "LINE 2: tilt: 99 g"},
        {"pad A sideways\n", "LINE 2: pad A takes down or up"},
        {"pad Z down\n", "LINE 2: pad: \"Z\" is no button"},
        {"pad LeftX 2\n", "LINE 2: pad LeftX takes a value from -1 to 1"},
    };
    for (const Case& c : cases) {
        eng::Log::get().clear();
        EXPECT_EQ(run(world, std::string("frames 1\n") + c.line), 2) << c.line;
        EXPECT_TRUE(rec->seen.empty()) << c.line << ": nothing ran";
        // The log is joined into one string, so the message may be in any line and a failure
        // prints them all.
        std::string log;
        for (auto& l : eng::Log::get().lines()) log += l + "\n";
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
}

// The pad line: buttons read as "Pad" keys, axes analogue; the stick and the triggers also
// work key stand-ins (menus, pedals) with a gap between press and release.
TEST_F(InputLines, PadLinesFeedButtonsAxesAndTheirKeyStandIns) {
    struct Probe : eng::Component {
        std::vector<std::string> seen;
        void update() override {
            auto& in = *world().service<eng::Input>();
            for (const char* k : {"Pad A", "Pad Stick Right", "Pad Stick Left", "Pad RightTrigger"}) {
                if (in.getKeyDown(k)) seen.push_back(std::string(k) + " down");
                if (in.getKeyUp(k)) seen.push_back(std::string(k) + " up");
            }
        }
    };
    auto* probe = world.createObject("probe")->addComponent<Probe>();
    // By frame: A goes down; A comes up and 0.6 presses the stick right; 0.4 changes nothing; -0.2
    // releases it; 0.25 on the trigger does nothing; 0.5 presses it.
    ASSERT_EQ(run(world, "pad A down\nframes 1\npad A up\npad LeftX 0.6\nframes 1\n"
                         "pad LeftX 0.4\nframes 1\npad LeftX -0.2\nframes 1\n"
                         "pad RightTrigger 0.25\nframes 1\npad RightTrigger 0.5\nframes 1\n"), 0);
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"Pad A down", "Pad A up", "Pad Stick Right down",
                                                     "Pad Stick Right up", "Pad RightTrigger down"}))
        << "0.4 keeps the stick key held; -0.2 lets it go without pressing left; 0.25 does not press the trigger";
    auto& in = *world.service<eng::Input>();
    // The axes keep the last value written, exactly as given, even where it was too small to press
    // a key.
    EXPECT_FLOAT_EQ(in.getAxis("Pad LeftX"), -0.2f);
    EXPECT_FLOAT_EQ(in.getAxis("Pad RightTrigger"), 0.5f);
    // Takes effect at once, with no frame in between.
    in.releasePad();
    EXPECT_FALSE(in.getKey("Pad RightTrigger")) << "a controller that goes away lets go of everything";
    EXPECT_EQ(in.getAxis("Pad LeftX"), 0.f);
}

}  // namespace
