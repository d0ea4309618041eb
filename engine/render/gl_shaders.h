// GLSL programs of the renderer. Sources are written once for both GL 3.3 core and GLES 3; the
// version line is picked from the context.
#pragma once

#include "engine/platform/gl_api.h"

#include <string>
#include <unordered_map>

namespace eng::gl {

enum class Surface { Standard, Diffuse, Water, Unlit, Emissive, Count };
Surface surfaceFor(const std::string& shaderName);

class Program {
public:
    bool build(const std::string& vertex, const std::string& fragment, const std::string& defines,
               const std::string& label);
    void destroy();
    GLuint id = 0;
    /// Cached look-up; -1 for a uniform the compiler removed.
    GLint loc(const char* name);

private:
    std::unordered_map<std::string, GLint> locations_;
};

/// The "#version" line for the current context, and SCREEN_SPACE: the interpolation qualifier
/// for what varies across a quad or triangle drawn flat on the screen (no perspective to
/// correct for, which a software renderer would still divide out for every pixel; WebGL 2 has no
/// such qualifier, and there it is the default).
const char* versionLine();

extern const char* kSurfaceVertex;
extern const char* kSurfaceFragment;
extern const char* kDepthVertex;
extern const char* kDepthFragment;
extern const char* kFullscreenVertex;
extern const char* kBrightFragment;
extern const char* kBlurFragment;
extern const char* kCompositeFragment;
extern const char* kStretchFragment;

constexpr int kMaxLights = 8;

}  // namespace eng::gl
