/*
 * Replay::keep flattens a draw list's indexed triangles into a plain vertex array and cuts them
 * into runs of up to 32 triangles. Each run records its bounding box, clip rectangle and texture.
 * Replay::add lays again only the runs whose bounds meet one of the given boxes, in their kept
 * order, with fresh sequential indices. boxes_of produces such boxes from a list's newest
 * triangles, merging neighbours that lie within 4 pixels of each other.
 */
#include "launcher/replay.h"

#include <algorithm>

namespace launcher {
namespace {

// Triangles per run: smaller runs skip more unneeded triangles in add, larger ones keep fewer
// boxes to test.
constexpr int kRunTriangles = 32;
constexpr float kNear = 4.0f;

bool meet(const ImVec4& a, const ImVec4& b) { return a.x <= b.z && b.x <= a.z && a.y <= b.w && b.y <= a.w; }

void widen(ImVec4& box, ImVec2 p) {
  box.x = std::min(box.x, p.x);
  box.y = std::min(box.y, p.y);
  box.z = std::max(box.z, p.x);
  box.w = std::max(box.w, p.y);
}

}  // namespace

void Replay::keep(const ImDrawList& list) {
  vertices_.clear();
  runs_.clear();
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    if (cmd.UserCallback != nullptr) continue;
    for (unsigned int i = 0; i < cmd.ElemCount; i += 3) {
      // A run also starts at the first triangle of each command, because i restarts at 0 there, so
      // a run never mixes clip rectangles or textures.
      if (i % (3 * kRunTriangles) == 0) {
        runs_.push_back({ImVec4(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX), cmd.ClipRect, cmd.TextureId,
                         static_cast<int>(vertices_.size()), 0});
      }
      Run& run = runs_.back();
      for (unsigned int k = 0; k < 3; ++k) {
        const ImDrawVert& v = list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i + k)])];
        vertices_.push_back(v);
        widen(run.bounds, v.pos);
      }
      run.count += 3;
    }
  }
}

void Replay::add(ImDrawList* dl, const std::vector<ImVec4>& boxes) const {
  for (const Run& run : runs_) {
    if (std::none_of(boxes.begin(), boxes.end(), [&](const ImVec4& b) { return meet(run.bounds, b); })) continue;
    dl->PushClipRect(ImVec2(run.clip.x, run.clip.y), ImVec2(run.clip.z, run.clip.w));
    dl->PushTextureID(run.texture);
    dl->PrimReserve(run.count, run.count);
    for (int k = 0; k < run.count; ++k) {
      dl->_VtxWritePtr[k] = vertices_[static_cast<size_t>(run.first + k)];
      // Vertices are stored three per triangle, so each vertex gets its own index, counted on from
      // the list's current vertex index.
      dl->_IdxWritePtr[k] = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx + static_cast<unsigned int>(k));
    }
    dl->_VtxWritePtr += run.count;
    dl->_IdxWritePtr += run.count;
    dl->_VtxCurrentIdx += static_cast<unsigned int>(run.count);
    dl->PopTextureID();
    dl->PopClipRect();
  }
}

void boxes_of(const ImDrawList& dl, int first_index, std::vector<ImVec4>& boxes) {
  boxes.clear();
  const unsigned int offset = dl._CmdHeader.VtxOffset;
  // i + 2 < Size keeps a trailing partial triangle from being read.
  for (int i = first_index; i + 2 < dl.IdxBuffer.Size; i += 3) {
    ImVec4 t(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int k = 0; k < 3; ++k) widen(t, dl.VtxBuffer[static_cast<int>(offset + dl.IdxBuffer[i + k])].pos);
    if (!boxes.empty()) {
      ImVec4& last = boxes.back();
      // The previous box is grown by kNear on each side. A triangle touching that margin is folded
      // into it, so a run of adjacent glyphs yields one box rather than one per triangle.
      const ImVec4 near(last.x - kNear, last.y - kNear, last.z + kNear, last.w + kNear);
      if (meet(near, t)) {
        widen(last, ImVec2(t.x, t.y));
        widen(last, ImVec2(t.z, t.w));
        continue;
      }
    }
    boxes.push_back(t);
  }
}

}  // namespace launcher
