// The scenario lines that work the UI, run through the scenario runner's own command table.
#include "engine/automation/lines.h"
#include "engine/automation/scenario.h"
#include "tests/engine/ui/ui_fixture.h"

namespace uitest {
namespace {

class Lines : public UiFixture {
protected:
    // Each test gets a fresh world and runner, but the command table that findCommand reads
    // outlives the fixture. The static flag therefore lets registerUiLines run once per process,
    // whichever test comes first.
    void SetUp() override {
        UiFixture::SetUp();
        static bool registered = false;
        if (!registered) eng::automation::registerUiLines();
        registered = true;
        options.headless = true;
        runner = std::make_unique<eng::automation::Runner>(world, options);
    }
    // Runs one scenario line the way a script would: split it, find the command, check the
    // arguments, then run it. An empty result means success; otherwise it is the reason. The "bad
    // line: " prefix marks a refusal by the argument check, so a test can tell it from a command
    // that ran and failed.
    std::string run(const std::string& line) {
        std::vector<std::string> words;
        std::string w;
        // The added space closes the last word, which would otherwise be lost. Repeated spaces
        // yield no empty words.
        for (char c : line + " ") {
            if (c == ' ') {
                if (!w.empty()) words.push_back(w);
                w.clear();
            } else {
                w += c;
            }
        }
        // The line must hold at least one word, since at(0) throws on a blank one.
        const auto* cmd = eng::automation::findCommand(words.at(0));
        if (!cmd) return "unknown command";
        std::vector<std::string> args(words.begin() + 1, words.end());
        if (cmd->check)
            if (auto why = cmd->check(args); !why.empty()) return "bad line: " + why;
        return cmd->run(*runner, args);
    }
    eng::AppOptions options;
    std::unique_ptr<eng::automation::Runner> runner;
};

// Buy adds 1 and Under adds 100, so the single total shows which button was reached and how often.
TEST_F(Lines, ClickReachesOnlyWhatAFingerCouldReach) {
    int clicks = 0;
    auto* panel = rect("Panel", nullptr, {0.5f, 0.5f}, {0, 0}, {1280, 720});
    button("Buy", {0, 0}, {200, 80}, panel)->onClick.addListener([&] { clicks++; });
    button("Under", {300, 0})->onClick.addListener([&] { clicks += 100; });
    // Shares its centre with Under and is created later, so it takes the click there until it is
    // deactivated.
    auto* cover = rect("Popup", nullptr, {0.5f, 0.5f}, {300, 0}, {300, 300});
    cover->addComponent<ui::Image>();
    auto* off = button("Off", {2000, 0});
    (void)off;

    struct Case {
        std::string line, result;
        // The running total, not the clicks of this line: it stays at 1 after the first case
        // because refused clicks fire nothing.
        int clicks;
    };
    const Case cases[] = {
        {"click Canvas/Panel/Buy", "", 1},
        {"click Canvas/Under", "Canvas/Under is covered by Canvas/Popup", 1},
        {"click Canvas/Nowhere", "no object at Canvas/Nowhere", 1},
        {"click Canvas/Off", "Canvas/Off is off screen", 1},
        {"click", "bad line: needs the path of a UI object", 1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(run(c.line), c.result) << c.line;
        EXPECT_EQ(clicks, c.clicks) << c.line;
    }
    panel->setActive(false);
    EXPECT_EQ(run("click Canvas/Panel/Buy"), "Canvas/Panel/Buy is not visible (Canvas/Panel is hidden)");
    cover->setActive(false);
    EXPECT_EQ(run("click Canvas/Under"), "");
    // One click on Buy from the table plus the 100 of Under, now uncovered.
    EXPECT_EQ(clicks, 101);
}

// A press lasts beyond its own line until the matching release, so two controls can be down at
// once. A repeated press or release is refused with a message.
TEST_F(Lines, PressAndReleaseHoldControlsTogether) {
    auto* throttle = button("Throttle", {400, 0});
    auto* left = button("Left", {-400, 0});
    EXPECT_EQ(run("press Canvas/Throttle"), "");
    EXPECT_EQ(run("press Canvas/Left"), "");
    EXPECT_TRUE(throttle->pressed());
    EXPECT_TRUE(left->pressed());
    EXPECT_EQ(run("press Canvas/Left"), "Canvas/Left is already pressed");
    EXPECT_EQ(run("release Canvas/Throttle"), "");
    EXPECT_FALSE(throttle->pressed());
    // Letting go of one control must leave the other held.
    EXPECT_TRUE(left->pressed());
    EXPECT_EQ(run("release Canvas/Throttle"), "Canvas/Throttle is not pressed (press it first)");
    EXPECT_EQ(run("release Canvas/Left"), "");
    EXPECT_FALSE(left->pressed());
}

TEST_F(Lines, DragMovesFromTheCentreOverTheGivenTime) {
    auto* wheel = rect("Wheel", nullptr, {0, 0}, {190, 170}, {260, 260});
    wheel->addComponent<ui::Image>();
    auto* trig = wheel->addComponent<ui::EventTrigger>();
    int downs = 0, drags = 0, ups = 0;
    vec2 lastUp(0);
    trig->pointerDown.addListener([&] { downs++; });
    trig->drag.addListener([&] { drags++; });
    trig->pointerUp.addListener([&] {
        ups++;
        lastUp = trig->lastEvent.position;
    });
    // The arguments are the x and y offset and the seconds. The whole gesture is over when run
    // returns, so the counts can be read at once.
    EXPECT_EQ(run("drag Canvas/Wheel 120 -30 0.5"), "");
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_GE(drags, 25) << "one move a frame for half a second, less the moves inside the threshold";
    // The centre (190, 170) moved by (120, -30) ends at (310, 140).
    EXPECT_EQ(lastUp, vec2(310, 140));
    EXPECT_EQ(run("drag Canvas/Wheel left 0 1"), "bad line: drag: \"left\" is not a number");
}

// The wanted text may hold spaces: run splits it into several arguments, yet it is compared as one
// text and must match in full, so "100" alone fails.
TEST_F(Lines, ExpectationsReadActivityAndTexts) {
    auto* panel = rect("Result", nullptr, {0.5f, 0.5f}, {0, 0}, {400, 300});
    auto* coins = rect("Coins", panel, {0.5f, 0.5f}, {0, 0}, {400, 50})->addComponent<ui::Text>();
    coins->setText("Awarded Coins : 100");
    auto* btn = button("Next", {0, -100}, {200, 60}, panel);
    // The Text sits on a child of the button, so expecting NEXT at Canvas/Result/Next shows that
    // the search goes below the named object. Canvas/Result itself answers with Coins, the first
    // Text under it.
    rect("Label", &btn->gameObject(), {0.5f, 0.5f}, {0, 0}, {200, 60})->addComponent<ui::Text>()->setText("NEXT");
    struct Case {
        std::string line, result;
    };
    const Case cases[] = {
        {"expect-text Canvas/Result/Coins Awarded Coins : 100", ""},
        {"expect-text Canvas/Result/Coins 100", "Canvas/Result/Coins reads \"Awarded Coins : 100\", not \"100\""},
        {"expect-text Canvas/Result/Next NEXT", ""},
        {"expect-text Canvas/Result No text here", "Canvas/Result reads \"Awarded Coins : 100\", not \"No text here\""},
        {"expect-text Canvas/Missing x", "no object at Canvas/Missing"},
        {"expect-active Canvas/Result true", ""},
        {"expect-active Canvas/Result false", "Canvas/Result is active"},
        {"expect-active Canvas/Result maybe", "bad line: expect-active takes true or false, not \"maybe\""},
    };
    for (auto& c : cases) EXPECT_EQ(run(c.line), c.result) << c.line;
    panel->setActive(false);
    // Coins was never switched off itself; activity is judged through its parents, and the message
    // says so.
    EXPECT_EQ(run("expect-active Canvas/Result/Coins true"), "Canvas/Result/Coins is not active (a parent is hidden)");
    EXPECT_EQ(run("expect-active Canvas/Result/Coins false"), "");
}

}  // namespace
}  // namespace uitest
