/* How the demo's exceptions come in. interrupts_init copies the vector code
   below to the external interrupt's vector (0x80000500) and the
   decrementer's (0x80000900), each copy with its `li r3` patched to the
   vector's number.

   An exception may come between any two instructions of a thread, so the
   thread must go on with every register as it left it. The vector code
   runs with address translation off; it keeps r3, r4, SRR0 and SRR1 in
   SPRG0-SPRG3 before it changes them, and its rfi goes on at
   exception_entry with translation on and interrupts still off.
   exception_entry saves the thread's whole integer state into the thread's
   save area (a struct thread_context, hw.h; threads.c keeps one a thread),
   runs the handler in C on a stack of its own, and restores the state of
   the thread the handler chose (the same one or the other) before its rfi
   to it. The floating-point registers are neither saved nor restored: the
   handlers run with MSR[FP] clear and use no floating point, and the
   worker thread uses none either, so they always hold the game's. */
  .text

#define MSR_IR_DR 0x30

/* The vector code: exception_entry with the vector in r3 and the thread's
   r3, r4, SRR0 and SRR1 in SPRG0, SPRG1, SPRG2 and SPRG3. */
  .globl vector_code, vector_code_number, vector_code_end
vector_code:
  mtsprg0 r3
  mtsprg1 r4
  mfsrr0 r3
  mtsprg2 r3
  mfsrr1 r3
  mtsprg3 r3
  lis r3, exception_entry@h
  ori r3, r3, exception_entry@l
  mtsrr0 r3
  mfmsr r4
  ori r4, r4, MSR_IR_DR
  mtsrr1 r4
vector_code_number:
  li r3, 0
  rfi
vector_code_end:
/* A word of 0 between the vector code and exception_entry, never run: the
   translator finds exception_entry through the lis and ori that name it,
   and takes such an address for a function's start only after a 0, a
   branch or a return (an rfi is none of them). */
  .long 0

/* exception_entry (r3 = the vector; SPRG0-SPRG3 = the thread's r3, r4, SRR0
   and SRR1, that is, where it was interrupted and its MSR there; every
   other register the thread's): saves the thread into thread_current's save
   area and calls dispatch_exception (interrupts.c) on the handlers' stack,
   which does the work and returns the save area of the thread to go on
   with, whose state the rfi takes. The offsets are struct thread_context's
   (hw.h). */
  .globl exception_entry
  .type exception_entry, @function
exception_entry:
  lis r4, thread_current@ha
  lwz r4, thread_current@l(r4)
  stw r0, 0x00(r4)
  stw r1, 0x04(r4)
  stw r2, 0x08(r4)
  stmw r5, 0x14(r4)
  mfsprg0 r5
  stw r5, 0x0C(r4)
  mfsprg1 r5
  stw r5, 0x10(r4)
  mfcr r5
  stw r5, 0x80(r4)
  mflr r5
  stw r5, 0x84(r4)
  mfctr r5
  stw r5, 0x88(r4)
  mfxer r5
  stw r5, 0x8C(r4)
  mfsprg2 r5
  stw r5, 0x90(r4)
  mfsprg3 r5
  stw r5, 0x94(r4)

  lis r1, handler_stack_top@ha
  addi r1, r1, handler_stack_top@l
  bl dispatch_exception

  lwz r0, 0x80(r3)
  mtcrf 0xFF, r0
  lwz r0, 0x84(r3)
  mtlr r0
  lwz r0, 0x88(r3)
  mtctr r0
  lwz r0, 0x8C(r3)
  mtxer r0
  lwz r0, 0x90(r3)
  mtsrr0 r0
  lwz r0, 0x94(r3)
  mtsrr1 r0
  lwz r0, 0x00(r3)
  lwz r1, 0x04(r3)
  lwz r2, 0x08(r3)
  lwz r4, 0x10(r3)
  lmw r5, 0x14(r3)
  lwz r3, 0x0C(r3)
  rfi
  .size exception_entry, . - exception_entry

/* One handler runs at a time (they run with interrupts off), so they share
   a stack; the top leaves room for the callee's back chain and LR words. */
  .section .bss
  .align 4
handler_stack:
  .space 8192
handler_stack_top:
  .space 16

  .section .note.GNU-stack, "", @progbits
