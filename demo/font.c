/* The game's bitmap font, gus.fnt on its disc (the format is described in
   font_tool.cpp, which makes it): loaded once through the disc interface. */
#include "hw.h"

static u8 font[2048] __attribute__((aligned(32)));
static int loaded;

int font_load(void) {
  u32 offset = 0;
  const u32 size = disc_find_root_file("gus.fnt", &offset);
  if (size < 8 || size > sizeof font || (offset & 3)) return 0;
  if (!disc_read(font, offset, (size + 31) & ~31u)) return 0;
  if (font[0] != 'G' || font[1] != 'F' || font[2] != 'N' || font[3] != 'T') return 0;
  if (font[4] == 0 || font[4] > 8 || font[5] == 0 || 8u + (u32)font[5] * font[7] > size) return 0;
  loaded = 1;
  return 1;
}

int font_width(void) { return loaded ? font[4] : 0; }
int font_height(void) { return loaded ? font[5] : 0; }

u8 font_row(char c, int y) {
  const int index = (u8)c - font[6];
  if (!loaded || index < 0 || index >= font[7] || y < 0 || y >= font[5]) return 0;
  return font[8 + index * font[5] + y];
}
