// The backdrop with its costly still layers kept in textures: the sky with
// the horizon glow (twenty near-full-screen circles) and the scan lines (a
// thin rectangle every third row) are drawn once per size of the work area
// (OpenGL render to texture through the GUI's OpenGL 3 renderer) and laid
// under and over the layers drawn every frame, in draw_backdrop's order:
// sky, streaks, scope, rotating arc, scan lines, vignette. The scope (thin
// lines) and the vignette (four gradient bands) cost little drawn directly,
// less than a texture laid over the whole area.
//
// The picture is draw_backdrop's within one unit of rounding per channel: the
// sky is opaque and replaces what is under it exactly, and the scan lines are
// one translucent shape deep, so laying them over the frame with
// premultiplied colour computes what drawing them there computes, rounded
// once in another way. (Layers several translucent shapes deep would round
// apart further, and the glow's circles and the texts are many deep.)
#pragma once

#include <imgui.h>

#include "launcher/offscreen.h"
#include "launcher/screen.h"

namespace launcher {

class BackdropCache final : public BackdropPainter {
 public:
  // Needs the window's OpenGL context current and the GUI's OpenGL 3
  // renderer initialised, now and whenever paint, the frame's rendering or
  // the destructor run.
  BackdropCache() = default;
  ~BackdropCache() override = default;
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
  bool render_layers(ImVec2 p0, ImVec2 p1, ImVec2 scale);

  bool ok_ = false;  // the layers hold the current size
  RenderTarget sky_, scan_lines_;
  ImVec2 p0_{0, 0}, p1_{0, 0}, scale_{0, 0};
  int renders_ = 0;
};

}  // namespace launcher
