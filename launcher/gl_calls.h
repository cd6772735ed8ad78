// The OpenGL calls beyond 1.1 that the launcher's own drawing makes
// (framebuffer objects, separate blending, copies between framebuffers). Windows' opengl32 does not
// export them: they are taken from the driver through SDL on every system
// alike.
#pragma once

#include <SDL_opengl.h>

namespace launcher {

struct GlCalls {
  PFNGLGENFRAMEBUFFERSPROC gen_framebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC framebuffer_texture_2d = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status = nullptr;
  PFNGLBLENDFUNCSEPARATEPROC blend_func_separate = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blit_framebuffer = nullptr;
};

// The calls, loaded on first use from the current context's driver; null
// when one of them is missing.
const GlCalls* gl_calls();

}  // namespace launcher
