// The OpenGL entry points for every GL-using module: through epoxy on the desktop (GL 3.3 core
// or GLES 3, whichever the driver gave), straight from the GLES 3 headers in the browser (WebGL 2).
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
namespace eng {
inline bool glIsDesktop() { return false; }
}  // namespace eng
#else
#include <epoxy/gl.h>
namespace eng {
inline bool glIsDesktop() { return epoxy_is_desktop_gl(); }
}  // namespace eng
#endif
