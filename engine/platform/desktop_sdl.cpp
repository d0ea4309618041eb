// The only file that includes SDL. Events are pumped in frameBegin (before the input system at
// order 100 reads them); the swap happens in a late frameEnd, after the renderer and the UI have
// drawn and any screenshot has read the back buffer.
#include "engine/platform/desktop.h"

#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/input/input.h"

#include <SDL.h>
#include "engine/platform/gl_api.h"
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

namespace eng {
namespace {

class SdlPlatform;

class PumpSystem : public System {
public:
    explicit PumpSystem(SdlPlatform& p) : p_(p) { order = -100; }
    void frameBegin(World& w) override;
private:
    SdlPlatform& p_;
};

class PresentSystem : public System {
public:
    explicit PresentSystem(SdlPlatform& p) : p_(p) { order = 10000; }
    void frameEnd(World& w) override;
private:
    SdlPlatform& p_;
};

class SdlPlatform : public Platform {
public:
    SdlPlatform() : pump_(*this), present_(*this) {}
    ~SdlPlatform() override {
        if (current == this) current = nullptr;
        if (sensor_) SDL_SensorClose(sensor_);
        if (previousFrame_ && context_) glDeleteSync(previousFrame_);
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    bool open(World& world, const AppOptions& o, std::string* error) {
        world_ = &world;
        current = this;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
            return fail(error, std::string("no video: ") + SDL_GetError());
        initialised_ = true;
        if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0) {
            for (int i = 0; i < SDL_NumSensors(); ++i)
                if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
                    sensor_ = SDL_SensorOpen(i);
                    break;
                }
        }
        width_ = o.width;
        height_ = o.height;
        fullscreen_ = o.fullscreen;

        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
        if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        // Desktop core profile first; GLES 3 for drivers (and later phones) that only have that.
        struct Attempt { int profile, major, minor; };
        for (Attempt a : {Attempt{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3}, Attempt{SDL_GL_CONTEXT_PROFILE_ES, 3, 0}}) {
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
            SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
            window_ = SDL_CreateWindow("Parking", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       width_, height_, flags);
            if (!window_) continue;
            context_ = SDL_GL_CreateContext(window_);
            if (context_) break;
            SDL_DestroyWindow(window_);
            window_ = nullptr;
        }
        if (!window_) return fail(error, std::string("no OpenGL window: ") + SDL_GetError());
        SDL_GL_MakeCurrent(window_, context_);
        // With no real surface to present, the driver only lets go of a frame's buffers once the
        // frame has finished; without waiting, memory grew by about a megabyte a frame. Waiting
        // for the frame before (a fence) bounds that as well, and lets the next frame's game and
        // draw calls run while the rasteriser finishes this one.
        const char* driver = SDL_GetCurrentVideoDriver();
        finishEachFrame_ = driver && std::string(driver) == "offscreen";
        bool vsync = o.extra.count("vsync") ? o.extra.at("vsync") != "0" : true;
        SDL_GL_SetSwapInterval(vsync ? 1 : 0);
        if (auto it = o.extra.find("quality"); it != o.extra.end()) {
            try { setQualityLevel(std::stoi(it->second)); } catch (...) {
                logWarn("platform: quality must be 0 to 5, not \"" + it->second + "\"");
            }
        } else if (softwareOnFewThreads()) {
            // A software renderer with few threads keeps 60 fps only at the lowest level; the
            // player can still pick more on the settings screen (and that choice is kept).
            setQualityLevel(0);
        }
        refreshSize();
        logLine(std::string("platform: ") + SDL_GetCurrentVideoDriver() + " window " +
                std::to_string(width_) + " x " + std::to_string(height_) + ", " +
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        world.addSystem(&pump_);
        world.addSystem(&present_);
        return true;
    }

    bool windowed() const override { return true; }

    void setResolution(int width, int height, bool fullscreen) override {
        if (width <= 0 || height <= 0) return Platform::setResolution(width, height, fullscreen);
        fullscreen_ = fullscreen;
        SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        if (!fullscreen) SDL_SetWindowSize(window_, width, height);
        refreshSize();
    }

    bool openURL(const std::string& url) override {
        if (!Platform::openURL(url)) return false;
        if (SDL_OpenURL(url.c_str()) != 0) {
            logWarn("platform: the system could not open " + url + ": " + SDL_GetError());
            return false;
        }
        return true;
    }

    void pump(World& w) {
        Input* in = w.service<Input>();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_QUIT: w.quit(0); break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) refreshSize();
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (in && !e.key.repeat)
                    in->setKey(SDL_GetKeyName(e.key.keysym.sym), e.type == SDL_KEYDOWN);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // Touches arrive as finger events; SDL's mouse copies of them would double up.
                if (in && e.button.which != SDL_TOUCH_MOUSEID) {
                    int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                          : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
                    in->setMousePosition(toScreen(e.button.x, e.button.y));
                    if (b >= 0) in->setMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
                }
                break;
            case SDL_MOUSEMOTION:
                if (in && e.motion.which != SDL_TOUCH_MOUSEID) in->setMousePosition(toScreen(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEWHEEL:
                if (in && e.wheel.which != SDL_TOUCH_MOUSEID)
                    in->addScroll(float(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y));
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                if (in) {
                    int id = int(e.tfinger.fingerId & 0x7fffffff);
                    vec2 p{e.tfinger.x * float(windowW_), (1.f - e.tfinger.y) * float(windowH_)};
                    if (e.type == SDL_FINGERDOWN) in->fingerDown(id, p);
                    else if (e.type == SDL_FINGERMOTION) in->fingerMove(id, p);
                    else in->fingerUp(id, p);
                }
                break;
            case SDL_SENSORUPDATE:
                if (in && sensor_ && e.sensor.which == SDL_SensorGetInstanceID(sensor_))
                    in->setSensorAcceleration({e.sensor.data[0], e.sensor.data[1], e.sensor.data[2]});
                break;
            default: break;
            }
        }
    }

    void present() {
        SDL_GL_SwapWindow(window_);
        if (!finishEachFrame_) return;
        if (previousFrame_) {
            glClientWaitSync(previousFrame_, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1'000'000'000));
            glDeleteSync(previousFrame_);
        }
        previousFrame_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();  // the fence starts on its way: the rasteriser works while the game goes on
    }

private:
    static bool softwareOnFewThreads() {
        const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        std::string name = r ? r : "";
        if (name.find("llvmpipe") == std::string::npos && name.find("softpipe") == std::string::npos) return false;
        unsigned threads = std::thread::hardware_concurrency();
        if (const char* env = std::getenv("LP_NUM_THREADS")) threads = unsigned(std::max(0, std::atoi(env)));
        return threads <= 4;
    }
    bool finishEachFrame_ = false;
    GLsync previousFrame_ = nullptr;
    bool fail(std::string* error, const std::string& why) {
        if (error) *error = why;
        return false;
    }
    // Screen points have their origin at the bottom-left.
    vec2 toScreen(int x, int y) const { return {float(x), float(windowH_ - 1 - y)}; }
    void refreshSize() {
        SDL_GetWindowSize(window_, &windowW_, &windowH_);
        SDL_GL_GetDrawableSize(window_, &width_, &height_);
    }

public:
    static inline SdlPlatform* current = nullptr;  // the page's motion events find the window here
    World* world_ = nullptr;

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    SDL_Sensor* sensor_ = nullptr;
    bool initialised_ = false;
    int windowW_ = 0, windowH_ = 0;
    PumpSystem pump_;
    PresentSystem present_;
};

void PumpSystem::frameBegin(World& w) { p_.pump(w); }
void PresentSystem::frameEnd(World&) { p_.present(); }

}  // namespace

#ifdef __EMSCRIPTEN__
// The browser's device motion (web/index.html), in m/s^2 as SDL's accelerometer reports it:
// the page has no SDL sensor, so it hands the readings over here.
extern "C" EMSCRIPTEN_KEEPALIVE void parking_device_motion(float x, float y, float z) {
    if (!SdlPlatform::current || !SdlPlatform::current->world_) return;
    if (Input* in = SdlPlatform::current->world_->service<Input>()) in->setSensorAcceleration({x, y, z});
}
#endif

std::unique_ptr<Platform> createDesktopPlatform(World& world, const AppOptions& options,
                                                std::string* error) {
    auto p = std::make_unique<SdlPlatform>();
    if (!p->open(world, options, error)) return nullptr;
    return p;
}

}  // namespace eng
