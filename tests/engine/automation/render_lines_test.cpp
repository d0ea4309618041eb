// The renderer's scenario lines, run through the scenario runner.
#include "engine/automation/lines.h"
#include "engine/automation/scenario.h"
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/render/render.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace eng;

TEST(RenderScenarioLines, PrintObjectGivesPoseActivityAndShownRenderers) {
    registerRenderTypes(TypeRegistry::global());
    automation::registerRenderLines();
    Log::get().setEcho(false);
    World w;
    AppOptions o;
    o.headless = true;
    GameObject* rig = w.createObject("Rig");
    // The rig's 90 degree yaw turns the arrow's local (0, 1, 2) into (2, 1, 0). Added to (1, 2, 3)
    // that gives the 3.00 3.00 3.00 expected below.
    rig->transform().setPositionAndRotation({1, 2, 3}, eulerToQuat({0, 90, 0}));
    GameObject* arrow = w.createObject("Arrow", rig);
    arrow->transform().setLocalPosition({0, 1, 2});
    arrow->addComponent<MeshRenderer>();
    // Of the three renderers under the rig, this one is invisible and the one on Tip is disabled,
    // which leaves 1/3 shown. The count for Rig takes in its descendants.
    arrow->addComponent<MeshRenderer>()->visible = false;
    w.createObject("Tip", arrow)->addComponent<MeshRenderer>()->setEnabled(false);
    // The process id keeps test processes running side by side from overwriting each other's
    // script.
    std::string file = (std::filesystem::path(::testing::TempDir()) / ("print_" + std::to_string(getpid()) + ".txt")).string();
    struct Case { const char* script; int code; const char* line; };
    const Case cases[] = {
        {"print-object Rig/Arrow\n", 0, "object Rig/Arrow 3.00 3.00 3.00 90.0 active renderers 1/3"},
        {"print-object Rig\n", 0, "object Rig 1.00 2.00 3.00 90.0 active renderers 1/3"},
        {"test-hide-arrow\nprint-object Rig/Arrow\n", 0, "object Rig/Arrow 3.00 3.00 3.00 90.0 inactive renderers 0/3"},
        {"print-object Rig/Nothing\n", 1, "no object at \"Rig/Nothing\""},
    };
    // Returning an empty string reports success. The lambda refers to a local variable, so the
    // command may run only while this test does.
    automation::addCommand({"test-hide-arrow", 0, 0, nullptr, [&](automation::Runner&, const std::vector<std::string>&) {
                                arrow->setActive(false);
                                return std::string();
                            }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Log::get().clear();
        // Undoes the hiding done by an earlier case, so the order of the cases doesn't matter.
        arrow->setActive(true);
        std::ofstream(file) << c.script;
        EXPECT_EQ(automation::runScript(w, o, file), c.code);
        EXPECT_TRUE(Log::get().contains(c.line));
    }
    std::filesystem::remove(file);
}

}  // namespace
