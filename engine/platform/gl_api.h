// The OpenGL entry points for every GL-using module: through epoxy on the desktop (GL 3.3 core
// or GLES 3, whichever the driver gave), straight from the GLES 3 headers in the browser (WebGL 2).
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
namespace eng {
inline bool glIsDesktop() { return false; }
inline bool glHasBaseInstance() { return false; }
}  // namespace eng
#else
#include <epoxy/gl.h>
namespace eng {
inline bool glIsDesktop() { return epoxy_is_desktop_gl(); }
/// Instanced draws may start at a base instance (glDrawElementsInstancedBaseInstance).
inline bool glHasBaseInstance() {
    return epoxy_is_desktop_gl() && (epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_base_instance"));
}
}  // namespace eng
#endif
