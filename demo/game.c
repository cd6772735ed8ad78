/* The demo's small game: a night sky over the ground, a line of text in the
   font from the disc, Gus's lantern steered with the stick (or the D-pad),
   and a row of the controller's buttons that light up while pressed. One
   frame per vertical retrace; it ends on Start or after 20 seconds (in
   video frames) without input. The game's thread reads the controller and
   moves the lantern; the worker thread paints the button row while the
   game waits for the next retrace. */
#include "hw.h"

#define HORIZON 384
#define TEXT_Y 24
#define LANTERN_W 28
#define LANTERN_H 36
#define LANTERN_TOP_LIMIT 64
#define PANEL_Y 418
#define BUTTON_H 30
#define STAR_COUNT 48
/* 20 seconds of NTSC frames (59.94 a second), rounded up. */
#define IDLE_FRAMES 1199
#define STICK_DEAD_ZONE 16

#define SKY PIXEL_PAIR(18, 22, 64)
#define GROUND PIXEL_PAIR(34, 96, 44)
#define STAR PIXEL_PAIR(240, 240, 220)
#define TEXT_INK PIXEL_PAIR(250, 230, 150)
#define LANTERN_FRAME PIXEL_PAIR(96, 62, 30)
#define LANTERN_LIGHT PIXEL_PAIR(255, 214, 90)
#define BUTTON_OFF PIXEL_PAIR(48, 48, 58)
#define LABEL_OFF PIXEL_PAIR(150, 150, 160)
#define LABEL_ON PIXEL_PAIR(0, 0, 0)

static u32 xfb[XFB_WORDS_PER_LINE * SCREEN_HEIGHT] __attribute__((aligned(32)));

struct button {
  const char* label;
  u32 mask; /* 0: the C-stick, lit while it is off centre */
  int width;
  u32 lit;
};

static const struct button buttons[] = {
    {"A", PAD_A, 32, PIXEL_PAIR(40, 200, 90)},       {"B", PAD_B, 32, PIXEL_PAIR(220, 50, 50)},
    {"X", PAD_X, 32, PIXEL_PAIR(230, 230, 230)},     {"Y", PAD_Y, 32, PIXEL_PAIR(230, 230, 230)},
    {"Z", PAD_Z, 32, PIXEL_PAIR(130, 80, 220)},      {"L", PAD_L, 32, PIXEL_PAIR(200, 200, 200)},
    {"R", PAD_R, 32, PIXEL_PAIR(200, 200, 200)},     {"^", PAD_UP, 32, PIXEL_PAIR(230, 230, 230)},
    {"v", PAD_DOWN, 32, PIXEL_PAIR(230, 230, 230)},  {"<", PAD_LEFT, 32, PIXEL_PAIR(230, 230, 230)},
    {">", PAD_RIGHT, 32, PIXEL_PAIR(230, 230, 230)}, {"C", 0, 32, PIXEL_PAIR(240, 200, 40)},
    {"START", PAD_START, 80, PIXEL_PAIR(230, 230, 230)},
};
#define BUTTON_COUNT (int)(sizeof buttons / sizeof buttons[0])
#define BUTTON_GAP 8

static int star_x[STAR_COUNT], star_y[STAR_COUNT];

struct pad {
  u32 buttons;
  int stick_x, stick_y, c_x, c_y, l, r; /* sticks centred on 0, triggers from 0 */
};

static void read_pad(struct pad* pad) {
  const u32 high = SI_CHANNEL0_HIGH, low = SI_CHANNEL0_LOW;
  pad->buttons = high >> 16;
  pad->stick_x = (int)((high >> 8) & 0xFF) - 128;
  pad->stick_y = (int)(high & 0xFF) - 128;
  pad->c_x = (int)(low >> 24) - 128;
  pad->c_y = (int)((low >> 16) & 0xFF) - 128;
  pad->l = (int)((low >> 8) & 0xFF);
  pad->r = (int)(low & 0xFF);
}

static int off_centre(int v) { return v > STICK_DEAD_ZONE || v < -STICK_DEAD_ZONE; }

static int has_input(const struct pad* pad) {
  return (pad->buttons & ~PAD_ALWAYS_SET) != 0 || off_centre(pad->stick_x) || off_centre(pad->stick_y) ||
         off_centre(pad->c_x) || off_centre(pad->c_y) || pad->l > STICK_DEAD_ZONE || pad->r > STICK_DEAD_ZONE;
}

/* Sky, ground and stars inside a rectangle. */
static void draw_background(int x, int y, int w, int h) {
  const int sky_end = y + h < HORIZON ? y + h : HORIZON;
  if (sky_end > y) fill_rect(x, y, w, sky_end - y, SKY);
  const int ground_start = y > HORIZON ? y : HORIZON;
  if (y + h > ground_start) fill_rect(x, ground_start, w, y + h - ground_start, GROUND);
  for (int i = 0; i < STAR_COUNT; ++i) {
    if (star_x[i] + 2 > x && star_x[i] < x + w && star_y[i] + 2 > y && star_y[i] < y + h) {
      int sx = star_x[i], sy = star_y[i], sw = 2, sh = 2;
      if (sx < x) sw -= x - sx, sx = x;
      if (sy < y) sh -= y - sy, sy = y;
      if (sx + sw > x + w) sw = x + w - sx;
      if (sy + sh > y + h) sh = y + h - sy;
      fill_rect(sx, sy, sw, sh, STAR);
    }
  }
}

static void place_stars(void) {
  u32 seed = 0x6A5D39E1u;
  for (int i = 0; i < STAR_COUNT; ++i) {
    seed = seed * 1664525u + 1013904223u;
    star_x[i] = (int)((seed >> 8) % (SCREEN_WIDTH / 2)) * 2;
    seed = seed * 1664525u + 1013904223u;
    star_y[i] = TEXT_Y + 24 + (int)((seed >> 8) % (HORIZON - TEXT_Y - 40));
  }
}

static void draw_lantern(int x, int y) {
  fill_rect(x + 10, y, 8, 4, LANTERN_FRAME);                         /* handle */
  fill_rect(x, y + 4, LANTERN_W, LANTERN_H - 4, LANTERN_FRAME);      /* body */
  fill_rect(x + 4, y + 8, LANTERN_W - 8, LANTERN_H - 16, LANTERN_LIGHT); /* glass */
}

static int button_lit(const struct button* b, const struct pad* pad) {
  if (b->mask) return (pad->buttons & b->mask) != 0;
  return off_centre(pad->c_x) || off_centre(pad->c_y);
}

static void draw_buttons(const struct pad* pad) {
  int total = 0;
  for (int i = 0; i < BUTTON_COUNT; ++i) total += buttons[i].width + (i ? BUTTON_GAP : 0);
  int x = (SCREEN_WIDTH - total) / 2 & ~1;
  for (int i = 0; i < BUTTON_COUNT; ++i) {
    const struct button* b = &buttons[i];
    const int lit = button_lit(b, pad);
    fill_rect(x, PANEL_Y, b->width, BUTTON_H, lit ? b->lit : BUTTON_OFF);
    /* text_width counts the space after the last letter too. */
    const int label_x = (x + (b->width - text_width(b->label, 2) + 2) / 2) & ~1;
    draw_text(label_x, PANEL_Y + (BUTTON_H - 2 * font_height()) / 2, b->label, 2, lit ? LABEL_ON : LABEL_OFF);
    x += b->width + BUTTON_GAP;
  }
}

/* The button row the worker paints next: the controller state the game
   posted with it. The game posts a new one only once the last is painted,
   so the worker never reads one half written. */
static struct pad panel_pad;
static volatile u32 panel_posted, panel_painted;
static u32 worker_stack[4096] __attribute__((aligned(16)));

static void post_panel(const struct pad* pad) {
  if (panel_painted != panel_posted) return;
  panel_pad = *pad;
  ++panel_posted;
}

/* The worker thread. */
static void paint_panels(void) {
  for (;;) {
    const u32 posted = panel_posted;
    if (posted == panel_painted) {
      thread_idle();
      continue;
    }
    const struct pad pad = panel_pad;
    draw_buttons(&pad);
    panel_painted = posted;
  }
}

static int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

void play_game(void) {
  static const char title[] = "GUS SEEKS THE FAR LANTERN - PRESS START TO REST";
  screen_init(xfb);
  interrupts_init();
  if (!font_load()) say_error("gus: the font gus.fnt cannot be read from the disc; no text is shown");
  place_stars();
  draw_background(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
  draw_text((SCREEN_WIDTH - text_width(title, 2)) / 2 & ~1, TEXT_Y, title, 2, TEXT_INK);
  struct pad pad = {PAD_ALWAYS_SET, 0, 0, 0, 0, 0, 0};
  int lantern_x = (SCREEN_WIDTH - LANTERN_W) / 2 & ~1, lantern_y = HORIZON - LANTERN_H - 40;
  draw_lantern(lantern_x, lantern_y);
  draw_buttons(&pad);

  VI_TOP_FIELD_BASE = 1u << 28 | ((u32)xfb & 0x00FFFFFFu) >> 5;
  VI_DISPLAY_CONFIG = 1; /* enabled, interlaced NTSC */
  thread_start_worker(paint_panels, worker_stack + sizeof worker_stack / sizeof worker_stack[0] - 4);

  int idle = 0;
  for (;;) {
    wait_retrace();
    read_pad(&pad);
    if (pad.buttons & PAD_START) break;
    if (has_input(&pad)) {
      idle = 0;
    } else if (++idle >= IDLE_FRAMES) {
      break;
    }
    int dx = pad.stick_x / 24, dy = -pad.stick_y / 24;
    if (pad.buttons & PAD_LEFT) dx -= 4;
    if (pad.buttons & PAD_RIGHT) dx += 4;
    if (pad.buttons & PAD_UP) dy -= 4;
    if (pad.buttons & PAD_DOWN) dy += 4;
    const int x = clamp(lantern_x + dx, 0, SCREEN_WIDTH - LANTERN_W) & ~1;
    const int y = clamp(lantern_y + dy, LANTERN_TOP_LIMIT, PANEL_Y - 8 - LANTERN_H);
    if (x != lantern_x || y != lantern_y) {
      draw_background(lantern_x, lantern_y, LANTERN_W, LANTERN_H);
      lantern_x = x, lantern_y = y;
      draw_lantern(lantern_x, lantern_y);
    }
    post_panel(&pad);
  }
}
