/*
 * Draws an ImGui draw list into a texture of its own and later copies that texture into the frame,
 * and provides draw-list callbacks that switch blending and stencil state. A RenderTarget is sized
 * by create, filled by render from a list started with begin_offscreen_list, and put into the
 * frame by add_copy, which queues a blit in another list. SavedState wraps the GL work in create
 * and render so that the caller's bindings, viewport, clear colour and scissor switch come back
 * afterwards. Every framebuffer call goes through gl_calls(), so create fails while
 * load_offscreen_calls is false.
 */
#include "launcher/offscreen.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui_impl_opengl3.h>

#include "launcher/gl_calls.h"

namespace launcher {
namespace {

// Keeps the caller's framebuffer, viewport, texture, clear colour and
// scissor switch, and puts them back when it goes.
class SavedState {
 public:
  // The state is read here and written back by the destructor when the scope ends, after every GL
  // call made in that scope.
  SavedState() {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer_);
    glGetIntegerv(GL_VIEWPORT, viewport_);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_);
    scissor_ = glIsEnabled(GL_SCISSOR_TEST);
  }
  ~SavedState() {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
    gl_calls()->bind_framebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer_));
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glClearColor(clear_[0], clear_[1], clear_[2], clear_[3]);
    if (scissor_) {
      glEnable(GL_SCISSOR_TEST);
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
  }
  SavedState(const SavedState&) = delete;
  SavedState& operator=(const SavedState&) = delete;

 private:
  GLint texture_ = 0;
  GLint framebuffer_ = 0;
  GLint viewport_[4] = {};
  GLfloat clear_[4] = {};
  GLboolean scissor_ = GL_FALSE;
};

}  // namespace

bool load_offscreen_calls() { return gl_calls() != nullptr; }

RenderTarget::~RenderTarget() { release(); }

// Each handle is zeroed once deleted, so release can run repeatedly: create calls it first and the
// destructor calls it again.
void RenderTarget::release() {
  if (texture_ != 0) {
    GLuint texture = texture_;
    glDeleteTextures(1, &texture);
    texture_ = 0;
  }
  if (framebuffer_ != 0) {
    GLuint framebuffer = framebuffer_;
    gl_calls()->delete_framebuffers(1, &framebuffer);
    framebuffer_ = 0;
  }
  width_ = height_ = 0;
}

ImTextureID RenderTarget::texture() const {
  // The GL name is widened through intptr_t to fit the pointer-sized ImTextureID; it is 0 when
  // nothing is created.
  return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture_));
}

bool RenderTarget::create(int width, int height) {
  // Frees any earlier texture and framebuffer first, so a failed create leaves no old contents
  // behind.
  release();
  if (!load_offscreen_calls() || width <= 0 || height <= 0) return false;
  SavedState saved;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  texture_ = texture;
  glBindTexture(GL_TEXTURE_2D, texture);
  // A null pointer allocates storage only; nothing is uploaded, so the texture starts undefined
  // until the clear below.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  // One texel per pixel: nearest sampling hands the values over unchanged.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  GLuint framebuffer = 0;
  gl_calls()->gen_framebuffers(1, &framebuffer);
  framebuffer_ = framebuffer;
  gl_calls()->bind_framebuffer(GL_FRAMEBUFFER, framebuffer);
  gl_calls()->framebuffer_texture_2d(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool complete = gl_calls()->check_framebuffer_status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // On an incomplete framebuffer the handles stay set but width and height stay 0; release still
  // frees them.
  if (complete) {
    width_ = width;
    height_ = height;
    // Scissor is off so that the clear covers the whole texture and not only the caller's last
    // clip rectangle.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  return complete;
}

void RenderTarget::render(ImDrawList& list, ImVec2 origin, ImVec2 scale) {
  if (texture_ == 0) return;
  // Drops a trailing command with no elements, so the renderer is not handed an empty command.
  list._PopUnusedDrawCmd();
  SavedState saved;
  gl_calls()->bind_framebuffer(GL_FRAMEBUFFER, framebuffer_);
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.TotalVtxCount = list.VtxBuffer.Size;
  data.TotalIdxCount = list.IdxBuffer.Size;
  data.DisplayPos = origin;
  // The display size is given in list units, e.g. 800 pixels at scale 2 is 400 units from origin,
  // so the renderer maps that span onto the whole texture.
  data.DisplaySize = ImVec2(static_cast<float>(width_) / scale.x, static_cast<float>(height_) / scale.y);
  data.FramebufferScale = scale;
  ImGui_ImplOpenGL3_RenderDrawData(&data);
}

void RenderTarget::add_copy(ImDrawList* dl) const {
  dl->AddCallback(
      [](const ImDrawList*, const ImDrawCmd* cmd) {
        // The callback runs only when the renderer reaches it, with this as user data, so the
        // target must still exist while the frame is rendered.
        const auto* self = static_cast<const RenderTarget*>(cmd->UserCallbackData);
        if (self->framebuffer_ == 0) return;
        const ImGuiIO& io = ImGui::GetIO();
        const ImVec2 d0 = ImGui::GetMainViewport()->Pos;
        const ImVec2 s = io.DisplayFramebufferScale;
        // The clip rectangle in the frame's pixels (rows from the bottom),
        // as the renderer projects it.
        const ImVec4& c = cmd->ClipRect;
        // E.g. a clip left edge of 100, a viewport at 0 and scale 2 give x0 = 200 pixels.
        const int x0 = static_cast<int>((c.x - d0.x) * s.x), x1 = static_cast<int>((c.z - d0.x) * s.x);
        const int y0 = static_cast<int>((c.y - d0.y) * s.y), y1 = static_cast<int>((c.w - d0.y) * s.y);
        GLint read_framebuffer = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer);
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glEnable(GL_SCISSOR_TEST);
        // Rows are flipped using the target's own height; the whole texture is blitted to the same
        // pixel positions, and the scissor keeps only the clip rectangle.
        glScissor(x0, self->height_ - y1, x1 - x0, y1 - y0);
        // Only the read binding changes; drawing still goes to the framebuffer the renderer had
        // bound, and the read binding is put back after.
        gl_calls()->bind_framebuffer(GL_READ_FRAMEBUFFER, self->framebuffer_);
        gl_calls()->blit_framebuffer(0, 0, self->width_, self->height_, 0, 0, self->width_, self->height_,
                                     GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl_calls()->bind_framebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_framebuffer));
        if (!scissor) glDisable(GL_SCISSOR_TEST);
      },
      const_cast<RenderTarget*>(this));
}

void begin_offscreen_list(ImDrawList& list, ImVec2 p0, ImVec2 p1) {
  // The font texture and clip rectangle are pushed so that the first command has a texture and
  // clip to use.
  list._ResetForNewFrame();
  list.PushTextureID(ImGui::GetIO().Fonts->TexID);
  list.PushClipRect(p0, p1);
}

void blend_none(const ImDrawList*, const ImDrawCmd*) { glDisable(GL_BLEND); }

void blend_premultiplied(const ImDrawList*, const ImDrawCmd*) {
  // Sets only the function and leaves GL_BLEND as it is, so it follows blend_gui, not blend_none.
  gl_calls()->blend_func_separate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void blend_gui(const ImDrawList*, const ImDrawCmd*) {
  glEnable(GL_BLEND);
  gl_calls()->blend_func_separate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

bool has_stencil() {
  int bits = 0;
  // False when SDL cannot answer as well as when the context has no stencil bits.
  return SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &bits) == 0 && bits > 0;
}

void stencil_mark(const ImDrawList*, const ImDrawCmd*) {
  // The stencil is cleared with scissor off so that the whole buffer becomes 0; later draws write
  // 1 where they cover, with colour writes off.
  GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  glStencilMask(0xFF);
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
}

void stencil_marked(const ImDrawList*, const ImDrawCmd*) {
  // Colour writes return and later draws pass only where the stencil holds 1, leaving it
  // unchanged.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_EQUAL, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

}  // namespace launcher
