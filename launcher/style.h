// The launcher's look: its four fonts and its colour style.
#pragma once

struct ImFont;

namespace launcher {

// Set once at start-up by the window, read by the screen's drawing.
extern ImFont* font_body;     // Outfit regular, 18 px; the default font
extern ImFont* font_bold;     // Outfit bold, 18 px
extern ImFont* font_small;    // Outfit regular, 15 px
extern ImFont* font_display;  // Erica One, 80 px: titles and the menu

struct LauncherFonts {
  ImFont* body = nullptr;
  ImFont* bold = nullptr;
  ImFont* small = nullptr;
  ImFont* display = nullptr;
};

// Adds the four embedded fonts to the current GUI context's atlas at their
// pixel sizes times `scale` (body first, so it is the default font). The
// atlas does not own the font data.
LauncherFonts load_fonts(float scale);

// The dark preset with the launcher's spacing, rounding and colours.
void apply_style();

// The launcher's look in the current GUI context: the fonts loaded at `scale`
// and set as font_body, font_bold, font_small and font_display, then the
// style applied. What the window, its tests and its benchmark start with.
void use_launcher_look(float scale);

}  // namespace launcher
