#include "launcher/backdrop_cache.h"

#include "launcher/draw.h"

namespace launcher {
namespace {

// A layer over (p0, p1) with its own blending, the renderer's restored after
// it. The target's top rows are the texture's last ones.
void add_layer(ImDrawList* dl, const RenderTarget& layer, ImVec2 p0, ImVec2 p1, ImDrawCallback blending) {
  dl->AddCallback(blending, nullptr);
  dl->AddImage(layer.texture(), p0, p1, ImVec2(0, 1), ImVec2(1, 0));
  dl->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

// Renders one layer's shapes over (p0, p1) into `target`.
bool render_layer(RenderTarget& target, int width, int height, ImVec2 p0, ImVec2 p1, ImVec2 scale,
                  void (*draw)(ImDrawList*, ImVec2, ImVec2)) {
  if (!target.create(width, height)) return false;
  ImDrawList list(ImGui::GetDrawListSharedData());
  begin_offscreen_list(list, p0, p1);
  draw(&list, p0, p1);
  target.render(list, p0, scale);
  return true;
}

}  // namespace

void BackdropCache::paint(ImDrawList* dl, ImVec2 p0, ImVec2 p1, float t) {
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  const bool same = p0.x == p0_.x && p0.y == p0_.y && p1.x == p1_.x && p1.y == p1_.y && scale.x == scale_.x &&
                    scale.y == scale_.y;
  if (!same) {
    p0_ = p0;
    p1_ = p1;
    scale_ = scale;
    ok_ = render_layers(p0, p1, scale);
    ++renders_;
  }
  if (!ok_) {
    draw_backdrop(dl, p0, p1, t);
    return;
  }
  // The sky covers the whole area: it replaces what is there.
  add_layer(dl, sky_, p0, p1, blend_none);
  draw_backdrop_streaks(dl, p0, p1, t);
  draw_backdrop_scope(dl, p0, p1);
  draw_backdrop_arc(dl, p0, p1, t);
  add_layer(dl, scan_lines_, p0, p1, blend_premultiplied);
  draw_backdrop_vignette(dl, p0, p1);
}

bool BackdropCache::render_layers(ImVec2 p0, ImVec2 p1, ImVec2 scale) {
  // Whole pixels as the renderer counts them (it truncates).
  const int width = static_cast<int>((p1.x - p0.x) * scale.x);
  const int height = static_cast<int>((p1.y - p0.y) * scale.y);
  const bool ok = render_layer(sky_, width, height, p0, p1, scale, draw_backdrop_sky) &&
                  render_layer(scan_lines_, width, height, p0, p1, scale, draw_backdrop_scan_lines);
  if (!ok) {
    sky_.release();
    scan_lines_.release();
  }
  return ok;
}

}  // namespace launcher
