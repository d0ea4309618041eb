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
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <map>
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
        for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
        if (padsReady_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        if (sensor_) SDL_SensorClose(sensor_);
        if (previousFrame_ && context_) glDeleteSync(previousFrame_);
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    bool open(World& world, const AppOptions& o, std::string* error) {
        world_ = &world;
        current = this;
#if defined(__GLIBC__)
        // glibc raises its threshold for handing a large block its own mapping to the largest
        // such block freed (up to 32 MB); from then on a software GL driver's compile buffers and
        // a scene load's big temporaries come from the heap, which keeps their pages. A fixed
        // threshold gives them back when freed (first launch over every scene: about 8 MB less at
        // the peak); the heap's top is kept up to 8 MB, so no frame gives pages back and touches
        // them anew.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
#endif
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
            return fail(error, std::string("no video: ") + SDL_GetError());
        initialised_ = true;
        // Controllers already plugged in arrive as "added" events too, so one path serves both.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) padsReady_ = true;
        else logWarn(std::string("platform: no game controllers: ") + SDL_GetError());
        if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0) {
            for (int i = 0; i < SDL_NumSensors(); ++i)
                if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
                    sensor_ = SDL_SensorOpen(i);
                    break;
                }
        }
        windowW_ = width_ = o.width;
        windowH_ = height_ = o.height;
        fullscreen_ = o.fullscreen;
        if (o.sizeGiven) notePlayerSized();

        // Full screen is entered once the window exists (applyWindow), the same way as from F11.
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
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
        offscreen_ = driver && std::string(driver) == "offscreen";
        finishEachFrame_ = offscreen_;
        phone = driver && (std::string(SDL_GetPlatform()) == "Android" || std::string(SDL_GetPlatform()) == "iOS");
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
        applyWindow();
        logLine(std::string("platform: ") + SDL_GetCurrentVideoDriver() + (fullscreen_ ? " full screen " : " window ") +
                std::to_string(width_) + " x " + std::to_string(height_) + ", " +
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        world.addSystem(&pump_);
        world.addSystem(&present_);
        return true;
    }

    bool windowed() const override { return true; }

    bool displaySize(int& width, int& height) const override {
        // The offscreen driver's display is a nominal 1024 x 768 with no screen behind it, so
        // nothing is held within it there.
        if (offscreen_) return false;
        SDL_Rect r{};
        int index = std::max(0, SDL_GetWindowDisplayIndex(window_));
        if (SDL_GetDisplayUsableBounds(index, &r) != 0 || r.w <= 0 || r.h <= 0) return false;
        width = r.w;
        height = r.h;
        return true;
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
        // The drawable is read every frame, so the picture follows a resize or a mode change
        // even when the window system reports it late or not at all.
        refreshSize();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_QUIT: w.quit(0); break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) noteResize();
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
                    vec2 p{e.tfinger.x * float(width_), (1.f - e.tfinger.y) * float(height_)};
                    if (e.type == SDL_FINGERDOWN) in->fingerDown(id, p);
                    else if (e.type == SDL_FINGERMOTION) in->fingerMove(id, p);
                    else in->fingerUp(id, p);
                }
                break;
            case SDL_CONTROLLERDEVICEADDED:
                if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                    SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
                    if (pads_.count(id)) SDL_GameControllerClose(pad);
                    else {
                        pads_[id] = pad;
                        const char* name = SDL_GameControllerName(pad);
                        logLine(std::string("platform: game controller connected: ") + (name ? name : "unnamed"));
                    }
                }
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                if (auto it = pads_.find(e.cdevice.which); it != pads_.end()) {
                    SDL_GameControllerClose(it->second);
                    pads_.erase(it);
                    logLine("platform: game controller disconnected");
                    if (in) in->releasePad();  // nothing stays held by a pad that went away
                }
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
                if (in)
                    if (const char* b = padButton(e.cbutton.button)) in->setPadButton(b, e.type == SDL_CONTROLLERBUTTONDOWN);
                break;
            case SDL_CONTROLLERAXISMOTION:
                if (in)
                    if (const char* a = padAxis(e.caxis.axis)) {
                        float v = float(e.caxis.value) / 32767.f;
                        // SDL's stick y grows downwards; ours grows up, like the screen.
                        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY || e.caxis.axis == SDL_CONTROLLER_AXIS_RIGHTY) v = -v;
                        in->setPadAxis(a, v);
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

    void applyWindow() override {
        if (!window_) return;
        bool now = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
        if (fullscreen_ && !now) {
            // With no window manager X11 does not grow the window for full screen, and only a
            // window-sized corner of the display would be drawn: cover the display first.
            SDL_Rect b{};
            if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &b) == 0 && b.w > 0 && b.h > 0) {
                SDL_SetWindowPosition(window_, b.x, b.y);
                SDL_SetWindowSize(window_, b.w, b.h);
            }
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else if (!fullscreen_ && now) {
            SDL_SetWindowFullscreen(window_, 0);
            SDL_SetWindowSize(window_, windowW_, windowH_);
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        } else if (!fullscreen_) {
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            if (w != windowW_ || h != windowH_) SDL_SetWindowSize(window_, windowW_, windowH_);
        }
        refreshSize();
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
    static const char* padButton(Uint8 b) {
        switch (b) {
        case SDL_CONTROLLER_BUTTON_A: return "A";
        case SDL_CONTROLLER_BUTTON_B: return "B";
        case SDL_CONTROLLER_BUTTON_X: return "X";
        case SDL_CONTROLLER_BUTTON_Y: return "Y";
        case SDL_CONTROLLER_BUTTON_BACK: return "Back";
        case SDL_CONTROLLER_BUTTON_GUIDE: return "Guide";
        case SDL_CONTROLLER_BUTTON_START: return "Start";
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return "LeftStick";
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return "RightStick";
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "LeftShoulder";
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "RightShoulder";
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return "Up";
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "Down";
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "Left";
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "Right";
        default: return nullptr;
        }
    }
    static const char* padAxis(Uint8 a) {
        switch (a) {
        case SDL_CONTROLLER_AXIS_LEFTX: return "LeftX";
        case SDL_CONTROLLER_AXIS_LEFTY: return "LeftY";
        case SDL_CONTROLLER_AXIS_RIGHTX: return "RightX";
        case SDL_CONTROLLER_AXIS_RIGHTY: return "RightY";
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return "LeftTrigger";
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return "RightTrigger";
        default: return nullptr;
        }
    }
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
    bool padsReady_ = false;
    bool finishEachFrame_ = false;
    GLsync previousFrame_ = nullptr;
    bool fail(std::string* error, const std::string& why) {
        if (error) *error = why;
        return false;
    }
    // Screen points are drawable pixels with their origin at the bottom-left; SDL reports the
    // mouse in window units, which differ from pixels on a high-density display.
    vec2 toScreen(int x, int y) const {
        float sx = pointW_ > 0 ? float(width_) / float(pointW_) : 1.f;
        float sy = pointH_ > 0 ? float(height_) / float(pointH_) : 1.f;
        return {float(x) * sx, float(height_) - 1.f - float(y) * sy};
    }
    void refreshSize() {
        SDL_GetWindowSize(window_, &pointW_, &pointH_);
        SDL_GL_GetDrawableSize(window_, &width_, &height_);
    }
    // A windowed size the game did not ask for is the player's (a window manager, a drag).
    void noteResize() {
        refreshSize();
        if (fullscreen_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) return;
        if (pointW_ != windowW_ || pointH_ != windowH_) {
            windowW_ = pointW_;
            windowH_ = pointH_;
            notePlayerSized();
        }
    }

public:
    static inline SdlPlatform* current = nullptr;  // the page's motion events find the window here
    World* world_ = nullptr;

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    SDL_Sensor* sensor_ = nullptr;
    bool initialised_ = false;
    int pointW_ = 0, pointH_ = 0;  // window size in SDL's units
    bool offscreen_ = false;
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
