// Every scene of the build, as the game ships it (every module installed, headless): it loads,
// runs 30 frames without an error line, and the game is still running it.
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "tests/support/full_game.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(BuildScenes, EachLoadsAndRuns30Frames) {
    support::quietLog();
    const eng::AppOptions opt = support::gameOptions();

    std::vector<std::string> names;
    {
        eng::World probe;
        support::installGame(probe, opt);
        for (const auto& s : probe.scenes()) names.push_back(s.name);
    }
    ASSERT_FALSE(names.empty()) << "no build order in " << opt.assetsDir;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A fresh world for each, as a first start of the game would have.
        eng::Log::get().clear();
        auto world = std::make_unique<eng::World>();
        support::installGame(*world, opt);
        ASSERT_TRUE(world->loadSceneNow(name)) << eng::Log::get().lines().back();
        support::frames(*world, 30, opt.dt);
        EXPECT_FALSE(world->quitRequested()) << "quit with " << world->exitCode();
        for (const std::string& line : eng::Log::get().lines())
            EXPECT_EQ(line.rfind("error: ", 0), std::string::npos) << line;
    }
}

}  // namespace
