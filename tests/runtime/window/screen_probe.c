/* A console program that shows a picture: the top half of its framebuffer
   red, the bottom half blue, a white square in the top-left corner. It
   enables the video interface, waits for 600 vertical retraces (ten seconds) (the current
   line wrapping round) and ends. Without a display the runtime's clock does
   not wait, so it ends at once. */
#include "guest.h"

#define VI ((volatile u16*)0xCC002000)
#define VI_FB ((volatile u32*)0xCC00201C)
#define XFB ((volatile u32*)0x80100000)

static u32 pair(u32 y, u32 cb, u32 cr) { return y << 24 | cb << 16 | y << 8 | cr; }

static void wait_retrace(void) {
  u32 last = VI[0x2C / 2];
  for (;;) {
    u32 line = VI[0x2C / 2];
    if (line < last) return;
    last = line;
  }
}

int test_main(void) {
  for (u32 y = 0; y < 480; y++) {
    for (u32 x = 0; x < 320; x++) {
      u32 v = y < 240 ? pair(81, 90, 240) : pair(41, 240, 110);
      if (y < 64 && x < 32) v = pair(235, 128, 128);
      XFB[y * 320 + x] = v;
    }
  }
  *VI_FB = 0x00100000;
  VI[0x02 / 2] = 0x0001; /* enable, NTSC */
  for (u32 frame = 0; frame < 600; frame++) wait_retrace();
  put_str("shown\n");
  return 0;
}
