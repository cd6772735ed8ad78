/*
 * Loads the launcher's OpenGL entry points through SDL once and caches the outcome, handing out
 * the table only when every call was found.
 */
#include "launcher/gl_calls.h"

#include <SDL.h>

namespace launcher {
namespace {

template <typename F>
bool load(F& f, const char* name) {
  f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
  return f != nullptr;
}

bool load_all(GlCalls& gl) {
  // && stops at the first name that is missing, leaving the later pointers null.
  return load(gl.gen_framebuffers, "glGenFramebuffers") && load(gl.delete_framebuffers, "glDeleteFramebuffers") &&
         load(gl.bind_framebuffer, "glBindFramebuffer") &&
         load(gl.framebuffer_texture_2d, "glFramebufferTexture2D") &&
         load(gl.check_framebuffer_status, "glCheckFramebufferStatus") &&
         load(gl.blend_func_separate, "glBlendFuncSeparate") && load(gl.blit_framebuffer, "glBlitFramebuffer");
}

}  // namespace

const GlCalls* gl_calls() {
  static GlCalls gl;
  // A failed load is remembered too, so later calls return null without trying again; the pointers
  // come from the context current at the first call.
  static int state = 0;  // 0 not tried, 1 loaded, -1 missing
  if (state == 0) state = load_all(gl) ? 1 : -1;
  return state > 0 ? &gl : nullptr;
}

}  // namespace launcher
