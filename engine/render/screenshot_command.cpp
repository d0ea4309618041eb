// The scenario line "screenshot FILE": draws one more frame and writes it as a PNG.
#include "engine/automation/scenario.h"
#include "engine/core/world.h"
#include "engine/render/render.h"

namespace eng {

void registerScreenshotCommand() {
    automation::addCommand(automation::Command{
        "screenshot", 1, 1,
        [](const std::vector<std::string>& a) -> std::string {
            const std::string& f = a[0];
            // The size test comes first, because size() - 4 would wrap on a shorter name; five
            // characters leave at least one before the ending. The match is case-sensitive, so
            // "a.PNG" is refused.
            if (f.size() < 5 || f.compare(f.size() - 4, 4, ".png") != 0) return "screenshot wants a FILE ending in .png";
            return "";
        },
        [](automation::Runner& run, const std::vector<std::string>& a) -> std::string {
            if (!run.windowed()) return "screenshot needs a window; this run is headless";
            Renderer* r = run.world().service<Renderer>();
            if (!r) return "screenshot: this run has no renderer";
            r->requestScreenshot(a[0]);
            run.frames(1);
            // A request still pending after the one frame means no draw served it, so the error
            // text is read only past this check.
            if (r->screenshotPending()) return "screenshot: no frame was drawn";
            return r->lastScreenshotError.empty() ? "" : "screenshot: " + r->lastScreenshotError;
        }});
}

}  // namespace eng
