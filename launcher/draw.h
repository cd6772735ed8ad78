// The screen's own drawing on the GUI's draw lists: the animated backdrop, the
// decorated display text, letter-spaced text, the panel frame, the progress
// bar and the key badge. No state of their own and no memory of their own:
// everything that moves follows the time passed in.
#pragma once

#include <imgui.h>

namespace launcher {

enum FancyStyle : int { kFancyNormal = 0, kFancyFocused = 1, kFancyDisabled = 2 };

// The animated backdrop over (p0, p1), every layer in its order.
void draw_backdrop(ImDrawList* dl, ImVec2 p0, ImVec2 p1, float t);

// The backdrop's layers one by one, for a painter that keeps still ones (all
// but the streaks and the arc depend on the rectangle only) in textures.
// Painted in this order they give draw_backdrop's picture: sky (gradients and
// horizon glow), streaks, scope (rings, cross and ticks), arc, scan lines,
// vignette. The ticks come after the arc in draw_backdrop; the two never
// overlap (the arc ends at 0.84 R + 3 px, the ticks start at 0.95 R), so the
// order of the two does not change the picture.
void draw_backdrop_sky(ImDrawList* dl, ImVec2 p0, ImVec2 p1);
void draw_backdrop_streaks(ImDrawList* dl, ImVec2 p0, ImVec2 p1, float t);
void draw_backdrop_scope(ImDrawList* dl, ImVec2 p0, ImVec2 p1);
void draw_backdrop_arc(ImDrawList* dl, ImVec2 p0, ImVec2 p1, float t);
void draw_backdrop_scan_lines(ImDrawList* dl, ImVec2 p0, ImVec2 p1);
void draw_backdrop_vignette(ImDrawList* dl, ImVec2 p0, ImVec2 p1);

// Draws `text` in font_display at `size` (capitals, small capitals for
// letters that are lower case and start no word). With no draw list it only
// measures. Returns (width, height).
ImVec2 draw_fancy_text(ImDrawList* dl, ImVec2 pos, float size, const char* text, int style, float t,
                       float small_caps);

// Each character on its own, `spacing` pixels apart. Returns the width.
float draw_spaced_text(ImDrawList* dl, ImFont* font, float size, ImVec2 pos, ImU32 col, const char* text,
                       float spacing);

void draw_panel_frame(ImDrawList* dl, ImVec2 p0, ImVec2 p1);

// At the current window's cursor, reserving its space like a widget; a width
// of zero or less is added to the available width.
void draw_progress_bar(float fraction, ImVec2 size, const char* overlay);

// A key cap with its label to the right. Returns the total width.
float draw_key_hint(ImDrawList* dl, ImVec2 pos, float height, const char* key, const char* label, ImU32 key_col);

}  // namespace launcher
