// The SDL desktop backend through the offscreen driver: the requested size is applied, and the
// event pump turns SDL events into Input state (screen origin at the bottom-left) and quits.
// Skipped where no GL window can be opened.
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/platform/desktop.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace eng;

// Edges last one frame, so read them from inside it, as game code does.
struct Probe : Component {
    // Each world step overwrites all three fields, so a test must read them right after the step
    // it cares about; the next update() replaces them.
    bool spaceDown = false, spaceUp = false;
    float scroll = 0;
    void update() override {
        Input* in = world().service<Input>();
        spaceDown = in->getKeyDown("Space");
        spaceUp = in->getKeyUp("Space");
        scroll = in->getAxis("Mouse ScrollWheel");
    }
};

// Opens a 320 x 180 window through installPlatform; each test then calls the platform or pushes
// SDL events and steps the world to see the effect.
class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a driver already set in the environment. This has to run
        // before installPlatform, since SDL looks at the variable when its video part starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Log::get().setEcho(false);
        AppOptions o;
        o.headless = false;
        o.width = 320;
        o.height = 180;
        o.extra["vsync"] = "0";
        o.extra["quality"] = "4";
        installPlatform(world, o);
        platform = world.service<Platform>();
        // A skip in SetUp also keeps the test body from running, so no test meets the null input
        // pointer left behind here.
        if (!platform || !platform->windowed()) GTEST_SKIP() << "no GL window here (SDL offscreen driver unavailable)";
        input = world.service<Input>();
        ASSERT_NE(input, nullptr) << "a windowed platform brings input with it";
    }
    // SDL copies the event into its queue, so callers may clear and reuse the same variable at
    // once. Input changes when the next world.step pumps the queue.
    void push(SDL_Event e) { SDL_PushEvent(&e); }

    World world;
    Platform* platform = nullptr;
    Input* input = nullptr;
};

TEST_F(Desktop, AppliesTheRequestedSizeAndQuality) {
    EXPECT_EQ(platform->screenWidth(), 320);
    EXPECT_EQ(platform->screenHeight(), 180);
    EXPECT_EQ(platform->qualityLevel(), 4);
    platform->setResolution(400, 240, false);
    world.step(1 / 60.f);
    EXPECT_EQ(platform->screenWidth(), 400);
    EXPECT_EQ(platform->screenHeight(), 240);
    EXPECT_FALSE(platform->fullscreen());
}

TEST_F(Desktop, ScenesKeepThePlayersWindowAndTheDrawableFollowsAResize) {
    struct Step {
        const char* source;  // a scene's request, or "player" for a resize by hand
        int w, h;
        int expectW, expectH;
    };
    // The menu asks for 1280 x 720 at every load, a level for the saved resolution.
    const Step steps[] = {
        {"menu", 1280, 720, 1280, 720},      {"resolution", 900, 506, 900, 506},
        {"menu", 1280, 720, 900, 506},       {"resolution", 900, 506, 900, 506},
        {"player", 1024, 768, 1024, 768},    {"menu", 1280, 720, 1024, 768},
        {"resolution", 900, 506, 1024, 768}, {"resolution", 1280, 720, 1280, 720},
    };
    // The rows share one window and run in order, so each expectation depends on the rows before
    // it. The third row repeats the menu's 1280 x 720 and leaves 900 x 506 alone; the last differs
    // from the previous "resolution" request and is applied.
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.source) + " " + std::to_string(s.w) + " x " + std::to_string(s.h));
        if (std::string(s.source) == "player") {
            // Resizing through SDL goes round the platform, which has to pick up the new size by
            // itself during the step below.
            SDL_Window* win = SDL_GL_GetCurrentWindow();
            ASSERT_NE(win, nullptr);
            SDL_SetWindowSize(win, s.w, s.h);
        } else {
            platform->requestScreenSize(s.source, s.w, s.h);
        }
        world.step(1 / 60.f);
        EXPECT_EQ(platform->screenWidth(), s.expectW);
        EXPECT_EQ(platform->screenHeight(), s.expectH);
        EXPECT_FALSE(platform->fullscreen());
    }
}

TEST_F(Desktop, FullScreenOnAndOffReturnsToTheWindow) {
    // Differs from the fixture's 320 x 180, so coming back to the opening size instead of the
    // latest window size would fail.
    platform->setResolution(400, 240, false);
    platform->setFullscreen(true);
    world.step(1 / 60.f);
    EXPECT_TRUE(platform->fullscreen());
    EXPECT_TRUE(SDL_GetWindowFlags(SDL_GL_GetCurrentWindow()) & SDL_WINDOW_FULLSCREEN);
    platform->setFullscreen(false);
    world.step(1 / 60.f);
    EXPECT_FALSE(SDL_GetWindowFlags(SDL_GL_GetCurrentWindow()) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(platform->screenWidth(), 400);
    EXPECT_EQ(platform->screenHeight(), 240);
}

TEST_F(Desktop, PumpFeedsKeysMouseAndFingers) {
    Probe* probe = world.createObject("Probe")->addComponent<Probe>();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_SPACE;
    push(e);
    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 10;
    e.motion.y = 20;
    push(e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 2;
    push(e);
    world.step(1 / 60.f);
    EXPECT_TRUE(probe->spaceDown);
    EXPECT_TRUE(input->getKey("space"));
    // SDL counts y from the top, so 20 becomes 180 - 1 - 20 = 159; the 1 puts the bottom row at 0
    // and the top row at 179.
    EXPECT_EQ(input->mousePosition(), vec2(10, 180 - 1 - 20)) << "origin at the bottom-left";
    EXPECT_GT(probe->scroll, 0.f);

    e = {};
    e.type = SDL_KEYUP;
    e.key.keysym.sym = SDLK_SPACE;
    push(e);
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 7;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    push(e);
    world.step(1 / 60.f);
    EXPECT_TRUE(probe->spaceUp);
    EXPECT_FALSE(input->getKey("Space"));
    ASSERT_EQ(input->touchCount(), 1);
    EXPECT_EQ(input->touches()[0].fingerId, 7);
    // SDL gives finger positions as fractions of the window: 0.5 x 320 = 160, and 0.25 x 180 = 45
    // from the top, which is 135 from the bottom.
    EXPECT_EQ(input->touches()[0].position, vec2(160, 135));
    EXPECT_EQ(input->touches()[0].phase, TouchPhase::Began);
}

TEST_F(Desktop, ClosingTheWindowQuits) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    push(e);
    world.step(1 / 60.f);
    EXPECT_TRUE(world.quitRequested());
    EXPECT_EQ(world.exitCode(), 0);
}

}  // namespace
