#include "launcher/backdrop_cache.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui_impl_opengl3.h>

#include <cstdint>

#include "launcher/draw.h"

namespace launcher {
namespace {

// The OpenGL calls beyond 1.1, which Windows' opengl32 does not export:
// taken from the driver through SDL on every system alike.
struct GlCalls {
  PFNGLGENFRAMEBUFFERSPROC gen_framebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC framebuffer_texture_2d = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status = nullptr;
  PFNGLBLENDFUNCSEPARATEPROC blend_func_separate = nullptr;
};
GlCalls gl;

template <typename F>
bool load(F& f, const char* name) {
  f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
  return f != nullptr;
}

bool load_gl_calls() {
  return load(gl.gen_framebuffers, "glGenFramebuffers") && load(gl.delete_framebuffers, "glDeleteFramebuffers") &&
         load(gl.bind_framebuffer, "glBindFramebuffer") &&
         load(gl.framebuffer_texture_2d, "glFramebufferTexture2D") &&
         load(gl.check_framebuffer_status, "glCheckFramebufferStatus") &&
         load(gl.blend_func_separate, "glBlendFuncSeparate");
}

// The translucent layers hold premultiplied colour: the renderer's blending
// (colour by source alpha, alpha by one) into a clear texture leaves
// colour × coverage in RGB and the coverage in A. Laid over the frame with
// "one, one minus source alpha" they give what drawing their shapes there
// would have given.
void blend_premultiplied(const ImDrawList*, const ImDrawCmd*) {
  gl.blend_func_separate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

ImTextureID texture_id(uint32_t texture) { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)); }

// A layer over (p0, p1). Texture rows run from the bottom up, so the top of
// the rectangle is the texture's last row.
void add_layer(ImDrawList* dl, uint32_t texture, ImVec2 p0, ImVec2 p1) {
  dl->AddImage(texture_id(texture), p0, p1, ImVec2(0, 1), ImVec2(1, 0));
}

void add_premultiplied_layer(ImDrawList* dl, uint32_t texture, ImVec2 p0, ImVec2 p1) {
  dl->AddCallback(blend_premultiplied, nullptr);
  add_layer(dl, texture, p0, p1);
  dl->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

// Whole pixels as the renderer counts them (it truncates).
int pixels(float length, float scale) { return static_cast<int>(length * scale); }

}  // namespace

BackdropCache::BackdropCache() { loaded_ = load_gl_calls(); }

BackdropCache::~BackdropCache() { release(); }

void BackdropCache::release() {
  for (Layer* layer : {&sky_, &scope_, &overlay_}) {
    if (layer->texture != 0) {
      GLuint texture = layer->texture;
      glDeleteTextures(1, &texture);
      layer->texture = 0;
    }
  }
  if (framebuffer_ != 0) {
    GLuint framebuffer = framebuffer_;
    gl.delete_framebuffers(1, &framebuffer);
    framebuffer_ = 0;
  }
  ok_ = false;
}

void BackdropCache::paint(ImDrawList* dl, ImVec2 p0, ImVec2 p1, float t) {
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  const bool same = p0.x == p0_.x && p0.y == p0_.y && p1.x == p1_.x && p1.y == p1_.y && scale.x == scale_.x &&
                    scale.y == scale_.y;
  if (!same) {
    p0_ = p0;
    p1_ = p1;
    scale_ = scale;
    ok_ = loaded_ && render_layers(p0, p1, scale);
    ++renders_;
  }
  if (!ok_) {
    draw_backdrop(dl, p0, p1, t);
    return;
  }
  add_layer(dl, sky_.texture, p0, p1);
  draw_backdrop_streaks(dl, p0, p1, t);
  add_premultiplied_layer(dl, scope_.texture, p0, p1);
  draw_backdrop_arc(dl, p0, p1, t);
  add_premultiplied_layer(dl, overlay_.texture, p0, p1);
}

bool BackdropCache::render_layers(ImVec2 p0, ImVec2 p1, ImVec2 scale) {
  release();
  const int width = pixels(p1.x - p0.x, scale.x);
  const int height = pixels(p1.y - p0.y, scale.y);
  if (width <= 0 || height <= 0) return false;
  GLuint framebuffer = 0;
  gl.gen_framebuffers(1, &framebuffer);
  framebuffer_ = framebuffer;
  const bool ok = render_layer(sky_, width, height, p0, p1, scale, draw_backdrop_sky) &&
                  render_layer(scope_, width, height, p0, p1, scale, draw_backdrop_scope) &&
                  render_layer(overlay_, width, height, p0, p1, scale, draw_backdrop_overlay);
  if (!ok) release();
  return ok;
}

bool BackdropCache::render_layer(Layer& layer, int width, int height, ImVec2 p0, ImVec2 p1, ImVec2 scale,
                                 void (*draw)(ImDrawList*, ImVec2, ImVec2)) {
  GLint previous_texture = 0, previous_framebuffer = 0;
  GLint previous_viewport[4] = {};
  GLfloat previous_clear[4] = {};
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_texture);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_framebuffer);
  glGetIntegerv(GL_VIEWPORT, previous_viewport);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, previous_clear);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);

  GLuint texture = 0;
  glGenTextures(1, &texture);
  layer.texture = texture;
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // One texel per pixel: nearest sampling keeps the layer's values exact.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_texture));

  gl.bind_framebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.framebuffer_texture_2d(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool complete = gl.check_framebuffer_status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    // The layer's shapes in a draw list of their own, rendered by the GUI's
    // renderer exactly as the frame's lists are.
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    list.PushClipRect(p0, p1);
    draw(&list, p0, p1);
    list._PopUnusedDrawCmd();
    ImDrawList* lists[] = {&list};
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.TotalVtxCount = list.VtxBuffer.Size;
    data.TotalIdxCount = list.IdxBuffer.Size;
    data.DisplayPos = p0;
    data.DisplaySize = ImVec2(p1.x - p0.x, p1.y - p0.y);
    data.FramebufferScale = scale;
    ImGui_ImplOpenGL3_RenderDrawData(&data);
  }
  gl.bind_framebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_framebuffer));
  glViewport(previous_viewport[0], previous_viewport[1], previous_viewport[2], previous_viewport[3]);
  glClearColor(previous_clear[0], previous_clear[1], previous_clear[2], previous_clear[3]);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  return complete;
}

}  // namespace launcher
