/*
 * Builds the launcher's look in the current Dear ImGui context: four fonts from embedded TrueType
 * data and a modified copy of the dark preset. use_launcher_look loads the fonts through
 * load_fonts, publishes them in the four global pointers the drawing code reads, then calls
 * apply_style; the pointers stay null until it runs.
 */
#include "launcher/style.h"

#include <imgui.h>

namespace launcher {

namespace fonts {
extern const unsigned char font_outfit_regular[];
extern const unsigned long font_outfit_regular_size;
extern const unsigned char font_outfit_bold[];
extern const unsigned long font_outfit_bold_size;
extern const unsigned char font_erica_one[];
extern const unsigned long font_erica_one_size;
}  // namespace fonts

// Null until use_launcher_look sets it; the font object itself belongs to the atlas.
ImFont* font_body = nullptr;
ImFont* font_bold = nullptr;
ImFont* font_small = nullptr;
ImFont* font_display = nullptr;

namespace {

ImFont* add_font(const unsigned char* data, unsigned long size, float pixels, const ImFontConfig& config) {
  // The atlas only reads the data (FontDataOwnedByAtlas is false).
  void* bytes = const_cast<unsigned char*>(data);
  return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(bytes, static_cast<int>(size), pixels, &config);
}

}  // namespace

LauncherFonts load_fonts(float scale) {
  ImFontConfig config;
  // The embedded arrays are static data the atlas must not free, so it only reads them; this is
  // what lets add_font cast away const.
  config.FontDataOwnedByAtlas = false;
  // Rasterises each glyph at twice its width, for smoother letters at fractional x positions.
  config.OversampleH = 2;
  LauncherFonts f;
  // Body is added first, so the atlas takes it as the default font. Sizes follow `scale`: 18 px at
  // a scale of 1.5 gives 27 px.
  f.body = add_font(fonts::font_outfit_regular, fonts::font_outfit_regular_size, 18.0f * scale, config);
  f.bold = add_font(fonts::font_outfit_bold, fonts::font_outfit_bold_size, 18.0f * scale, config);
  f.small = add_font(fonts::font_outfit_regular, fonts::font_outfit_regular_size, 15.0f * scale, config);
  f.display = add_font(fonts::font_erica_one, fonts::font_erica_one_size, 80.0f * scale, config);
  return f;
}

void use_launcher_look(float scale) {
  const LauncherFonts fonts = load_fonts(scale);
  font_body = fonts.body;
  font_bold = fonts.bold;
  font_small = fonts.small;
  font_display = fonts.display;
  apply_style();
}

void apply_style() {
  // The preset sets every colour; the lines below override only some of them.
  ImGui::StyleColorsDark();
  ImGuiStyle& s = ImGui::GetStyle();
  s.WindowPadding = ImVec2(0, 0);
  s.WindowBorderSize = 0;
  s.FramePadding = ImVec2(10, 6);
  s.ItemSpacing = ImVec2(10, 8);
  s.ChildRounding = 6;
  s.FrameRounding = 5;
  s.FrameBorderSize = 1;
  s.GrabRounding = 5;

  ImVec4* c = s.Colors;
  c[ImGuiCol_Text] = ImVec4(0.92f, 0.93f, 1.00f, 1.00f);
  c[ImGuiCol_TextDisabled] = ImVec4(0.45f, 0.48f, 0.65f, 1.00f);
  // Transparent window and child backgrounds let the backdrop painted behind the screen show
  // through.
  c[ImGuiCol_WindowBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_PopupBg] = ImVec4(0.03f, 0.04f, 0.18f, 0.97f);
  c[ImGuiCol_Border] = ImVec4(1.00f, 0.55f, 0.00f, 0.45f);
  c[ImGuiCol_FrameBg] = ImVec4(0.03f, 0.05f, 0.22f, 0.90f);
  c[ImGuiCol_FrameBgHovered] = ImVec4(0.07f, 0.10f, 0.36f, 0.90f);
  c[ImGuiCol_FrameBgActive] = ImVec4(0.10f, 0.13f, 0.45f, 0.90f);
  c[ImGuiCol_CheckMark] = ImVec4(1.00f, 0.80f, 0.20f, 1.00f);
  c[ImGuiCol_Button] = ImVec4(0.82f, 0.42f, 0.00f, 1.00f);
  c[ImGuiCol_ButtonHovered] = ImVec4(0.97f, 0.60f, 0.08f, 1.00f);
  c[ImGuiCol_ButtonActive] = ImVec4(1.00f, 0.75f, 0.20f, 1.00f);
  c[ImGuiCol_Separator] = ImVec4(1.00f, 0.55f, 0.00f, 0.35f);
  c[ImGuiCol_TextSelectedBg] = ImVec4(1.00f, 0.55f, 0.00f, 0.35f);
  c[ImGuiCol_NavHighlight] = ImVec4(1.00f, 0.80f, 0.20f, 1.00f);
}

}  // namespace launcher
