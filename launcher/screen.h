// The launcher's one screen: where its parts go for a work area of a given
// size. LauncherApp::draw_frame (screen.cpp) draws it.
#pragma once

#include <imgui.h>

#include <cstddef>

#include "launcher/app.h"
#include "launcher/builder/kit.h"

namespace launcher {

struct ScreenLayout {
  float header_height;   // title block: (x0, y0) to (x1, y0 + header_height)
  float footer_height;   // footer: (x0, y1 - footer_height) to (x1, y1)
  float content_bottom;  // bottom of the menu column and of the panel
  ImVec2 menu_min, menu_max;
  ImVec2 panel_min, panel_max;
};

ScreenLayout screen_layout(ImVec2 pos, ImVec2 size);

// What the parts of the screen that do not move depend on: the title, the
// menu's entries but the focused one (which bobs), the panel's frame and the
// footer. Two frames with equal StillScreens show the same still parts.
struct StillScreen {
  ImVec2 p0{0, 0}, p1{0, 0};              // the work area
  ImVec2 clip_min{0, 0}, clip_max{0, 0};  // the screen window's clip rectangle
  const char* labels[kMenuItemCount] = {};
  const char* values[kMenuItemCount] = {};  // "ON" / "OFF", or null
  int styles[kMenuItemCount] = {};           // FancyStyle of each entry
  int focus = -1;                            // left out; drawn every frame
  bool task_running = false;                 // the footer's Esc hint
};
bool same_still_screen(const StillScreen& a, const StillScreen& b);

// The still parts of the screen into `dl`, in the screen's order, clipped as
// the screen window clips them.
void draw_still_screen(ImDrawList* dl, const StillScreen& still);

// Paints the backdrop of each frame behind the screen, and may paint the
// screen's still parts with it. Without one, draw_frame draws both directly
// (draw_backdrop); the window sets one that keeps what does not move in
// textures (BackdropCache).
class BackdropPainter {
 public:
  virtual ~BackdropPainter() = default;
  // Adds the backdrop over (p0, p1) at time t to `dl` and, when `still` is
  // given, the still parts over it. Returns true when it painted them; false
  // leaves them to the caller.
  virtual bool paint(ImDrawList* dl, ImVec2 p0, ImVec2 p1, float t, const StillScreen* still) = 0;
};
// The painter of the frames to come (null: direct drawing). Not owned.
void use_backdrop_painter(BackdropPainter* painter);

// Holds the animation clock at `seconds` for the frames to come, so that two
// pictures of the screen can be compared pixel by pixel; a negative value
// lets it run again.
void hold_animation_clock(float seconds);

// The menu's base text size for a menu column of the given height.
float menu_base_size(float menu_height);

// The progress bar's text for a running task: its step and percentage, or
// "Cancelling..." once a cancel was asked for and until the work has
// stopped. Returns the fraction done.
inline constexpr size_t kProgressTextSize = 256;
float progress_text(LauncherApp& app, TaskKind kind, char (&out)[kProgressTextSize]);

// The Game section's explanation before the first installation with a build
// kit; the download of a compiler is mentioned only when the kit fetches one.
void install_explanation(const builder::BuildKit& kit, char* out, size_t size);

}  // namespace launcher
