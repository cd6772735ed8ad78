/*
 * Draws the launcher's decorative graphics straight onto Dear ImGui draw lists. The backdrop is
 * built from layers that are public one by one and that draw_backdrop paints in order; the scope
 * layers share their centre and radius through scope_of. draw_fancy_text lays out letters itself,
 * and draw_letter renders copies of each through the font, then edits the new vertices in place to
 * recolour and tilt them. A null draw list makes the text functions measure without drawing.
 */
#include "launcher/draw.h"

#include <imgui_internal.h>

#include <cmath>
#include <cstdint>

#include "launcher/style.h"

namespace launcher {

namespace {

constexpr float kPi = 3.14159265358979f;

// Blends each 8-bit channel of a and b linearly by t (0 gives a, 1 gives b), rounding to nearest.
// Example: channels 0 and 255 at t 0.25 give 0 + 63.75 + 0.5, so 64.
ImU32 mix(ImU32 a, ImU32 b, float t) {
  auto channel = [&](int shift) {
    float x = static_cast<float>((a >> shift) & 0xFF);
    float y = static_cast<float>((b >> shift) & 0xFF);
    return static_cast<ImU32>(x + (y - x) * t + 0.5f) << shift;
  };
  return channel(IM_COL32_R_SHIFT) | channel(IM_COL32_G_SHIFT) | channel(IM_COL32_B_SHIFT) |
         channel(IM_COL32_A_SHIFT);
}

// Keeps red, green and blue and puts `alpha` in the alpha channel.
ImU32 with_alpha(ImU32 c, int alpha) {
  return (c & ~IM_COL32_A_MASK) | (static_cast<ImU32>(alpha) << IM_COL32_A_SHIFT);
}

// Per-streak random number in [0, 1): a hash of the streak's index and a seed.
float streak_random(uint32_t index, int32_t seed) {
  uint32_t v = index * 1401181143u + static_cast<uint32_t>(seed);
  v = (v ^ (v >> 13)) * 0x5BD1E995u;
  // The low 24 bits XOR the bits from 15 up (at most 17 of them), which stays below 2^24, so
  // scaling by 1/16777216 keeps the result in [0, 1).
  return static_cast<float>((v & 0xFFFFFFu) ^ (v >> 15)) * (1.0f / 16777216.0f);
}

void vertical_gradient(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 top, ImU32 bottom) {
  // The corners go top-left, top-right, bottom-right, bottom-left, so both top corners get `top`
  // and both bottom ones get `bottom`.
  dl->AddRectFilledMultiColor(a, b, top, top, bottom, bottom);
}

void horizontal_gradient(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 left, ImU32 right) {
  // Same corner order as above: `left` on the top-left and bottom-left corners, `right` on the two
  // right ones.
  dl->AddRectFilledMultiColor(a, b, left, right, right, left);
}

// Capitals in ASCII and in Latin-1 from À to Þ, leaving out the multiplication sign 0xD7.
bool is_upper(unsigned int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}

// Lower-case ASCII and Latin-1 letters (à to þ, but not the division sign 0xF7) sit 32 above their
// capitals. Anything else, ß and ÿ included, comes back unchanged.
unsigned int to_upper(unsigned int c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  return c;
}

struct FancyColours {
  ImU32 top, bottom, outline;
};

const FancyColours kFancyColours[3] = {
    {IM_COL32(255, 238, 70, 255), IM_COL32(255, 128, 0, 255), IM_COL32(120, 8, 0, 255)},
    {IM_COL32(255, 255, 190, 255), IM_COL32(255, 160, 10, 255), IM_COL32(120, 8, 0, 255)},
    {IM_COL32(150, 160, 215, 255), IM_COL32(80, 90, 160, 255), IM_COL32(14, 16, 60, 255)},
};

// One letter: shadow, 16 outline copies and the fill, recoloured from top to
// bottom, then all of it tilted about the letter's centre.
void draw_letter(ImDrawList* dl, ImFont* font, ImWchar c, float x, float top, float ls, float size, float advance,
                 float outline, float tilt, const FancyColours& colours) {
  // A character the font lacks is not drawn here at all.
  const ImFontGlyph* glyph = font->FindGlyph(c);
  if (glyph == nullptr) return;
  // ls is this letter's own size (smaller for small capitals); the glyph's coordinates are at
  // FontSize and scale to ls.
  const float scale = ls / font->FontSize;
  // RenderChar places the glyph at whole pixels.
  const float glyph_top = std::floor(top) + glyph->Y0 * scale;
  const float glyph_bottom = std::floor(top) + glyph->Y1 * scale;
  // The pivot is the middle of the advance and of the glyph's ink, so the tilt turns the letter
  // about its own centre.
  const ImVec2 pivot(x + advance * 0.5f, (glyph_top + glyph_bottom) * 0.5f);

  // Vertex counts taken between passes mark what this letter added: [first, fill) is the shadow
  // and outline, [fill, end) is the fill alone.
  const int first = dl->VtxBuffer.Size;
  // The shadow is offset down and right by a fraction of the full size, not the letter's own size.
  font->RenderChar(dl, ls, ImVec2(x + 0.05f * size, top + 0.08f * size), IM_COL32(0, 0, 20, 170), c);
  for (int k = 0; k < 16; ++k) {
    // Sixteen copies at angles k·π/8 on a circle of radius `outline` form the outline ring; the
    // fill drawn last covers their middle.
    const float a = static_cast<float>(k) * kPi / 8.0f;
    font->RenderChar(dl, ls, ImVec2(x + outline * std::cos(a), top + outline * std::sin(a)), colours.outline, c);
  }
  const int fill = dl->VtxBuffer.Size;
  font->RenderChar(dl, ls, ImVec2(x, top), colours.top, c);
  const int end = dl->VtxBuffer.Size;

  ImDrawVert* v = dl->VtxBuffer.Data;
  const float height = ImMax(glyph_bottom - glyph_top, 1.0f);
  for (int i = fill; i < end; ++i) {
    // Only the fill is recoloured. l runs from the glyph's top (0) to its bottom (1), stretched by
    // 1.1 and shifted, so the last 5% at each end clamps to the pure colour. Example: a vertex
    // halfway down gets 0.5·1.1 − 0.05 = 0.5.
    const float l = ImClamp((v[i].pos.y - glyph_top) / height * 1.1f - 0.05f, 0.0f, 1.0f);
    v[i].col = mix(colours.top, colours.bottom, l);
  }
  const float cs = std::cos(tilt);
  const float sn = std::sin(tilt);
  // Rotates every vertex of this letter, shadow and outline included, by `tilt` radians about the
  // pivot.
  for (int i = first; i < end; ++i) {
    const float dx = v[i].pos.x - pivot.x;
    const float dy = v[i].pos.y - pivot.y;
    v[i].pos = ImVec2(pivot.x + dx * cs - dy * sn, pivot.y + dx * sn + dy * cs);
  }
}

}  // namespace

void draw_backdrop_sky(ImDrawList* dl, ImVec2 p0, ImVec2 p1) {
  const float x0 = p0.x, y0 = p0.y, x1 = p1.x, y1 = p1.y;
  const float w = x1 - x0, h = y1 - y0;

  // Sky, darker at the top and the bottom than at the horizon.
  const float yh = y0 + 0.55f * h;
  // The two gradients meet at the horizon, 55% of the way down, in the same colour, so no seam
  // shows.
  vertical_gradient(dl, ImVec2(x0, y0), ImVec2(x1, yh), IM_COL32(2, 4, 26, 255), IM_COL32(16, 17, 88, 255));
  vertical_gradient(dl, ImVec2(x0, yh), ImVec2(x1, y1), IM_COL32(16, 17, 88, 255), IM_COL32(4, 6, 36, 255));

  // Horizon glow: overlapping faint circles.
  const float r = 0.05f * h;
  // Twenty circles at 62% across, each with alpha 9, drawn largest first. Their overlap makes a
  // glow that is brightest at the centre, where all twenty stack.
  for (int k = 20; k >= 1; --k) {
    dl->AddCircleFilled(ImVec2(x0 + 0.62f * w, yh), static_cast<float>(k) * r, IM_COL32(60, 60, 220, 9), 64);
  }
}

void draw_backdrop_streaks(ImDrawList* dl, ImVec2 p0, ImVec2 p1, float t) {
  const float x0 = p0.x, y0 = p0.y;
  const float w = p1.x - x0, h = p1.y - y0;
  // Streaks drifting left and right; every sixth one a row of small boxes.
  for (uint32_t i = 0; i < 64; ++i) {
    // The thickness th + 1 is 1 to 4 px and the speed sp is 8 to 48 px per unit of t. Each value
    // uses its own seed, so a streak's look is fixed by its index and only its position moves.
    const float th = std::floor(4.0f * streak_random(i, 2027808452));
    const float sp = 8.0f + 40.0f * streak_random(i, -626627309);
    const float len = (0.04f + 0.3f * streak_random(i, 1013904226)) * w;
    const float sy = y0 + (0.08f + 0.9f * streak_random(i, -1640531535)) * h;
    const int al = static_cast<int>(60.0f * streak_random(i, -1253254618));
    // Odd streaks drift right as t grows; even ones drift left.
    const float dir = (i % 2 == 1) ? t : -t;
    const float span = w + len;
    // The position wraps over span = w + len, and sx starts len to the left, so a streak leaves
    // one edge fully before reentering at the other. fmod keeps the sign of a negative argument,
    // hence the correction. Example: w 100, len 20, px 5 puts sx at x0 − 15, so 5 px show.
    float px = std::fmod(streak_random(i, 387276917) * span + dir * sp, span);
    if (px < 0) px += span;
    const float sx = x0 + px - len;
    // Indices that are multiples of 6 (eleven of them, 0 to 60) draw rows of outlined boxes; the
    // others draw gradients that fade in from the left.
    if (i % 6 != 0) {
      horizontal_gradient(dl, ImVec2(sx, sy), ImVec2(sx + len, sy + th + 1.0f), IM_COL32(70, 100, 255, 0),
                          IM_COL32(110, 140, 255, 18 + al));
    } else {
      const float bw = 2.0f * (th + 1.0f) + 6.0f;
      const float bh = 2.0f * (th + 1.0f) + 3.0f;
      // Boxes are 3 px apart, and the last one starts before sx + len, so it may reach past it.
      for (float bx = sx; bx < sx + len; bx += bw + 3.0f) {
        dl->AddRect(ImVec2(bx, sy), ImVec2(bx + bw, sy + bh), IM_COL32(120, 150, 255, 18 + al), 0.0f, 0, 1.0f);
      }
    }
  }
}

namespace {

struct Scope {
  ImVec2 c;
  float big;
};

// Centre at 30% across and 66% down; the radius is 40% of the height, so the width does not change
// the scope's size.
Scope scope_of(ImVec2 p0, ImVec2 p1) {
  const float w = p1.x - p0.x, h = p1.y - p0.y;
  return {ImVec2(p0.x + 0.3f * w, p0.y + 0.66f * h), 0.4f * h};
}

constexpr ImU32 kScopeColour = IM_COL32(120, 140, 255, 34);

void draw_scope_rings(ImDrawList* dl, const Scope& s) {
  const ImVec2 c = s.c;
  const float big = s.big;
  // Three rings at R, 0.68 R and 0.22 R, then a cross reaching 1.25 R each way.
  dl->AddCircle(c, big, kScopeColour, 96, 2.5f);
  dl->AddCircle(c, 0.68f * big, kScopeColour, 96, 1.5f);
  dl->AddCircle(c, 0.22f * big, kScopeColour, 48, 2.0f);
  dl->AddLine(ImVec2(c.x - 1.25f * big, c.y), ImVec2(c.x + 1.25f * big, c.y), kScopeColour, 1.5f);
  dl->AddLine(ImVec2(c.x, c.y - 1.25f * big), ImVec2(c.x, c.y + 1.25f * big), kScopeColour, 1.5f);
}

void draw_scope_ticks(ImDrawList* dl, const Scope& s) {
  // Twenty-four ticks at 15° steps running outward from 0.95 R. Every sixth (0°, 90°, 180°, 270°)
  // reaches 1.08 R; the others reach 1.02 R.
  for (int j = 0; j < 24; ++j) {
    const float a = static_cast<float>(j) * kPi / 12.0f;
    const float outer = (j % 6 == 0) ? 1.08f : 1.02f;
    const ImVec2 d(std::cos(a), std::sin(a));
    dl->AddLine(ImVec2(s.c.x + d.x * 0.95f * s.big, s.c.y + d.y * 0.95f * s.big),
                ImVec2(s.c.x + d.x * outer * s.big, s.c.y + d.y * outer * s.big), kScopeColour, 1.5f);
  }
}

}  // namespace

// Rings and ticks together as one still layer; draw_backdrop draws the arc between them instead.
void draw_backdrop_scope(ImDrawList* dl, ImVec2 p0, ImVec2 p1) {
  const Scope s = scope_of(p0, p1);
  draw_scope_rings(dl, s);
  draw_scope_ticks(dl, s);
}

void draw_backdrop_arc(ImDrawList* dl, ImVec2 p0, ImVec2 p1, float t) {
  const Scope s = scope_of(p0, p1);
  // Both ends of the arc advance 0.4 rad per unit of t, so it keeps a sweep of 0.9 rad at radius
  // 0.84 R while it turns.
  dl->PathArcTo(s.c, 0.84f * s.big, 0.4f * t, 0.9f + 0.4f * t, 24);
  dl->PathStroke(IM_COL32(140, 170, 255, 40), 0, 6.0f);
}

void draw_backdrop_scan_lines(ImDrawList* dl, ImVec2 p0, ImVec2 p1) {
  // A 1 px dark line every 3 px from the top down.
  for (float y = p0.y; y < p1.y; y += 3.0f) {
    dl->AddRectFilled(ImVec2(p0.x, y), ImVec2(p1.x, y + 1.0f), IM_COL32(0, 0, 10, 26));
  }
}

void draw_backdrop_vignette(ImDrawList* dl, ImVec2 p0, ImVec2 p1) {
  const float x0 = p0.x, y0 = p0.y, x1 = p1.x, y1 = p1.y;
  const float w = x1 - x0, h = y1 - y0;
  // One colour at alpha 170 and at 0, so each edge band fades to clear: the top 12%, the bottom
  // 15%, and 10% at the left and at the right.
  const ImU32 dark = IM_COL32(0, 0, 12, 170);
  const ImU32 clear = IM_COL32(0, 0, 12, 0);
  vertical_gradient(dl, ImVec2(x0, y0), ImVec2(x1, y0 + 0.12f * h), dark, clear);
  vertical_gradient(dl, ImVec2(x0, y1 - 0.15f * h), ImVec2(x1, y1), clear, dark);
  horizontal_gradient(dl, ImVec2(x0, y0), ImVec2(x0 + 0.1f * w, y1), dark, clear);
  horizontal_gradient(dl, ImVec2(x1 - 0.1f * w, y0), ImVec2(x1, y1), clear, dark);
}

void draw_backdrop(ImDrawList* dl, ImVec2 p0, ImVec2 p1, float t) {
  draw_backdrop_sky(dl, p0, p1);
  draw_backdrop_streaks(dl, p0, p1, t);
  // The scope: rings and cross, the rotating arc, then the ticks.
  const Scope s = scope_of(p0, p1);
  // The scope pieces are drawn here directly, so the arc can lie between the rings and the ticks.
  draw_scope_rings(dl, s);
  draw_backdrop_arc(dl, p0, p1, t);
  draw_scope_ticks(dl, s);
  draw_backdrop_scan_lines(dl, p0, p1);
  draw_backdrop_vignette(dl, p0, p1);
}

ImVec2 draw_fancy_text(ImDrawList* dl, ImVec2 pos, float size, const char* text, int style, float t,
                       float small_caps) {
  ImFont* font = font_display;
  const float fs = font->FontSize;
  // The outline grows with the size but is never under 2 px.
  const float outline = ImMax(0.065f * size, 2.0f);
  const FancyColours& colours = kFancyColours[ImClamp(style, 0, 2)];
  // The advance is summed apart from the position, so that measuring (at any
  // position) and drawing give exactly the same width.
  float width = 0;
  bool word_start = true;
  int n = 0;
  for (const char* s = text; *s != 0;) {
    unsigned int c = 0;
    s += ImTextCharFromUtf8(&c, s, nullptr);
    if (c == 0) break;
    if (c == ' ') {
      // A space adds 70% of the font's space advance, skips the 0.01·size letter gap and starts a
      // new word.
      width += font->GetCharAdvance(static_cast<ImWchar>(' ')) * size / fs * 0.7f;
      word_start = true;
      continue;
    }
    // Every letter is drawn as a capital and only its size varies: full size for word starts and
    // letters already upper case, size·small_caps for the rest.
    const ImWchar letter = static_cast<ImWchar>(to_upper(c));
    const float ls = (word_start || is_upper(c)) ? size : size * small_caps;
    word_start = false;
    const float advance = font->GetCharAdvance(letter) * ls / fs;
    if (dl != nullptr) {
      // Smaller letters are pushed down by the difference in ascent, so all letters share one
      // baseline.
      float top = pos.y + (size - ls) * font->Ascent / fs;
      // A fixed tilt per letter index: (n·37 + 11) mod 7 − 3 lies in −3..3, times 0.022 rad.
      // Example: n 0 gives 11 mod 7 − 3 = 1, so 0.022 rad.
      float tilt = static_cast<float>((n * 37 + 11) % 7 - 3) * 0.022f;
      if (style == kFancyFocused) {
        // Focused text bounces: each letter lifts by up to 12% of the size, with the phase shifted
        // 0.55 per letter so a wave runs along the word, and its tilt wobbles by up to 0.03 rad.
        top -= std::fabs(std::sin(5.5f * t - 0.55f * static_cast<float>(n))) * size * 0.12f;
        tilt += std::sin(4.0f * t + static_cast<float>(n)) * 0.03f;
      }
      draw_letter(dl, font, letter, pos.x + width, top, ls, size, advance, outline, tilt, colours);
    }
    width += advance + 0.01f * size;
    ++n;
  }
  // The height is the full-size ascent plus the outline; the width includes the gap after the last
  // letter.
  return ImVec2(width, outline + size * font->Ascent / fs);
}

float draw_spaced_text(ImDrawList* dl, ImFont* font, float size, ImVec2 pos, ImU32 col, const char* text,
                       float spacing) {
  float x = pos.x;
  bool any = false;
  for (const char* s = text; *s != 0;) {
    unsigned int c = 0;
    const int bytes = ImTextCharFromUtf8(&c, s, nullptr);
    if (c == 0) break;
    // AddText gets only this character's bytes, so each character is placed on its own.
    if (dl != nullptr) dl->AddText(font, size, ImVec2(x, pos.y), col, s, s + bytes);
    x += font->GetCharAdvance(static_cast<ImWchar>(c)) * size / font->FontSize + spacing;
    s += bytes;
    any = true;
  }
  // The spacing after the last character is taken back; empty text gives 0.
  return any ? x - pos.x - spacing : 0.0f;
}

void draw_panel_frame(ImDrawList* dl, ImVec2 p0, ImVec2 p1) {
  // A shadow offset 5, 7 px under a rounded body, then an orange border and a faint highlight 3 px
  // below the top, inset 10 px.
  dl->AddRectFilled(ImVec2(p0.x + 5, p0.y + 7), ImVec2(p1.x + 5, p1.y + 7), IM_COL32(0, 0, 10, 110), 10.0f);
  dl->AddRectFilled(p0, p1, IM_COL32(5, 8, 46, 228), 8.0f);
  dl->AddRect(p0, p1, IM_COL32(255, 140, 0, 170), 8.0f, 0, 2.0f);
  dl->AddRectFilled(ImVec2(p0.x + 10, p0.y + 3), ImVec2(p1.x - 10, p0.y + 4), IM_COL32(255, 220, 120, 60));
}

void draw_progress_bar(float fraction, ImVec2 size, const char* overlay) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // A width of zero fills the available width, and a negative one leaves that many pixels free.
  // Example: −20 with 300 available gives 280.
  const float w = size.x <= 0 ? size.x + ImGui::GetContentRegionAvail().x : size.x;
  const float h = size.y;
  // Dummy reserves the space so the cursor moves on as after a widget; the drawing uses the
  // position read before it.
  ImGui::Dummy(ImVec2(w, h));

  dl->AddRectFilled(p, ImVec2(p.x + w, p.y + h), IM_COL32(4, 6, 36, 240), 6.0f);
  // The fill spans the inner width less 2 px on each side, and it is skipped unless it is wider
  // than 4 px.
  const float fill = ImClamp(fraction, 0.0f, 1.0f) * (w - 4.0f);
  if (fill > 4.0f) {
    dl->AddRectFilledMultiColor(ImVec2(p.x + 2, p.y + 2), ImVec2(p.x + 2 + fill, p.y + h - 2),
                                IM_COL32(230, 90, 0, 255), IM_COL32(255, 220, 60, 255), IM_COL32(255, 180, 20, 255),
                                IM_COL32(200, 70, 0, 255));
  }
  dl->AddRect(p, ImVec2(p.x + w, p.y + h), IM_COL32(255, 140, 0, 180), 6.0f, 0, 1.5f);
  if (overlay != nullptr) {
    const ImVec2 ts = ImGui::CalcTextSize(overlay);
    const ImVec2 tp(p.x + (w - ts.x) * 0.5f, p.y + (h - ts.y) * 0.5f);
    // The overlay is drawn as a dark copy one pixel down and right, then in white over it.
    dl->AddText(ImVec2(tp.x + 1, tp.y + 1), IM_COL32(40, 10, 0, 220), overlay);
    dl->AddText(tp, IM_COL32(255, 255, 255, 255), overlay);
  }
}

float draw_key_hint(ImDrawList* dl, ImVec2 pos, float height, const char* key, const char* label, ImU32 key_col) {
  const float key_size = 0.52f * height;
  const ImVec2 key_text = font_bold->CalcTextSizeA(key_size, FLT_MAX, 0.0f, key);
  // The cap is at least square, otherwise the key text plus 0.6·height. Example: height 20 and key
  // text 30 px wide give a cap of 42, and 47 plus the label's width in all.
  const float cap = ImMax(key_text.x + 0.6f * height, height);
  const float rounding = 0.5f * height;
  const ImVec2 end(pos.x + cap, pos.y + height);

  dl->AddRectFilled(ImVec2(pos.x, pos.y + 2), ImVec2(end.x, end.y + 2), IM_COL32(0, 0, 0, 120), rounding);
  // The body is key_col darkened a quarter toward black. The top half gets a highlight lightened a
  // quarter toward white at alpha 200, rounded at the top only.
  dl->AddRectFilled(pos, end, mix(key_col, IM_COL32(0, 0, 0, 255), 0.25f), rounding);
  dl->AddRectFilled(ImVec2(pos.x + 1, pos.y + 1), ImVec2(end.x - 1, pos.y + 0.5f * height),
                    with_alpha(mix(key_col, IM_COL32(255, 255, 255, 255), 0.25f), 200), rounding,
                    ImDrawFlags_RoundCornersTop);
  dl->AddRect(pos, end, IM_COL32(255, 255, 255, 110), rounding, 0, 1.2f);
  dl->AddText(font_bold, key_size, ImVec2(pos.x + (cap - key_text.x) * 0.5f, pos.y + (height - key_text.y) * 0.5f),
              IM_COL32(255, 255, 255, 255), key);

  const float label_size = 0.62f * height;
  const ImVec2 label_text = font_body->CalcTextSizeA(label_size, FLT_MAX, 0.0f, label);
  dl->AddText(font_body, label_size, ImVec2(end.x + 0.25f * height, pos.y + (height - label_text.y) * 0.5f),
              IM_COL32(240, 240, 250, 255), label);
  return cap + 0.25f * height + label_text.x;
}

}  // namespace launcher
