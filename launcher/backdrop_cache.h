// The backdrop with its still layers kept in textures: the sky with the
// horizon glow, the scope's rings and ticks, and the scan lines with the
// vignette are drawn once per size of the work area (OpenGL render to texture
// through the GUI's OpenGL 3 renderer) and laid over each other around the
// moving layers (streaks, rotating arc) in draw_backdrop's order. The picture
// is draw_backdrop's within rounding; what it saves is the glow's twenty
// near-full-screen circles, the scan lines and the vignette every frame, which
// cost a software renderer hundreds of milliseconds.
#pragma once

#include <imgui.h>

#include <cstdint>

#include "launcher/screen.h"

namespace launcher {

class BackdropCache final : public BackdropPainter {
 public:
  // Needs the window's OpenGL context current and the GUI's OpenGL 3
  // renderer initialised, now and whenever paint, the frame's rendering or
  // the destructor run.
  BackdropCache();
  ~BackdropCache() override;
  BackdropCache(const BackdropCache&) = delete;
  BackdropCache& operator=(const BackdropCache&) = delete;

  // Called between the GUI's new-frame and render calls: renders the still
  // layers when the rectangle or the pixel scale changed since the last
  // call, then adds the frame's backdrop to `dl`. Where the textures cannot
  // be made (no framebuffer objects), draws the backdrop directly.
  void paint(ImDrawList* dl, ImVec2 p0, ImVec2 p1, float t) override;

  // How many times the still layers were rendered: once per size.
  int renders() const { return renders_; }
  // The layers are in textures (false: direct drawing).
  bool cached() const { return ok_; }

 private:
  struct Layer {
    uint32_t texture = 0;
  };
  bool render_layers(ImVec2 p0, ImVec2 p1, ImVec2 scale);
  bool render_layer(Layer& layer, int width, int height, ImVec2 p0, ImVec2 p1, ImVec2 scale,
                    void (*draw)(ImDrawList*, ImVec2, ImVec2));
  void release();

  bool loaded_ = false;  // the OpenGL functions beyond 1.1 were found
  bool ok_ = false;      // the layers below hold the current size
  uint32_t framebuffer_ = 0;
  Layer sky_, scope_, overlay_;
  ImVec2 p0_{0, 0}, p1_{0, 0}, scale_{0, 0};
  int renders_ = 0;
};

}  // namespace launcher
