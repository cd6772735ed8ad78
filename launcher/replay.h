// A draw list's triangles kept, to be drawn again, in their order, only
// where they meet some boxes: the shapes over the backdrop's moving parts,
// drawn again under the pixels those parts touch (BackdropCache).
#pragma once

#include <imgui.h>

#include <vector>

namespace launcher {

class Replay {
 public:
  // Keeps a copy of `list`'s triangles (its clip rectangles and textures
  // with them), in runs of a few triangles with their bounds.
  void keep(const ImDrawList& list);

  // Adds to `dl` the runs that meet one of `boxes` (min x, min y, max x,
  // max y), in their order, each with its own clip rectangle and texture.
  void add(ImDrawList* dl, const std::vector<ImVec4>& boxes) const;

 private:
  struct Run {
    ImVec4 bounds;
    ImVec4 clip;
    ImTextureID texture;
    int first;  // into vertices_, three a triangle
    int count;
  };
  std::vector<ImDrawVert> vertices_;
  std::vector<Run> runs_;
};

// Boxes around the triangles of `dl` from index `first_index` on (all drawn
// with the list's current vertex offset): a triangle next to the previous
// box (within a few pixels) widens it, any other starts a new one. `boxes`
// is overwritten.
void boxes_of(const ImDrawList& dl, int first_index, std::vector<ImVec4>& boxes);

}  // namespace launcher
