#include "launcher/backdrop_cache.h"

#include <algorithm>
#include <cmath>

#include "launcher/draw.h"

namespace launcher {
namespace {

// The part (a, b) of a texture that covers the display (d0, d1), laid at
// (a, b). The target's top rows are the texture's last ones.
void add_part(ImDrawList* dl, ImVec2 d0, ImVec2 d1, ImVec2 a, ImVec2 b) {
  const float w = d1.x - d0.x, h = d1.y - d0.y;
  dl->PrimReserve(6, 4);
  dl->PrimRectUV(a, b, ImVec2((a.x - d0.x) / w, 1.0f - (a.y - d0.y) / h),
                 ImVec2((b.x - d0.x) / w, 1.0f - (b.y - d0.y) / h), IM_COL32_WHITE);
}

// What lies over the streaks and the arc: the scan lines, the vignette and,
// when given, the screen's still parts.
void draw_over_moving(ImDrawList* dl, ImVec2 p0, ImVec2 p1, const StillScreen* still) {
  draw_backdrop_scan_lines(dl, p0, p1);
  draw_backdrop_vignette(dl, p0, p1);
  if (still != nullptr) draw_still_screen(dl, *still);
}

// Renders what `draw` adds to a list over (p0, p1) into `target`, which
// covers the display from d0 (the same pixels as the window's, so that the
// shapes are rasterised as the window rasterises them).
template <typename Draw>
void render_list(RenderTarget& target, ImVec2 d0, ImVec2 p0, ImVec2 p1, ImVec2 scale, Draw&& draw) {
  ImDrawList list(ImGui::GetDrawListSharedData());
  begin_offscreen_list(list, p0, p1);
  draw(&list);
  target.render(list, d0, scale);
}

// Keeps what `draw` adds to a list over (p0, p1) in `replay`.
template <typename Draw>
void keep_list(Replay& replay, ImVec2 p0, ImVec2 p1, Draw&& draw) {
  ImDrawList list(ImGui::GetDrawListSharedData());
  begin_offscreen_list(list, p0, p1);
  draw(&list);
  replay.keep(list);
}

}  // namespace

bool BackdropCache::paint(ImDrawList* dl, ImVec2 p0, ImVec2 p1, float t, const StillScreen* still) {
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 scale = io.DisplayFramebufferScale;
  const ImVec2 d0 = ImGui::GetMainViewport()->Pos;
  const ImVec2 d1(d0.x + io.DisplaySize.x, d0.y + io.DisplaySize.y);
  const bool same = d0.x == d0_.x && d0.y == d0_.y && d1.x == d1_.x && d1.y == d1_.y && p0.x == p0_.x && p0.y == p0_.y && p1.x == p1_.x && p1.y == p1_.y && scale.x == scale_.x &&
                    scale.y == scale_.y && has_still_ == (still != nullptr) &&
                    (still == nullptr || same_still_screen(*still, still_));
  if (!same) {
    d0_ = d0;
    d1_ = d1;
    p0_ = p0;
    p1_ = p1;
    scale_ = scale;
    has_still_ = still != nullptr;
    if (still != nullptr) still_ = *still;
    ok_ = render_layers(p0, p1, scale, still);
    ++renders_;
  }
  if (!ok_) {
    draw_backdrop(dl, p0, p1, t);
    return false;
  }
  // The still picture covers the whole area: it replaces what is there.
  frame_.add_copy(dl);
  // The pixels the moving shapes touch are drawn again as the direct
  // drawing draws them: the sky, every shape of the backdrop in its order,
  // then the still parts over them.
  dl->AddCallback(stencil_mark, nullptr);
  const int first_index = dl->IdxBuffer.Size;
  draw_backdrop_streaks(dl, p0, p1, t);
  draw_backdrop_arc(dl, p0, p1, t);
  boxes_of(*dl, first_index, boxes_);
  dl->AddCallback(stencil_marked, nullptr);
  // The sky under each box (the stencil keeps it to the marked pixels),
  // whole pixels of the texture as they are.
  dl->AddCallback(blend_none, nullptr);
  dl->PushTextureID(sky_.texture());
  for (const ImVec4& box : boxes_) {
    const ImVec2 a(std::max(p0.x, std::floor(box.x)), std::max(p0.y, std::floor(box.y)));
    const ImVec2 b(std::min(p1.x, std::ceil(box.z) + 1.0f), std::min(p1.y, std::ceil(box.w) + 1.0f));
    if (a.x < b.x && a.y < b.y) add_part(dl, d0, d1, a, b);
  }
  dl->PopTextureID();
  dl->AddCallback(blend_gui, nullptr);
  draw_backdrop_streaks(dl, p0, p1, t);
  scope_.add(dl, boxes_);
  draw_backdrop_arc(dl, p0, p1, t);
  over_.add(dl, boxes_);
  dl->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  return still != nullptr;
}

bool BackdropCache::render_layers(ImVec2 p0, ImVec2 p1, ImVec2 scale, const StillScreen* still) {
  // The display's pixels, counted as the renderer counts them (it
  // truncates).
  const ImVec2 d0 = d0_, d1 = d1_;
  const int width = static_cast<int>((d1.x - d0.x) * scale.x);
  const int height = static_cast<int>((d1.y - d0.y) * scale.y);
  bool ok = has_stencil() && sky_.create(width, height) && frame_.create(width, height);
  if (ok) {
    render_list(sky_, d0, p0, p1, scale, [&](ImDrawList* list) { draw_backdrop_sky(list, p0, p1); });
    // The direct drawing's shapes in its order, the moving ones left out.
    render_list(frame_, d0, p0, p1, scale, [&](ImDrawList* list) {
      draw_backdrop_sky(list, p0, p1);
      draw_backdrop_scope(list, p0, p1);
      draw_over_moving(list, p0, p1, still);
    });
    keep_list(scope_, p0, p1, [&](ImDrawList* list) { draw_backdrop_scope(list, p0, p1); });
    keep_list(over_, p0, p1, [&](ImDrawList* list) { draw_over_moving(list, p0, p1, still); });
  }
  if (!ok) {
    sky_.release();
    frame_.release();
  }
  return ok;
}

}  // namespace launcher
