// The scenario lines that feed input: `key NAME down|up` and `tilt X Y Z`.
#include "engine/automation/lines.h"
#include "engine/automation/scenario.h"
#include "engine/core/parse.h"
#include "engine/core/world.h"
#include "engine/input/input.h"

#include <cmath>
#include <string>
#include <vector>

namespace eng {

namespace {

// Key names may hold spaces ("Left Ctrl"): everything before the last word is the name.
std::string keyName(const std::vector<std::string>& args) {
    std::string name;
    // An empty list or a single word gives "". Writing the bound as i + 1 < size, not i < size -
    // 1, keeps the unsigned count from wrapping on an empty list. {"Left", "Ctrl", "down"} gives
    // "Left Ctrl".
    for (size_t i = 0; i + 1 < args.size(); ++i) name += (i ? " " : "") + args[i];
    return name;
}

}  // namespace

}  // namespace eng

namespace eng::automation {

void registerInputLines() {
    automation::Command key;
    key.name = "key";
    key.minArgs = 2;
    // No upper limit, because an unquoted name may span several words: `key Left Ctrl down`
    // arrives as three arguments.
    key.maxArgs = -1;
    key.check = [](const std::vector<std::string>& a) -> std::string {
        if (a.size() < 2) return "key needs a key name and down or up";
        if (a.back() != "down" && a.back() != "up") return "key takes down or up, not \"" + a.back() + "\"";
        // A quoted empty word still counts as an argument, so `key "" down` passes the count of
        // two and is stopped here.
        if (keyName(a).empty()) return "key needs a key name";
        return "";
    };
    key.run = [](automation::Runner& r, const std::vector<std::string>& a) -> std::string {
        // The check has confined the last word to down or up, so whatever is not "down" is a
        // release. The line steps no frame itself, so several input lines in a row queue up before
        // time moves.
        installInput(r.world()).queueKey(keyName(a), a.back() == "down");
        return "";
    };
    automation::addCommand(std::move(key));

    // pad BUTTON down|up, pad AXIS VALUE: a game controller as SDL's layout names its parts.
    automation::Command pad;
    pad.name = "pad";
    pad.minArgs = 2;
    pad.maxArgs = 2;
    pad.check = [](const std::vector<std::string>& a) -> std::string {
        float v = 0;
        if (a.size() != 2) return "pad needs a button and down or up, or an axis and a value";
        if (Input::isPadButton(a[0]))
            return a[1] == "down" || a[1] == "up" ? "" : "pad " + a[0] + " takes down or up, not \"" + a[1] + "\"";
        if (!Input::isPadAxis(a[0]))
            return "pad: \"" + a[0] + "\" is no button (A B X Y Back Guide Start LeftStick RightStick LeftShoulder "
                   "RightShoulder Up Down Left Right) or axis (LeftX LeftY RightX RightY LeftTrigger RightTrigger)";
        // The number has to parse before v is compared. Both ends are accepted: -1 and 1 pass, 1.5
        // does not.
        if (!parseNumber(a[1], v) || v < -1 || v > 1) return "pad " + a[0] + " takes a value from -1 to 1, not " + a[1];
        return "";
    };
    pad.run = [](automation::Runner& r, const std::vector<std::string>& a) -> std::string {
        float v = 0;
        // A button becomes 1 or 0, so buttons and axes share one queue call. The parse result is
        // ignored because the check has already accepted the same word.
        if (Input::isPadButton(a[0])) v = a[1] == "down" ? 1.f : 0.f;
        else parseNumber(a[1], v);
        installInput(r.world()).queuePad(a[0], v);
        return "";
    };
    automation::addCommand(std::move(pad));

    automation::Command tilt;
    tilt.name = "tilt";
    tilt.minArgs = 3;
    tilt.maxArgs = 3;
    tilt.check = [](const std::vector<std::string>& a) -> std::string {
        float v = 0;
        if (a.size() != 3) return "tilt needs X Y Z in units of gravity";
        for (auto& s : a) {
            if (!parseNumber(s, v)) return "tilt: \"" + s + "\" is not a number";
            // The limit applies to each axis by itself and in both directions: -16 passes, 16.5
            // does not.
            if (std::fabs(v) > 16) return "tilt: " + s + " g is beyond any accelerometer";
        }
        return "";
    };
    tilt.run = [](automation::Runner& r, const std::vector<std::string>& a) -> std::string {
        vec3 v{0};
        // The run function receives only words, so they are parsed again. All three must be read
        // before anything is queued, so a failure queues no partial vector.
        for (int i = 0; i < 3; ++i)
            if (!parseNumber(a[i], v[i])) return "tilt: bad number";
        installInput(r.world()).queueAcceleration(v);
        return "";
    };
    automation::addCommand(std::move(tilt));
}

}  // namespace eng::automation
