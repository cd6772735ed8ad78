/* The frame clock: display interrupt 0 at the first line of every frame,
   where the line counter wraps, counted by its handler. */
#include "hw.h"

#define RETRACE_LINE 1

static volatile u32 retraces;
static volatile int awaited;

#define RETRACE_PIXEL 1

void retrace_init(void) { VI_DISPLAY_INT0 = VI_INT_ENABLE | VI_INT_LINE(RETRACE_LINE) | RETRACE_PIXEL; }

/* The VI's part of the external interrupt. */
void retrace_interrupt(void) {
  const u32 reg = VI_DISPLAY_INT0;
  if (!(reg & VI_INT_STATUS)) return;
  VI_DISPLAY_INT0 = reg & ~VI_INT_STATUS;
  ++retraces;
  awaited = 0;
}

int retrace_awaited(void) { return awaited; }

void wait_retrace(void) {
  const u32 seen = retraces;
  awaited = 1;
  while (retraces == seen) thread_yield();
  awaited = 0;
}
