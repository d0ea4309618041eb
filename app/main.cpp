// The game executable: parse the command line, install every linked module into one world, load
// the first scene and run frames until something asks to quit.
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/parse.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <memory>
#include <thread>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {

const char* kHelp =
    "usage: parking [options]\n"
    "  --headless            run with no window, GPU or sound, at a fixed frame time\n"
    "  --demo                the game plays its levels by itself (a shop screen); saves nothing\n"
    "  --scene NAME          start in this scene (default: build index 0)\n"
    "  --frames N            stop after N frames\n"
    "  --dt SECONDS          headless frame time (default 1/60)\n"
    "  --script FILE         play a scenario script (with --headless or windowed), exit 0/1/2\n"
    "  --prefs PATH          saved progress file (default under $XDG_DATA_HOME)\n"
    "  --log FILE            write the log to FILE instead of stderr\n"
    "  --ads SOURCE          adverts: house, none or scripted (default house)\n"
    "  --width W --height H  window size (default 1280 x 720)\n"
    "  --fullscreen          full screen window\n"
    "  --set KEY=VALUE       a setting for a module, from the table below\n"
    "  --components          list what scene files may use, and exit\n"
    "  --help                this text\n"
    "\n"
    "Keys: arrows / WASD drive, E start and Q stop the engine, B seat belt, Space handbrake, R reverse,\n"
    "C view, H guide, P or Escape pause and resume, F11 full screen, F12 screenshot. In menus the\n"
    "arrows move the outlined selection and Return presses it; Escape or Backspace goes back.\n"
    "With no display, run --headless, or set SDL_VIDEODRIVER=offscreen for a window with no screen.\n"
    "\n"
    "Settings (--set KEY=VALUE):\n";

// Hands back 2 so that main can report a bad command line and leave in one return statement. The
// message goes to stderr, which leaves stdout to --help and --components.
int usageError(const std::string& msg) {
    std::fprintf(stderr, "parking: %s (see --help)\n", msg.c_str());
    return 2;
}

// The assets beside the executable: an installed game keeps them in ../share/parking, a build
// tree one folder up. The running binary is found through /proc (argv[0] may be a bare name
// found on PATH); the working folder is the last resort.
std::string findAssets(const char* argv0) {
    // The override is taken as it stands, with no look for a scenes folder inside; a variable that
    // is set but empty counts as unset.
    if (const char* env = std::getenv("PARKING_ASSETS"); env && *env) return env;
    namespace fs = std::filesystem;
    // The error_code overloads report failure here instead of throwing, so a candidate folder that
    // cannot be examined is simply passed over.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Without /proc the path comes from argv[0], resolved against the working folder;
    // weakly_canonical accepts a path whose tail does not exist.
    if (ec) exe = fs::weakly_canonical(fs::path(argv0), ec);
    fs::path dir = exe.parent_path();
    // The order is the priority, and the first folder holding a scenes subfolder wins. For
    // /opt/game/bin/parking that means /opt/game/share/parking, /opt/game/bin/assets,
    // /opt/game/assets, then assets under the working folder.
    for (fs::path p : {dir.parent_path() / "share" / "parking", dir / "assets", dir.parent_path() / "assets",
                       fs::current_path(ec) / "assets"})
        if (fs::is_directory(p / "scenes", ec)) return p.string();
    return "assets";
}

}  // namespace

int main(int argc, char** argv) {
    eng::AppOptions opt;
    opt.headless = false;
    // Negative means no limit, which leaves 0 free to be a real count.
    long long frames = -1;
    bool listComponents = false;
    std::string logFile;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value. It captures i by reference, so the loop
        // skips what was consumed; at the end of the line it returns false and leaves out
        // untouched.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        double num = 0;
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            std::fputs(eng::settingsTable().c_str(), stdout);
            return 0;
        } else if (a == "--headless") {
            opt.headless = true;
        } else if (a == "--demo") {
            // Stored in the same map that --set fills. The choice of store after the loop looks
            // for the key alone, not its value, and gives way to an explicit --prefs.
            opt.extra["demo"] = "1";
        } else if (a == "--components") {
            // Only noted here, because the list needs the types registered first; a bad option
            // later on the line is still reported.
            listComponents = true;
        } else if (a == "--fullscreen") {
            opt.fullscreen = true;
        } else if (a == "--scene") {
            if (!value(opt.scene)) return usageError("--scene needs a name");
        } else if (a == "--script") {
            if (!value(opt.script)) return usageError("--script needs a file");
        } else if (a == "--prefs") {
            if (!value(opt.prefsPath)) return usageError("--prefs needs a path");
        } else if (a == "--log") {
            if (!value(logFile)) return usageError("--log needs a file");
        } else if (a == "--ads") {
            if (!value(opt.ads) || (opt.ads != "house" && opt.ads != "none" && opt.ads != "scripted"))
                return usageError("--ads takes house, none or scripted");
        } else if (a == "--frames") {
            if (!value(v) || !eng::parseNumber(v, num) || num < 0) return usageError("--frames needs a count");
            // The fraction is dropped, so 2.9 gives 2 frames.
            frames = (long long)num;
        } else if (a == "--dt") {
            if (!value(v) || !eng::parseNumber(v, num) || num <= 0 || num > 1) return usageError("--dt needs seconds in (0, 1]");
            opt.dt = float(num);
        } else if (a == "--width" || a == "--height") {
            // The range is tested on the double, before the narrowing to int. Either option may be
            // given alone, and the other dimension then keeps its default.
            if (!value(v) || !eng::parseNumber(v, num) || num < 64 || num > 16384) return usageError(a + " needs a size in pixels");
            (a == "--width" ? opt.width : opt.height) = int(num);
            opt.sizeGiven = true;
        } else if (a == "--set") {
            if (!value(v) || v.find('=') == std::string::npos) return usageError("--set needs KEY=VALUE");
            // Splits at the first equals sign, so a=b=c gives key a and value b=c, and a= gives an
            // empty value.
            std::string key = v.substr(0, v.find('=')), val = v.substr(v.find('=') + 1);
            // An empty answer means the setting is accepted; otherwise it is the reason, printed
            // without the pointer to --help.
            if (std::string why = eng::checkSetting(key, val); !why.empty()) {
                std::fprintf(stderr, "parking: %s\n", why.c_str());
                return 2;
            }
            // A key given twice keeps its last value.
            opt.extra[key] = val;
        } else {
            return usageError("unknown option " + a);
        }
    }

    // A demo plays on a store of its own, so a shop screen never changes anybody's progress.
    if (opt.extra.count("demo") && opt.prefsPath.empty()) opt.prefsPath = ":memory:";
    // Must come before describe(), which lists what the registry holds. The listing then exits
    // before any world or module exists.
    eng::registerAllTypes();
    if (listComponents) {
        for (auto& line : eng::TypeRegistry::global().describe()) std::printf("%s\n", line.c_str());
        return 0;
    }
    if (!logFile.empty() && !eng::Log::get().openFile(logFile))
        return usageError("cannot write the log file " + logFile);

    opt.assetsDir = findAssets(argv[0]);
    // On the heap: in a browser page the world outlives main, which returns to let the page run.
    auto worldOwner = std::make_unique<eng::World>();
    // Stays valid after worldOwner is moved into the browser loop, since the move hands over the
    // pointer and not the world itself.
    eng::World& world = *worldOwner;
    eng::installAllModules(world, opt);
    // Installing can itself ask to quit; the exit code then comes from the world and no scene is
    // loaded.
    if (world.quitRequested()) return world.exitCode();

    if (!opt.script.empty()) {
        const auto& runner = eng::scriptRunner();
        if (!runner) {
            eng::logError("this build has no scenario runner");
            return 2;
        }
        // The runner takes over from here with the world and the options; main's own scene load
        // and frame loop are not reached.
        return runner(world, opt);
    }

    // Also guards the front() call below, which needs at least one scene.
    if (world.scenes().empty()) {
        eng::logError("no scenes found under " + opt.assetsDir + "/scenes");
        return 2;
    }
    if (!opt.scene.empty()) {
        bool known = false;
        // The match is exact, case included.
        for (auto& s : world.scenes()) known |= s.name == opt.scene;
        if (!known) return usageError("no scene named " + opt.scene);
    }
    world.loadSceneNow(opt.scene.empty() ? world.scenes().front().name : opt.scene);
    if (world.quitRequested()) return world.exitCode();

#ifdef __EMSCRIPTEN__
    // A headless run uses the plain loop below even in a browser build, as its fixed step needs no
    // display timing.
    if (!opt.headless) {
        // A page gives the browser its frames back between ours: the loop is the browser's,
        // called at its display rate, and main returns at once.
        struct Loop {
            std::unique_ptr<eng::World> world;
            long long frames, done = 0;
            std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
        };
        // Main's locals are gone once it returns, so the world and the frame limit move to the
        // heap, where the callback reaches them through its void pointer.
        auto* loop = new Loop{std::move(worldOwner), frames};
        // A rate of 0 means the browser's own animation timing, and false makes this call return
        // instead of unwinding the stack, so the return below is reached.
        emscripten_set_main_loop_arg(
            [](void* arg) {
                auto* l = static_cast<Loop*>(arg);
                auto now = std::chrono::steady_clock::now();
                float dt = std::chrono::duration<float>(now - l->last).count();
                l->last = now;
                l->world->step(dt);
                // The count advances only when there is a limit: with 3 frames, done reaches 3
                // after the third step and the loop is cancelled.
                if (l->world->quitRequested() || (l->frames >= 0 && ++l->done >= l->frames)) emscripten_cancel_main_loop();
            },
            loop, 0, false);
        return 0;
    }
#endif
    using clock = std::chrono::steady_clock;
    // Read after the scene has loaded, so loading time does not swell the first frame's dt.
    auto last = clock::now();
    // A quit raised during a step ends the loop before the next one.
    for (long long n = 0; (frames < 0 || n < frames) && !world.quitRequested(); ++n) {
        if (opt.headless) {
            // Advances by the same dt however long the step really took, with no waiting: 120
            // frames at 1/60 play two game seconds as fast as the machine can.
            world.step(opt.dt);
            continue;
        }
        auto now = clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        world.step(dt);
    }
    return world.exitCode();
}
