/* Threads switched by exception handlers: a handler keeps the interrupted
   thread's SRR0 (the place to resume it) and SRR1, and leaves by rfi to
   another thread's, or to a new thread's entry function with its own stack.
   First three threads preempted by the decrementer while each computes a
   result on its own stack; then two threads that yield to each other by
   `sc` half a million times each, whose handler also swaps the registers
   the rfi leaves (a thread resumed from `sc` takes them, as on the
   console). Prints "name value" lines (value in hexadecimal). */
#include "probe.h"

#define CONTEXTS 6          /* 0 the program's own, 1-3 preempted, 4-5 yielding */
#define STACK_WORDS 4096    /* 16 KiB each */
#define CHURN_ROUNDS 40000u
#define SLICE_TICKS 4050u   /* 100 us */
#define YIELDS 500000u
#define THREAD_MSR 0xA032u  /* as at boot, with EE */

struct Slot {
  struct Frame frame; /* a thread stopped by `sc`: its registers */
  u32 srr0, srr1;
  u32 started, done, resumed, stack_ok;
  u32 result;
};

static u32 stacks[CONTEXTS][STACK_WORDS] __attribute__((aligned(16)));
static struct Slot slots[CONTEXTS];
static volatile u32 current, first, count, slice, yielding, switches, picks, picks_noted, done_count;
static volatile u32 turn, turn_errors;

void thread_entry(u32 index);

/* The next thread after the running one among first..first+count-1 that has
   not finished; the program's own context (0) once they all have. */
static u32 pick(void) {
  u32 at = current >= first ? current - first + 1 : 0;
  for (u32 step = 0; step < count; step++) {
    u32 next = first + (at + step) % count;
    if (!slots[next].done) return next;
  }
  return 0;
}

/* Word by word (guest.h's memcpy goes byte by byte). */
static void copy_frame(struct Frame* to, const struct Frame* from) {
  u32* t = (u32*)to;
  const u32* f = (const u32*)from;
  for (u32 i = 0; i < sizeof *to / 4; i++) t[i] = f[i];
}

/* The decrementer's handler, and the system call's (which keeps the
   registers as well). */
static void schedule(u32 vector, struct Frame* frame) {
  struct Slot* me = &slots[current];
  if (vector == 0xC00u) copy_frame(&me->frame, frame);
  me->srr0 = get_srr0();
  me->srr1 = get_srr1();
  u32 next = pick();
  struct Slot* it = &slots[next];
  switches++;
  if (picks_noted < 8) {
    picks = picks << 4 | next;
    picks_noted++;
  }
  if (!it->started) {
    it->started = 1;
    frame->r1 = (u32)&stacks[next][STACK_WORDS - 4];
    frame->r3 = next;
    set_srr0((u32)thread_entry);
    set_srr1(THREAD_MSR);
  } else {
    it->resumed++;
    if (vector == 0xC00u) copy_frame(frame, &it->frame);
    set_srr0(it->srr0);
    set_srr1(it->srr1);
  }
  current = next;
  if (slice) set_dec(slice);
}

/* Everything but r1, r2, r13-r31, CR2-CR4 may change across a call. */
static void yield(void) {
  __asm__ volatile("sc"
                   :
                   :
                   : "memory", "r0", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "ctr", "xer",
                     "lr", "cr0", "cr1", "cr5", "cr6", "cr7");
}

/* Work on a table that lives on the thread's stack. */
static u32 churn(u32 seed, u32 rounds) {
  u32 table[64];
  for (u32 i = 0; i < 64; i++) table[i] = seed * (i + 1);
  for (u32 r = 0; r < rounds; r++) {
    for (u32 i = 0; i < 64; i++) table[i] = mix(table[i], table[(i + r) & 63] + r);
  }
  u32 h = 0;
  for (u32 i = 0; i < 64; i++) h = mix(h, table[i]);
  return h;
}

/* Takes turns with the other yielding thread: `turn` names who runs. */
static u32 ping(u32 index) {
  u32 other = index == 4 ? 5 : 4;
  u32 acc = index;
  for (u32 i = 0; i < YIELDS; i++) {
    if (turn != index) turn_errors++;
    turn = other;
    acc = mix(acc, i ^ index);
    yield();
  }
  return acc;
}

/* Started by the handler's rfi; never returns (it has nothing to return to). */
__attribute__((used, noreturn)) void thread_entry(u32 index) {
  u32 here = (u32)&here;
  slots[index].stack_ok = here > (u32)&stacks[index][0] && here < (u32)&stacks[index][STACK_WORDS];
  slots[index].result = index < 4 ? churn(index * 0x9E3779B9u, CHURN_ROUNDS) : ping(index);
  slots[index].done = 1;
  done_count++;
  for (;;) {
    if (yielding) yield();
    else safe_point();
  }
}

static void put_slot_line(const char* name, u32 index, u32 value) {
  put_str(name);
  put_char('_');
  put_dec((s32)index);
  put_char(' ');
  put_hex(value);
  put_char('\n');
}

int test_main(void) {
  on_decrementer = on_syscall = schedule;
  install_vector(0x900);
  slots[0].started = 1;

  /* Preemption: the program's own context waits for the three. */
  first = 1;
  count = 3;
  slice = SLICE_TICKS;
  set_dec(SLICE_TICKS);
  enable_interrupts();
  while (done_count < 3) safe_point();
  slice = 0;
  set_dec(0x7FFFFFFFu);
  disable_interrupts();
  /* The last slice may have run out before that write (a host that is
     slow to come back here): its request waits for EE and comes while the
     yielding threads run. It must not switch them: a thread stopped by `sc`
     would take the registers of the one the decrementer stopped. */
  on_decrementer = 0;
  put_line("preempt_picks", picks);
  for (u32 i = 1; i <= 3; i++) {
    put_slot_line("preempt_result", i, slots[i].result);
    put_slot_line("preempt_stack_ok", i, slots[i].stack_ok);
    put_slot_line("preempt_resumed", i, slots[i].resumed);
  }
  flush_output();

  /* A million switches by yields. The runtime's services are back once the
     handler is gone. */
  first = 4;
  count = 2;
  yielding = 1;
  turn = 4;
  switches = 0;
  install_vector(0xC00);
  yield(); /* back when both have finished */
  remove_vector(0xC00);
  put_line("yield_switches", switches);
  put_line("yield_turn_errors", turn_errors);
  for (u32 i = 4; i <= 5; i++) {
    put_slot_line("yield_result", i, slots[i].result);
    put_slot_line("yield_stack_ok", i, slots[i].stack_ok);
    put_slot_line("yield_resumed", i, slots[i].resumed);
  }
  put_line("back_in", current);
  return 0;
}
