/* The demo disc's main.dol: a small freestanding PowerPC program. The demo
   puts it on a generated disc, extracts it, translates it with dolxlate,
   compiles the result with the reference runtime and runs it natively. */
#include "guest.h"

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

/* Insertion sort by courage, strongest first. */
static void rank(struct hero* h, int n) {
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

static u32 steps_to_castle(u32 n) {
  u32 steps = 0;
  while (n != 1) {
    n = (n & 1) ? 3 * n + 1 : n / 2;
    ++steps;
  }
  return steps;
}

static const char* weather(int day) {
  switch (day % 5) {
    case 0: return "clear";
    case 1: return "windy";
    case 2: return "foggy";
    case 3: return "stormy";
    default: return "starry";
  }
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
  put_str("  steps to the castle: ");
  put_dec((s32)steps_to_castle(27));
  put_char('\n');

  double light = 1.0;
  for (int i = 0; i < 10; ++i) light = light * 0.9 + 0.25;
  put_str("  lantern light: ");
  put_dec((s32)(light * 1000.0));
  put_str(" lumens\n");
  return 0;
}
