// The scenario-script runner behind `parking --headless --script FILE`.
//
// Every line is parsed and checked before the run starts (a bad line: exit 2 naming its line
// number). The runner itself has load, wait, frames, set-pref, expect-*, place, print-player and
// quit; the lines that drive the layers below (lines.h) sit beside it: click, press, release,
// drag, expect-active, expect-text for the UI, key and tilt for input, screenshot and
// print-object for the renderer. Other modules may add their own with addCommand.
//
//   place WHAT AT [DX DY DZ [YAW]]  set the active object tagged WHAT (its bodies at rest) at the
//       pose of the object tagged AT (or at path AT when it holds a "/"), moved DX DY DZ metres
//       and turned YAW degrees (positive: clockwise from above) in AT's own frame.
//   print-player      logs "player X Y Z HEADING SPEED" for the object tagged Player.
//   print-object PATH logs "object PATH X Y Z HEADING active|inactive renderers SHOWN/ALL" for the
//       object at PATH, active or not (SHOWN: enabled, visible renderers in an active hierarchy).
//       HEADING is the compass heading of the forward axis: 0 along +Z, 90 along +X.
// Exit 0 when every expectation holds, 1 naming the first that failed.
//
// Lines split into words on blanks; a word in double quotes keeps its blanks ("Garage Bus").
// A line whose first character (after blanks) is '#' is a comment; a '#' later in a line is
// text, so `expect-log Count: #3` means what it says. Commands whose last argument is a text
// (expect-log, expect-scene, load, set-pref ... text) join the remaining words with one blank.
// The run stops with 1 when the game quits by itself before the last line, and with the
// game's own code when it quits with one (a scene file that does not load gives 2).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace eng {
class World;
struct AppOptions;
}

namespace eng::automation {

class Runner;

struct Command {
    std::string name;
    int minArgs = 0;
    int maxArgs = 0;  ///< -1: any number (the rest of the line, split on spaces)
    /// Checks the arguments at parse time; returns an error text, or "" when they are fine.
    std::function<std::string(const std::vector<std::string>& args)> check;
    /// Runs the line; returns "" on success or the reason an expectation failed.
    std::function<std::string(Runner& runner, const std::vector<std::string>& args)> run;
};

/// Register a command (later registrations of a name replace earlier ones).
void addCommand(Command c);
const Command* findCommand(const std::string& name);

class Runner {
public:
    Runner(World& world, const AppOptions& options);
    World& world() { return world_; }
    const AppOptions& options() const { return options_; }
    /// Advance the world by whole frames at the run's frame time.
    void frames(int n);
    /// Advance game time by at least `seconds` (frames at the run's frame time; unscaled if paused).
    void seconds(float s);
    float frameTime() const;
    bool windowed() const;

private:
    World& world_;
    const AppOptions& options_;
};

/// Parse and run a script; returns the process exit code (0 pass, 1 failed expectation, 2 bad script).
int runScript(World& world, const AppOptions& options, const std::string& path);

}  // namespace eng::automation
