/* How the demo's exceptions come in. interrupts_init copies the vector code
   below to the external interrupt's vector (0x80000500) and the
   decrementer's (0x80000900), each copy with its `li r3` patched to the
   vector's number. The copy leaves at once for exception_entry.

   A handler runs on a copy of the interrupted thread's registers, and the
   thread goes on with its own when an rfi names the word the exception left
   in SRR0: nothing here saves or restores registers. What a handler keeps of
   a thread is that SRR0 and SRR1 (threads.c), and an rfi to another
   thread's saved SRR0 switches threads. */
  .text

/* The vector code: exception_entry with the vector in r3. */
  .globl vector_code, vector_code_number, vector_code_end
vector_code:
  lis r4, exception_entry@h
  ori r4, r4, exception_entry@l
  mtctr r4
vector_code_number:
  li r3, 0
  bctr
vector_code_end:

/* exception_entry (r3 = the vector; SRR0 and SRR1 the interrupted thread's):
   dispatch_exception (interrupts.c), on the handlers' own stack, does the
   work and says where to go on: a struct thread_resume, whose address and
   MSR the rfi takes, and whose stack is r1 for a thread's first run. */
  .globl exception_entry
  .type exception_entry, @function
exception_entry:
  lis r1, handler_stack_top@ha
  addi r1, r1, handler_stack_top@l
  mfsrr0 r4
  mfsrr1 r5
  bl dispatch_exception
  lwz r4, 4(r3)
  mtsrr1 r4
  lwz r4, 0(r3)
  mtsrr0 r4
  lwz r1, 8(r3)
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
