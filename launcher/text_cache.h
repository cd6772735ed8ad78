// The screen's decorated texts that do not move, kept in a texture: each
// title, menu label and heading is drawn once (shadow, sixteen outline copies
// and fill per letter) into a slot of an atlas and laid into every frame as
// one small picture. A software renderer otherwise spends as much on those
// overlapping letters as on the rest of the screen.
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

#include "launcher/offscreen.h"
#include "launcher/screen.h"

namespace launcher {

class FancyTextCache final : public FancyTextPainter {
 public:
  // Needs the window's OpenGL context current and the GUI's OpenGL 3
  // renderer initialised whenever paint, the frame's rendering or the
  // destructor run.
  FancyTextCache() = default;
  FancyTextCache(const FancyTextCache&) = delete;
  FancyTextCache& operator=(const FancyTextCache&) = delete;

  // Adds the text to `dl` from the atlas, drawing it there first when this
  // text, size, style and position is new. Where the atlas cannot be had (no
  // framebuffer objects, a pixel scale that is not whole, a text larger than
  // the atlas), draws it directly.
  void paint(ImDrawList* dl, ImVec2 pos, float size, const char* text, int style, float small_caps) override;

  // Texts drawn into the atlas so far.
  int renders() const { return renders_; }

 private:
  struct Entry {
    std::string text;
    float size, small_caps;
    int style;
    ImVec2 pos, scale;
    ImVec2 slot;     // top left in the atlas, in GUI units
    ImVec2 box_min;  // the picture's place on screen: whole GUI units
    ImVec2 box_size;
  };
  const Entry* find(ImVec2 pos, float size, const char* text, int style, float small_caps, ImVec2 scale) const;
  const Entry* render(ImVec2 pos, float size, const char* text, int style, float small_caps, ImVec2 scale);
  bool place(ImVec2 size, ImVec2 atlas, ImVec2& slot);

  RenderTarget atlas_;
  bool unavailable_ = false;
  ImVec2 atlas_scale_{0, 0};
  std::vector<Entry> entries_;
  // Shelf packing: slots fill rows left to right; a row is as high as its
  // highest slot.
  float shelf_x_ = 0, shelf_y_ = 0, shelf_height_ = 0;
  int renders_ = 0;
};

}  // namespace launcher
