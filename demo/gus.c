/* The demo disc's main.dol: a small freestanding PowerPC program, built the
   way the game's own code looks to the recompiler: several functions, a
   recursive one, integer and double arithmetic, a jump table (events.S) and
   paired singles (pairs.S). It prints the text in expected_output.txt, then
   opens its picture and runs the small game of game.c. */
#include "guest.h"
#include "hw.h"

u32 event_bonus(u32 kind);
float pair_dot(const float* a, const float* b);
void pair_glow(float* out, const float* a, const float* b, float k);

struct hero {
  const char* name;
  s32 courage;
  s32 lanterns;
};

static struct hero party[] = {
    {"Gus", 7, 1},
    {"Pip", 3, 4},
    {"Old Tam", 5, 2},
    {"Wren", 9, 0},
};

static const char* const event_names[] = {"campfire", "bridge", "storm", "market", "dragon", "fog bank"};

static float lantern_a[2] = {1.5f, 2.0f};
static float lantern_b[2] = {3.0f, 0.25f};

/* Insertion sort by courage, strongest first. */
__attribute__((noinline)) static void rank(struct hero* h, int n) {
  for (int i = 1; i < n; ++i) {
    struct hero key = h[i];
    int j = i - 1;
    while (j >= 0 && h[j].courage < key.courage) {
      h[j + 1] = h[j];
      --j;
    }
    h[j + 1] = key;
  }
}

__attribute__((noinline)) static u32 steps_to_castle(u32 n) {
  u32 steps = 0;
  while (n != 1) {
    n = (n & 1) ? 3 * n + 1 : n / 2;
    ++steps;
  }
  return steps;
}

/* Ways up a stair of n steps taken one or two at a time. */
__attribute__((noinline)) static u32 paths(u32 n) { return n < 2 ? 1 : paths(n - 1) + paths(n - 2); }

__attribute__((noinline)) static const char* weather(int day) {
  switch (day % 5) {
    case 0: return "clear";
    case 1: return "windy";
    case 2: return "foggy";
    case 3: return "stormy";
    default: return "starry";
  }
}

__attribute__((noinline)) static double lantern_light(int hours) {
  double light = 1.0;
  for (int i = 0; i < hours; ++i) light = light * 0.9 + 0.25;
  return light;
}

static void show_number(const char* label, s32 value, const char* unit) {
  put_str(label);
  put_dec(value);
  put_str(unit);
  put_char('\n');
}

int test_main(void) {
  put_str("Gallant Gus: Far Quest (demo program)\n");
  rank(party, 4);
  for (int i = 0; i < 4; ++i) {
    put_str("  ");
    put_dec(i + 1);
    put_str(". ");
    put_str(party[i].name);
    put_str(" courage ");
    put_dec(party[i].courage);
    put_str(", lanterns ");
    put_dec(party[i].lanterns);
    put_char('\n');
  }
  for (int day = 0; day < 3; ++day) {
    put_str("  day ");
    put_dec(day + 1);
    put_str(": ");
    put_str(weather(day * 7 + 3));
    put_char('\n');
  }
  s32 purse = 0;
  for (u32 kind = 0; kind < 6; ++kind) {
    const s32 bonus = (s32)event_bonus(kind);
    purse += bonus;
    put_str("  ");
    put_str(event_names[kind]);
    show_number(": ", bonus, " coins");
  }
  show_number("  purse: ", purse, " coins");
  show_number("  steps to the castle: ", (s32)steps_to_castle(27), "");
  show_number("  paths up the tower: ", (s32)paths(15), "");
  show_number("  lantern light: ", (s32)(lantern_light(10) * 1000.0), " lumens");

  show_number("  twin lanterns: ", (s32)(pair_dot(lantern_a, lantern_b) * 1000.0f), " lumens");
  float glow[2];
  pair_glow(glow, lantern_a, lantern_b, 2.0f);
  put_str("  glow: ");
  put_dec((s32)(glow[0] * 1000.0f));
  put_str(" and ");
  put_dec((s32)(glow[1] * 1000.0f));
  put_str(" lumens\n");
  flush_output();  /* the lines come before the game, which may run a while */
  play_game();
  return 0;
}

void say_error(const char* text) {
  u32 n = 0;
  while (text[n]) ++n;
  guest_syscall(4, 2, (long)text, n);
  guest_syscall(4, 2, (long)"\n", 1);
}
