/* The demo's two threads: the game's (the one the program started on) and
   a worker that paints for it while the game waits for the retrace.
   Switches happen in exception handlers only: exception_entry (vectors.S)
   saves the interrupted thread's state into its save area, the handler
   picks the thread that runs next, and exception_entry restores that
   thread's state and returns to it by rfi. The game yields through the
   decrementer exception; the retrace interrupt takes the processor back for
   it (interrupts.c). */
#include "hw.h"

#define MSR_EE 0x8000u
/* Written to the decrementer after each yield: its top bit clear, so that
   the next write of -1 requests the exception at once (the request comes
   when the top bit goes from 0 to 1), and 53 s before it would on its own. */
#define DECREMENTER_QUIET 0x7FFFFFFFu

/* vectors.S reads and writes the save areas at these offsets. */
#define AT(field, offset) _Static_assert(__builtin_offsetof(struct thread_context, field) == (offset), #field)
AT(gpr, 0x00);
AT(cr, 0x80);
AT(lr, 0x84);
AT(ctr, 0x88);
AT(xer, 0x8C);
AT(srr0, 0x90);
AT(srr1, 0x94);

static struct thread_context threads[2];
static int running = THREAD_GAME;
struct thread_context* thread_current = &threads[THREAD_GAME];

/* The worker's first run starts at `entry` with EE set, r1 its own stack's
   top and the small-data pointers r2 and r13 the game's; its other
   registers start as 0. */
void thread_start_worker(void (*entry)(void), void* stack_top) {
  struct thread_context* worker = &threads[THREAD_WORKER];
  u32 msr, r2, r13;
  __asm__ volatile("mfmsr %0" : "=r"(msr));
  __asm__("mr %0, 2" : "=r"(r2));
  __asm__("mr %0, 13" : "=r"(r13));
  worker->gpr[1] = (u32)stack_top;
  worker->gpr[2] = r2;
  worker->gpr[13] = r13;
  worker->srr1 = msr | MSR_EE;
  worker->srr0 = (u32)entry;
  __asm__ volatile("mtdec %0" : : "r"(DECREMENTER_QUIET) : "memory");
}

int thread_running(void) { return running; }

void thread_yield(void) { __asm__ volatile("mtdec %0" : : "r"(0xFFFFFFFFu) : "memory"); }

void thread_yield_taken(void) { __asm__ volatile("mtdec %0" : : "r"(DECREMENTER_QUIET)); }

const struct thread_context* thread_switch(int next) {
  if (threads[next].srr0 != 0) running = next;
  thread_current = &threads[running];
  return thread_current;
}

/* The worker's wait looks at the interrupt cause. Where the game runs
   without a window the video clock moves on with such reads, so its frames
   come as fast as they are drawn, as they did while the game polled the
   line counter. */
void thread_idle(void) { (void)PI_INTSR; }
