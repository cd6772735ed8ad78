/*
 * Caches decorated texts as pictures in one offscreen atlas texture. paint looks for an entry
 * matching text, size, style, small caps, position and pixel scale (find); on a miss render draws
 * the text into a throwaway draw list, measures its vertices, takes a shelf slot (place) and
 * renders it into the atlas. paint then adds one textured quad. A new pixel scale or a full atlas
 * discards every entry and starts over; when the atlas cannot be created, unavailable_ is set and
 * paint draws directly from then on.
 */
#include "launcher/text_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "launcher/draw.h"

namespace launcher {
namespace {

constexpr int kAtlasWidth = 2048;
constexpr int kAtlasHeight = 1024;

bool whole(float v) { return v >= 1.0f && std::floor(v) == v; }

}  // namespace

const FancyTextCache::Entry* FancyTextCache::find(ImVec2 pos, float size, const char* text, int style,
                                                  float small_caps, ImVec2 scale) const {
  // A linear search; position is part of the key, so the same text at another place is a separate
  // entry.
  for (const Entry& e : entries_) {
    if (e.size == size && e.style == style && e.small_caps == small_caps && e.pos.x == pos.x && e.pos.y == pos.y &&
        e.scale.x == scale.x && e.scale.y == scale.y && e.text == text) {
      return &e;
    }
  }
  return nullptr;
}

bool FancyTextCache::place(ImVec2 size, ImVec2 atlas, ImVec2& slot) {
  if (size.x > atlas.x || size.y > atlas.y) return false;
  // A slot that does not fit in the rest of the row starts a new row below the tallest slot of the
  // current one.
  if (shelf_x_ + size.x > atlas.x) {
    shelf_x_ = 0;
    shelf_y_ += shelf_height_;
    shelf_height_ = 0;
  }
  // False here means the atlas is full, even though the text would fit an empty one.
  if (shelf_y_ + size.y > atlas.y) return false;
  slot = ImVec2(shelf_x_, shelf_y_);
  shelf_x_ += size.x;
  shelf_height_ = std::max(shelf_height_, size.y);
  return true;
}

const FancyTextCache::Entry* FancyTextCache::render(ImVec2 pos, float size, const char* text, int style,
                                                    float small_caps, ImVec2 scale) {
  if (!atlas_ || atlas_scale_.x != scale.x || atlas_scale_.y != scale.y) {
    if (!atlas_.create(kAtlasWidth, kAtlasHeight)) {
      unavailable_ = true;
      return nullptr;
    }
    atlas_scale_ = scale;
    entries_.clear();
    shelf_x_ = shelf_y_ = shelf_height_ = 0;
  }
  // The letters are drawn where the screen has them, so that every rounding
  // to whole pixels falls as it does on screen; the finished vertices are
  // then moved by whole pixels into their slot.
  ImDrawList list(ImGui::GetDrawListSharedData());
  // A clip rectangle wide enough that nothing is cut while drawing at the text's screen position.
  begin_offscreen_list(list, ImVec2(-1e6f, -1e6f), ImVec2(1e6f, 1e6f));
  draw_fancy_text(&list, pos, size, text, style, 0.0f, small_caps);
  if (list.VtxBuffer.Size == 0) return nullptr;
  ImVec2 lo = list.VtxBuffer[0].pos, hi = lo;
  for (const ImDrawVert& v : list.VtxBuffer) {
    lo = ImVec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
    hi = ImVec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
  }
  // One unit of margin around the rounded-out vertex bounds keeps antialiased edges inside the
  // slot: x from 10.3 to 40.7 gives box_min 9 and a width of 42.
  const ImVec2 box_min(std::floor(lo.x) - 1.0f, std::floor(lo.y) - 1.0f);
  const ImVec2 box_size(std::ceil(hi.x) + 1.0f - box_min.x, std::ceil(hi.y) + 1.0f - box_min.y);
  // The atlas measured in GUI units: 2048 pixels at scale 2 is 1024 units wide.
  const ImVec2 atlas(static_cast<float>(kAtlasWidth) / scale.x, static_cast<float>(kAtlasHeight) / scale.y);
  ImVec2 slot;
  if (!place(box_size, atlas, slot)) {
    // Full: start the atlas again (the texts of the frames to come are
    // drawn into it anew).
    if (!atlas_.create(kAtlasWidth, kAtlasHeight)) {
      unavailable_ = true;
      return nullptr;
    }
    entries_.clear();
    shelf_x_ = shelf_y_ = shelf_height_ = 0;
    // Fails only for a text larger than the whole atlas; paint then draws it directly.
    if (!place(box_size, atlas, slot)) return nullptr;
  }
  // slot and box_min are both whole, so the shift is whole too and the rounding done at screen
  // position is kept.
  const ImVec2 shift(slot.x - box_min.x, slot.y - box_min.y);
  for (ImDrawVert& v : list.VtxBuffer) v.pos = ImVec2(v.pos.x + shift.x, v.pos.y + shift.y);
  for (ImDrawCmd& cmd : list.CmdBuffer) {
    cmd.ClipRect = ImVec4(slot.x, slot.y, slot.x + box_size.x, slot.y + box_size.y);
  }
  atlas_.render(list, ImVec2(0, 0), scale);
  ++renders_;
  // The entry stores its own copy of the text, so the caller's string need not outlive the call.
  entries_.push_back(Entry{text, size, small_caps, style, pos, scale, slot, box_min, box_size});
  return &entries_.back();
}

void FancyTextCache::paint(ImDrawList* dl, ImVec2 pos, float size, const char* text, int style, float small_caps) {
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  const Entry* e = nullptr;
  if (!unavailable_ && whole(scale.x) && whole(scale.y)) {
    e = find(pos, size, text, style, small_caps, scale);
    if (e == nullptr) e = render(pos, size, text, style, small_caps, scale);
  }
  if (e == nullptr) {
    draw_fancy_text(dl, pos, size, text, style, 0.0f, small_caps);
    return;
  }
  // A GUI unit is `scale` texture pixels; these turn GUI units into texture coordinates.
  const float u = scale.x / static_cast<float>(kAtlasWidth);
  const float v = scale.y / static_cast<float>(kAtlasHeight);
  // The atlas's top rows are the texture's last ones.
  const ImVec2 uv0(e->slot.x * u, 1.0f - e->slot.y * v);
  const ImVec2 uv1((e->slot.x + e->box_size.x) * u, 1.0f - (e->slot.y + e->box_size.y) * v);
  // The atlas picture is drawn between a callback that sets blending through blend_premultiplied
  // and one that resets the renderer's state for what follows.
  dl->AddCallback(blend_premultiplied, nullptr);
  dl->AddImage(atlas_.texture(), e->box_min,
               ImVec2(e->box_min.x + e->box_size.x, e->box_min.y + e->box_size.y), uv0, uv1);
  dl->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

}  // namespace launcher
