// The backdrop and the screen's still parts with what does not move kept in
// textures, drawn once per size of the work area and per state of the still
// parts (OpenGL render to texture through the GUI's OpenGL 3 renderer).
//
// Of the backdrop only the streaks and the rotating arc move. Two textures
// hold the rest: "sky" (gradients and horizon glow) and "frame", the whole
// picture without the moving shapes (sky, scope, scan lines, vignette, and
// the title, the menu's entries but the focused one, the panel's frame and
// the footer), drawn in the direct drawing's order.
//
// A frame lays "frame" over the whole area. The streaks and the arc then
// mark the pixels they touch in the window's stencil buffer, and only those
// pixels are drawn again as the direct drawing draws them: the sky, the
// streaks, the scope, the arc, and everything over them, each pixel from
// the same shapes blended in the same order. Of the still shapes only those
// near a moving one are sent again (Replay), so the cost is one copy of the
// area and the few pixels under the moving shapes. The focused entry and the panel's
// contents follow as usual.
#pragma once

#include <imgui.h>

#include <vector>

#include "launcher/offscreen.h"
#include "launcher/replay.h"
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

  // Called between the GUI's new-frame and render calls: renders the
  // textures when the rectangle, the pixel scale or the still parts changed
  // since the last call, then adds the frame's backdrop (and the still
  // parts, when given) to `dl`. Where the textures cannot be made (no
  // framebuffer objects, or a window without a stencil buffer), draws the
  // backdrop directly and leaves the still parts to the caller.
  bool paint(ImDrawList* dl, ImVec2 p0, ImVec2 p1, float t, const StillScreen* still) override;

  // How many times the textures were rendered: once per size and state.
  int renders() const { return renders_; }
  // The textures are in use (false: direct drawing).
  bool cached() const { return ok_; }

 private:
  bool render_layers(ImVec2 p0, ImVec2 p1, ImVec2 scale, const StillScreen* still);

  bool ok_ = false;  // the textures hold the current key
  RenderTarget sky_, frame_;
  Replay scope_, over_;       // the shapes under and over the arc
  std::vector<ImVec4> boxes_;  // around this frame's moving shapes
  ImVec2 d0_{0, 0}, d1_{0, 0};  // the display, which the textures cover
  ImVec2 p0_{0, 0}, p1_{0, 0}, scale_{0, 0};
  bool has_still_ = false;
  StillScreen still_;
  int renders_ = 0;
};

}  // namespace launcher
