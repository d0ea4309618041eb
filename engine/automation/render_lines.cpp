// The renderer's scenario lines: "screenshot FILE" draws one more frame and writes it as a PNG;
// "print-object PATH" logs where an object is and whether it is shown.
#include "engine/automation/lines.h"
#include "engine/automation/scenario.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/render.h"

#include <cmath>
#include <cstdio>

namespace eng::automation {

void registerRenderLines() {
    automation::addCommand(automation::Command{
        "screenshot", 1, 1,
        [](const std::vector<std::string>& a) -> std::string {
            const std::string& f = a[0];
            if (f.size() < 5 || f.compare(f.size() - 4, 4, ".png") != 0) return "screenshot wants a FILE ending in .png";
            return "";
        },
        [](automation::Runner& run, const std::vector<std::string>& a) -> std::string {
            if (!run.windowed()) return "screenshot needs a window; this run is headless";
            Renderer* r = run.world().service<Renderer>();
            if (!r) return "screenshot: this run has no renderer";
            r->requestScreenshot(a[0]);
            run.frames(1);
            if (r->screenshotPending()) return "screenshot: no frame was drawn";
            return r->lastScreenshotError.empty() ? "" : "screenshot: " + r->lastScreenshotError;
        }});
    automation::addCommand(automation::Command{
        "print-object", 1, 1, nullptr,
        [](automation::Runner& run, const std::vector<std::string>& a) -> std::string {
            // Inactive objects too: a hidden arrow or a switched-off camera is worth printing.
            GameObject* go = run.world().findAny(a[0]);
            if (!go) return "no object at \"" + a[0] + "\"";
            vec3 p = go->transform().position();
            vec3 f = go->transform().forward();
            // Compass heading of the forward axis, as print-player gives it.
            float heading = glm::degrees(std::atan2(f.x, f.z));
            if (heading < 0) heading += 360;
            if (heading >= 359.95f) heading = 0;
            // Shown: enabled, visible and in an active hierarchy; out of every renderer in the tree.
            int shown = 0, total = 0;
            for (MeshRenderer* m : go->getComponentsInChildren<MeshRenderer>(true)) {
                ++total;
                shown += m->enabled() && m->visible && m->gameObject().activeInHierarchy();
            }
            char buf[512];
            std::snprintf(buf, sizeof buf, "object %s %.2f %.2f %.2f %.1f %s renderers %d/%d", a[0].c_str(), p.x, p.y,
                          p.z, heading, go->activeInHierarchy() ? "active" : "inactive", shown, total);
            logLine(buf);
            return "";
        }});
}

}  // namespace eng::automation
