// Drawing into textures with the GUI's own OpenGL 3 renderer, for the parts
// of the screen that are drawn once and laid into many frames (BackdropCache).
// Everything here needs the window's OpenGL context current and the renderer
// initialised.
#pragma once

#include <imgui.h>

#include <cstdint>

namespace launcher {

// True when the OpenGL calls beyond 1.1 that render targets need
// (framebuffer objects, separate blending) can be had from the driver.
bool load_offscreen_calls();

// A texture of its own size with a framebuffer drawing into it. Rows run
// from the bottom up, as OpenGL keeps them: a rectangle drawn at the top of
// the target is at the top of the texture's v range.
class RenderTarget {
 public:
  RenderTarget() = default;
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  // A fresh target of width × height pixels, fully transparent; false (and
  // nothing kept) when the driver refuses it.
  bool create(int width, int height);
  void release();
  explicit operator bool() const { return texture_ != 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  ImTextureID texture() const;

  // Renders `list` into the target as the frame's lists are rendered on
  // screen: GUI coordinates from `origin`, `scale` pixels per unit (the
  // display's framebuffer scale). Only the list's clip rectangles are
  // touched. The caller's framebuffer, viewport and texture stay bound.
  void render(ImDrawList& list, ImVec2 origin, ImVec2 scale);

  // Adds to `dl` a copy of the target into the frame, pixel for pixel,
  // where the target covers the whole display (made from the display's
  // origin at its scale), within the list's current clip rectangle. The
  // target must live until the list is rendered.
  void add_copy(ImDrawList* dl) const;

 private:
  uint32_t texture_ = 0;
  uint32_t framebuffer_ = 0;
  int width_ = 0;
  int height_ = 0;
};

// A draw list ready for drawing into a render target, as the GUI prepares
// its own: the font atlas bound, clipped to (p0, p1).
void begin_offscreen_list(ImDrawList& list, ImVec2 p0, ImVec2 p1);

// Blending for a texture laid over the frame: "none" replaces what is there
// (a layer that covers everything), "premultiplied" lays a target drawn with
// the renderer's blending into a clear texture, which holds colour times
// coverage, exactly as its shapes would have been drawn there. After either,
// add ImDrawCallback_ResetRenderState to return to the renderer's blending.
void blend_none(const ImDrawList*, const ImDrawCmd*);
void blend_premultiplied(const ImDrawList*, const ImDrawCmd*);
// The renderer's own blending back, the rest of its state untouched.
void blend_gui(const ImDrawList*, const ImDrawCmd*);

// Drawing limited to the pixels that some shapes cover, with the window's
// stencil buffer: stencil_mark clears it and makes the shapes drawn next
// mark the pixels they touch (and draw nothing else); stencil_marked lets
// the shapes drawn next change marked pixels only; the renderer's reset
// (ImDrawCallback_ResetRenderState) ends both.
bool has_stencil();
void stencil_mark(const ImDrawList*, const ImDrawCmd*);
void stencil_marked(const ImDrawList*, const ImDrawCmd*);

}  // namespace launcher
