/* The demo's exception handlers: the vector code put into low memory, the
   external interrupt (the retrace and the disc) and the decrementer (a
   yield of the game's thread), and which thread each of them goes on with. */
#include "hw.h"

#define MSR_EE 0x8000u
#define VECTOR_EXTERNAL 0x500u
#define VECTOR_DECREMENTER 0x900u
#define LI_R3 0x38600000u /* li r3, 0 */

/* vectors.S */
extern const u32 vector_code[], vector_code_number[], vector_code_end[];

/* Copies the vector code to `vector`, its li r3 set to the vector's number,
   and makes it seen by instruction fetch. */
static void install_vector(u32 vector) {
  u32* to = (u32*)(0x80000000u | vector);
  const u32 words = (u32)(vector_code_end - vector_code);
  for (u32 i = 0; i < words; ++i) to[i] = vector_code[i];
  to[vector_code_number - vector_code] = LI_R3 | vector;
  for (u32 i = 0; i < words; i += 8) __asm__ volatile("dcbst 0, %0" : : "r"(to + i) : "memory");
  __asm__ volatile("sync" : : : "memory");
  for (u32 i = 0; i < words; i += 8) __asm__ volatile("icbi 0, %0" : : "r"(to + i) : "memory");
  __asm__ volatile("sync; isync" : : : "memory");
}

void interrupts_init(void) {
  install_vector(VECTOR_EXTERNAL);
  install_vector(VECTOR_DECREMENTER);
  PI_INTMR = PI_CAUSE_VI | PI_CAUSE_DI;
  retrace_init();
  u32 msr;
  __asm__ volatile("mfmsr %0" : "=r"(msr));
  __asm__ volatile("mtmsr %0" : : "r"(msr | MSR_EE) : "memory");
}

/* exception_entry's C part: the handler of `vector`, run once the
   interrupted thread's state is in its save area; returns the save area of
   the thread to go on with. A yield gives the processor to the worker while
   the game waits for the retrace; the retrace gives it back. */
const struct thread_context* dispatch_exception(u32 vector) {
  if (vector == VECTOR_DECREMENTER) {
    thread_yield_taken();
    return thread_switch(retrace_awaited() ? THREAD_WORKER : thread_running());
  }
  const u32 cause = PI_INTSR & PI_INTMR;
  if (cause & PI_CAUSE_VI) retrace_interrupt();
  if (cause & PI_CAUSE_DI) disc_interrupt();
  return thread_switch(retrace_awaited() ? thread_running() : THREAD_GAME);
}
