// The drawing routines, checked on the geometry they emit.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "launcher/draw.h"
#include "tests/window/gui_fixture.h"

namespace launcher::testing {
namespace {

using DrawTest = Gui;

// Four vertices of one letter quad, copied by value out of the draw list's vertex buffer.
struct Quad {
  ImDrawVert v[4];
};

// The fill quad of each letter: every letter emits 18 quads (shadow, 16
// outline copies, fill), the fill last.
std::vector<Quad> fill_quads(const ImDrawList* dl, int first) {
  // Each letter takes 72 vertices (18 quads of 4), and its fill quad is the last one, 68 vertices
  // in. A trailing run shorter than 72 is ignored. From `first` = 0 with 720 vertices, this yields
  // 10 fill quads.
  std::vector<Quad> quads;
  for (int at = first; at + 72 <= dl->VtxBuffer.Size; at += 72) {
    Quad q;
    std::memcpy(q.v, &dl->VtxBuffer[at + 68], sizeof q.v);
    quads.push_back(q);
  }
  return quads;
}

float distance(ImVec2 a, ImVec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST_F(DrawTest, FancyTextIsCapitalsWithSmallCapsOnOneBaseline) {
  frame([&] {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    // The vertex count before drawing, so that only this frame's text is read back from the shared
    // background list.
    const int first = dl->VtxBuffer.Size;
    const float size = 60.0f;
    // A null draw list only measures, and the test requires that measuring gives the same extent
    // as drawing.
    const ImVec2 measured = draw_fancy_text(nullptr, ImVec2(0, 0), size, "Tin Lantern", kFancyNormal, 0, 0.78f);
    const ImVec2 drawn = draw_fancy_text(dl, ImVec2(100, 50), size, "Tin Lantern", kFancyNormal, 0, 0.78f);
    EXPECT_EQ(measured.x, drawn.x);
    EXPECT_EQ(measured.y, drawn.y);

    ImFont* font = font_display;
    const float fs = font->FontSize;
    const std::vector<Quad> quads = fill_quads(dl, first);
    // The text is drawn as capitals and the space emits no quads, so ten fill quads are expected.
    const char* letters = "TINLANTERN";
    ASSERT_EQ(quads.size(), std::strlen(letters));
    // The baseline is the top of the text plus the font's ascent, scaled from the font's own size
    // to `size`.
    const float baseline = 50.0f + size * font->Ascent / fs;
    float advance_sum = 0;
    for (size_t i = 0; i < quads.size(); ++i) {
      SCOPED_TRACE(letters[i]);
      const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(letters[i]));
      const Quad& q = quads[i];
      // Drawn from the capital's glyph.
      EXPECT_FLOAT_EQ(q.v[0].uv.x, g->U0);
      EXPECT_FLOAT_EQ(q.v[0].uv.y, g->V0);
      EXPECT_FLOAT_EQ(q.v[2].uv.x, g->U1);
      // T and L (word starts, capitals in the text) at full size, the rest
      // at 0.78 of it; tilting keeps the lengths.
      const float scale = distance(q.v[0].pos, q.v[1].pos) / (g->X1 - g->X0);
      // Index 0 is T and index 3 is L, the two word starts.
      const bool full = i == 0 || i == 3;
      EXPECT_NEAR(scale * fs, full ? size : size * 0.78f, 0.01f * size);
      // The letter's baseline, from the centre of its (tilted) box.
      const float centre_y = (q.v[0].pos.y + q.v[1].pos.y + q.v[2].pos.y + q.v[3].pos.y) / 4;
      const float box_top = centre_y - (g->Y1 - g->Y0) * scale / 2;
      // Stepping back by the glyph's Y0 and then forward by the ascent lands on the letter's
      // baseline, to within 1.5 px.
      EXPECT_NEAR(box_top - g->Y0 * scale + font->Ascent * scale, baseline, 1.5f);
      // Colour runs from the top colour to the bottom colour.
      EXPECT_EQ(q.v[0].col, IM_COL32(255, 238, 70, 255));
      EXPECT_EQ(q.v[2].col, IM_COL32(255, 128, 0, 255));
      // Each letter advances by its scaled advance plus a spacing of 1% of `size`.
      advance_sum += font->GetCharAdvance(static_cast<ImWchar>(letters[i])) * scale + 0.01f * size;
    }
    // The one space adds 70% of its full-size advance, with no letter spacing.
    advance_sum += font->GetCharAdvance(' ') * size / fs * 0.7f;
    EXPECT_NEAR(drawn.x, advance_sum, 0.01f);
  });
}

TEST_F(DrawTest, FancyTextSpaceAdvancesBySeventyPercentAndStartsAWord) {
  frame([&] {
    const float size = 40.0f;
    const float space = font_display->GetCharAdvance(' ') * size / font_display->FontSize * 0.7f;
    // A 'b' that starts a word is drawn at full size; one inside a word is drawn at 0.78 of it.
    // Both widths include the same 1% spacing.
    const float b_full = font_display->GetCharAdvance('B') * size / font_display->FontSize + 0.01f * size;
    const float b_small = font_display->GetCharAdvance('B') * size * 0.78f / font_display->FontSize + 0.01f * size;
    const float ab = draw_fancy_text(nullptr, ImVec2(0, 0), size, "ab", kFancyNormal, 0, 0.78f).x;
    const float a_b = draw_fancy_text(nullptr, ImVec2(0, 0), size, "a b", kFancyNormal, 0, 0.78f).x;
    // Inserting the space adds the space's width and also swaps a small 'b' for a full one. The 1%
    // spacing cancels out.
    EXPECT_NEAR(a_b - ab, space + b_full - b_small, 0.01f);
  });
}

TEST_F(DrawTest, OnlyTheFocusedStyleMovesWithTime) {
  // Draws "Quit" once at time `t` and returns only the vertices that this call emitted.
  auto draw = [&](int style, float t) {
    std::vector<ImDrawVert> out;
    frame([&] {
      ImDrawList* dl = ImGui::GetBackgroundDrawList();
      const int first = dl->VtxBuffer.Size;
      draw_fancy_text(dl, ImVec2(10, 10), 50, "Quit", style, t, 0.78f);
      out.assign(dl->VtxBuffer.Data + first, dl->VtxBuffer.Data + dl->VtxBuffer.Size);
    });
    return out;
  };
  // Byte-wise equality, so even the smallest movement of any position, UV or colour counts as a
  // change.
  auto same = [](const std::vector<ImDrawVert>& a, const std::vector<ImDrawVert>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ImDrawVert)) == 0;
  };
  EXPECT_TRUE(same(draw(kFancyNormal, 0.0f), draw(kFancyNormal, 2.7f)));
  EXPECT_TRUE(same(draw(kFancyDisabled, 0.0f), draw(kFancyDisabled, 2.7f)));
  EXPECT_FALSE(same(draw(kFancyFocused, 0.0f), draw(kFancyFocused, 2.7f)));
  // The disabled style's fill is lavender at the top.
  const std::vector<ImDrawVert> disabled = draw(kFancyDisabled, 0.0f);
  // Vertex 68 is the top-left corner of the first letter's fill quad.
  EXPECT_EQ(disabled[68].col, IM_COL32(150, 160, 215, 255));
}

TEST_F(DrawTest, BackdropIsFixedGeometryDrivenOnlyByTime) {
  auto draw = [&](float t) {
    std::vector<ImDrawVert> out;
    frame([&] {
      ImDrawList* dl = ImGui::GetBackgroundDrawList();
      const int first = dl->VtxBuffer.Size;
      draw_backdrop(dl, ImVec2(0, 0), ImVec2(1024, 640), t);
      out.assign(dl->VtxBuffer.Data + first, dl->VtxBuffer.Data + dl->VtxBuffer.Size);
    });
    return out;
  };
  // The same time gives identical bytes. Another time keeps the vertex count and changes the
  // content, so time moves shapes without adding or removing any.
  const std::vector<ImDrawVert> a = draw(1.5f), b = draw(1.5f), c = draw(7.25f);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(ImDrawVert)), 0);
  EXPECT_EQ(a.size(), c.size());
  EXPECT_NE(std::memcmp(a.data(), c.data(), a.size() * sizeof(ImDrawVert)), 0);
}

TEST_F(DrawTest, BackdropLayersAddUpToTheBackdrop) {
  // Vertices of what `draw` emits into the background list.
  auto emitted = [&](auto&& draw) {
    std::vector<ImDrawVert> out;
    frame([&] {
      ImDrawList* dl = ImGui::GetBackgroundDrawList();
      const int first = dl->VtxBuffer.Size;
      draw(dl);
      out.assign(dl->VtxBuffer.Data + first, dl->VtxBuffer.Data + dl->VtxBuffer.Size);
    });
    return out;
  };
  // Sorting by this key makes the comparison blind to the order in which the layers emit vertices.
  auto key = [](const ImDrawVert& v) { return std::make_tuple(v.pos.x, v.pos.y, v.uv.x, v.uv.y, v.col); };
  auto sorted = [&](std::vector<ImDrawVert> v) {
    std::sort(v.begin(), v.end(), [&](const ImDrawVert& a, const ImDrawVert& b) { return key(a) < key(b); });
    return v;
  };
  for (const ImVec2 size : {ImVec2(860, 560), ImVec2(1024, 640), ImVec2(1920, 1200)}) {
    SCOPED_TRACE(::testing::Message() << size.x << "x" << size.y);
    const ImVec2 p0(0, 0);
    const float t = 13.7f;
    // The same shapes as the whole backdrop...
    const std::vector<ImDrawVert> whole = emitted([&](ImDrawList* dl) { draw_backdrop(dl, p0, size, t); });
    const std::vector<ImDrawVert> layers = emitted([&](ImDrawList* dl) {
      draw_backdrop_sky(dl, p0, size);
      draw_backdrop_streaks(dl, p0, size, t);
      draw_backdrop_scope(dl, p0, size);
      draw_backdrop_arc(dl, p0, size, t);
      draw_backdrop_scan_lines(dl, p0, size);
      draw_backdrop_vignette(dl, p0, size);
    });
    ASSERT_EQ(whole.size(), layers.size());
    const std::vector<ImDrawVert> a = sorted(whole), b = sorted(layers);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), [&](const ImDrawVert& x, const ImDrawVert& y) {
      return key(x) == key(y);
    }));
    // ...and the only two drawn in another order, the arc and the scope's
    // ticks, never touch: the arc (antialiased edge included) ends inside
    // the ring where the ticks begin.
    const ImVec2 c(0.3f * size.x, 0.66f * size.y);
    float arc_outer = 0;
    // About 55 sampled times cover the arc's motion. The largest distance of any arc vertex from
    // the centre is kept.
    for (float turn = 0; turn < 20.0f; turn += 0.37f) {
      for (const ImDrawVert& v : emitted([&](ImDrawList* dl) { draw_backdrop_arc(dl, p0, size, turn); })) {
        arc_outer = std::max(arc_outer, distance(v.pos, c));
      }
    }
    // This keeps a 2 px gap beyond the antialiased edge. At 1024×640 the ring is at 243.2, so the
    // arc must stay under 241.2.
    EXPECT_LT(arc_outer + 1.0f, 0.95f * 0.4f * size.y - 1.0f);
  }
}

TEST_F(DrawTest, ProgressBarFill) {
  // The fill's top-right corner has its own colour; where it lies tells the
  // fill's width (none drawn when it is 4 px or less).
  const ImU32 top_right = IM_COL32(255, 220, 60, 255);
  struct Case {
    float fraction;
    float width;  // as passed; <= 0 is added to the available width
    float fill;   // expected fill width, 0 = no fill
  };
  // The fill is the fraction, clamped to 0..1, of the width less 4. For example, 0.5 of 204 gives
  // 100, and 1.7 clamps to 200. A fraction of 0.01 gives 2 px, which is too little, while 0.03
  // gives 6 px. With -104, a fill of 300 means a 304 px bar.
  const Case cases[] = {
      {0.0f, 204, 0},      {0.01f, 204, 0},    {0.5f, 204, 100},   {1.0f, 204, 200},
      {1.7f, 204, 200},    {-0.5f, 204, 0},    {0.03f, 204, 6},    {1.0f, -104, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fraction << " of " << c.width);
    frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(408, 200));
      ImGui::Begin("bar", nullptr, ImGuiWindowFlags_NoDecoration);
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const ImVec2 p = ImGui::GetCursorScreenPos();
      const float avail = ImGui::GetContentRegionAvail().x;
      const int first = dl->VtxBuffer.Size;
      draw_progress_bar(c.fraction, ImVec2(c.width, 30), "x");
      // A width of zero or less is added to the available width.
      const float width = c.width > 0 ? c.width : avail + c.width;
      EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, width);
      int found = -1;
      for (int i = first; i < dl->VtxBuffer.Size; ++i) {
        // Keeps the last vertex with the top-right colour. The value -1 means no fill was drawn.
        if (dl->VtxBuffer[i].col == top_right) found = i;
      }
      if (c.fill == 0) {
        EXPECT_EQ(found, -1);
      } else {
        ASSERT_NE(found, -1);
        // The fill starts 2 px inside the bar on the left and at the top, which is why 4 is taken
        // from the width.
        EXPECT_FLOAT_EQ(dl->VtxBuffer[found].pos.x, p.x + 2 + c.fill);
        EXPECT_FLOAT_EQ(dl->VtxBuffer[found].pos.y, p.y + 2);
      }
      ImGui::End();
    });
  }
}

TEST_F(DrawTest, KeyHintWidths) {
  frame([&] {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const ImU32 green = IM_COL32(40, 170, 60, 255);
    // A short key text: the cap is as wide as it is high.
    EXPECT_FLOAT_EQ(draw_key_hint(dl, ImVec2(0, 0), 30, "A", "", green), 30 + 7.5f);
    const float enter = font_bold->CalcTextSizeA(0.52f * 30, FLT_MAX, 0, "Enter").x;
    const float select = font_body->CalcTextSizeA(0.62f * 30, FLT_MAX, 0, "Select").x;
    // "Enter" at 52% of the height with 18 px of padding is wider than 30, so it sets the cap's
    // width. The label follows at 62% of the height.
    EXPECT_FLOAT_EQ(draw_key_hint(dl, ImVec2(0, 0), 30, "Enter", "Select", green),
                    std::max(enter + 18.0f, 30.0f) + 7.5f + select);
  });
}

TEST_F(DrawTest, SpacedTextWidthLeavesOutTheLastSpacing) {
  frame([&] {
    const float size = 20;
    const float plain = font_bold->CalcTextSizeA(size, FLT_MAX, 0, "PC RECOMP").x;
    // "PC RECOMP" has 9 characters, so a spacing of 5 adds 8 gaps (40 px). An empty string
    // measures 0.
    EXPECT_NEAR(draw_spaced_text(nullptr, font_bold, size, ImVec2(0, 0), 0, "PC RECOMP", 5), plain + 8 * 5, 0.01f);
    EXPECT_EQ(draw_spaced_text(nullptr, font_bold, size, ImVec2(0, 0), 0, "", 5), 0.0f);
  });
}

}  // namespace
}  // namespace launcher::testing
