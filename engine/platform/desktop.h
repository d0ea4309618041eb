// The SDL2 desktop backend: a window with an OpenGL 3.3 core (or GLES 3) context, the event pump
// feeding the Input service, and the buffer swap at the end of every frame.
#pragma once

#include "engine/platform/platform.h"

#include <memory>
#include <string>

namespace eng {

class World;
struct AppOptions;

/// Opens the window and its context; null with the reason in `error` when there is no display
/// or no usable OpenGL. Adds the pump and present systems to `world`.
std::unique_ptr<Platform> createDesktopPlatform(World& world, const AppOptions& options,
                                                std::string* error);

/// Installs the Platform service: plain when headless, else the SDL window (and Input).
void installPlatform(World& world, const AppOptions& options);

}  // namespace eng
