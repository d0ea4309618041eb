/*
 * Runs short scenario scripts through the automation runner and checks what a component polling
 * the input service sees during its updates. The fixture registers the line commands, installs
 * input into a world and adds the recorder. A test then runs a script and compares the recorded
 * strings, or their absence, in order.
 */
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

struct Recorder : eng::Component {
    std::vector<std::string> seen;
    void update() override {
        auto& in = *world().service<eng::Input>();
        if (in.getKeyDown("E")) seen.push_back("E down");
        if (in.getKeyUp("E")) seen.push_back("E up");
        if (in.getButton("Fire1")) seen.push_back("Fire1");
        // std::to_string(0.25f) gives "0.250000", so four characters leave "0.25".
        if (in.acceleration().x != 0) seen.push_back("tilt " + std::to_string(in.acceleration().x).substr(0, 4));
    }
};

// The temporary stream is destroyed at the end of its statement, which flushes and closes the
// script before runScript opens it.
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
        eng::registerInputCommands();
        eng::installInput(world);
        rec = world.createObject("recorder")->addComponent<Recorder>();
    }
    eng::World world;
    Recorder* rec = nullptr;
};

TEST_F(InputLines, KeyAndTiltLinesReachTheNextFrame) {
    // The second frame yields three entries, in the order update checks them: the E release, Left
    // Ctrl as Fire1, then the tilt.
    ASSERT_EQ(run(world, "key E down\nframes 1\nkey E up\nkey Left Ctrl down\ntilt 0.25 0 -0.97\nframes 1\n"), 0);
    EXPECT_EQ(rec->seen, (std::vector<std::string>{"E down", "E up", "Fire1", "tilt 0.25"}));
}

TEST_F(InputLines, BadLinesAreRefusedBeforeTheRun) {
    for (const char* bad : {"key E sideways\n", "key down\n", "tilt 1 2\n", "tilt a 0 0\n", "tilt 0 0 99\n"}) {
        EXPECT_EQ(run(world, std::string("frames 1\n") + bad), 2) << bad;
        EXPECT_TRUE(rec->seen.empty()) << bad << ": nothing ran";
    }
}

}  // namespace
