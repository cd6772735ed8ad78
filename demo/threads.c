/* The demo's two threads: the game's (the one the program started on) and
   a worker that paints for it while the game waits for the retrace.
   Switches happen in exception handlers only: the handler keeps the
   interrupted thread's SRR0 and SRR1 in its record and returns by rfi to
   the record of the thread that runs next (vectors.S). The game yields
   through the decrementer exception; the retrace interrupt takes the
   processor back for it (interrupts.c). */
#include "hw.h"

#define MSR_EE 0x8000u
/* Written to the decrementer after each yield: its top bit clear, so that
   the next write of -1 requests the exception at once (the request comes
   when the top bit goes from 0 to 1), and 53 s before it would on its own. */
#define DECREMENTER_QUIET 0x7FFFFFFFu

static struct thread_resume threads[2];
static int running = THREAD_GAME;

void thread_start_worker(void (*entry)(void), void* stack_top) {
  u32 msr;
  __asm__ volatile("mfmsr %0" : "=r"(msr));
  threads[THREAD_WORKER].address = (u32)entry;
  threads[THREAD_WORKER].msr = msr | MSR_EE;
  threads[THREAD_WORKER].stack = (u32)stack_top;
  __asm__ volatile("mtdec %0" : : "r"(DECREMENTER_QUIET));
}

int thread_running(void) { return running; }

void thread_yield(void) { __asm__ volatile("mtdec %0" : : "r"(0xFFFFFFFFu) : "memory"); }

void thread_yield_taken(void) { __asm__ volatile("mtdec %0" : : "r"(DECREMENTER_QUIET)); }

const struct thread_resume* thread_switch(u32 srr0, u32 srr1, int next) {
  threads[running].address = srr0;
  threads[running].msr = srr1;
  if (threads[next].address != 0) running = next;
  return &threads[running];
}

/* The worker's wait looks at the interrupt cause. Where the game runs
   without a window the video clock moves on with such reads, so its frames
   come as fast as they are drawn, as they did while the game polled the
   line counter. */
void thread_idle(void) { (void)PI_INTSR; }
