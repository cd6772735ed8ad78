/* Drawing into the external framebuffer. The framebuffer holds a pair of
   pixels a word, so everything here is placed and sized in whole pairs:
   x and widths are rounded down to even numbers. */
#include "hw.h"

static u32* screen;

void screen_init(u32* xfb) { screen = xfb; }

void fill_rect(int x, int y, int w, int h, u32 pair) {
  if (x < 0) w += x, x = 0;
  if (y < 0) h += y, y = 0;
  if (x + w > SCREEN_WIDTH) w = SCREEN_WIDTH - x;
  if (y + h > SCREEN_HEIGHT) h = SCREEN_HEIGHT - y;
  if (w <= 0 || h <= 0) return;
  const int first = x / 2;
  const int pairs = (x + w) / 2 - first;
  for (int row = y; row < y + h; ++row) {
    u32* line = screen + row * XFB_WORDS_PER_LINE + first;
    for (int i = 0; i < pairs; ++i) line[i] = pair;
  }
}

int text_width(const char* text, int scale) {
  int n = 0;
  while (text[n]) ++n;
  return n * (font_width() + 1) * scale;
}

/* Each lit font pixel becomes a `scale` x `scale` square (scale even). */
int draw_text(int x, int y, const char* text, int scale, u32 ink) {
  const int advance = (font_width() + 1) * scale;
  int pen = x;
  for (; *text; ++text, pen += advance) {
    for (int row = 0; row < font_height(); ++row) {
      const u8 bits = font_row(*text, row);
      for (int column = 0; column < font_width(); ++column) {
        if (bits & (0x80u >> column)) fill_rect(pen + column * scale, y + row * scale, scale, scale, ink);
      }
    }
  }
  return pen - x;
}
