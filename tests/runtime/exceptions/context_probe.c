/* Threads switched the console OS's cooperative way: OSSaveContext returns 0
   and, when the saved context is loaded later, 1 with the registers the
   context holds; OSLoadContext of a new thread's context (SRR0 its function,
   r1 its stack) starts it, and when that function returns the thread goes
   on at the context's LR. Prints "name value" lines (value in hexadecimal). */
#include "probe.h"
#include "os_context.h"

u32 reload_probe(struct OSContext* context, u32* record);

#define THREADS 3
#define ROUNDS 5000u
#define STACK_WORDS 4096

static struct OSContext contexts[THREADS + 1]; /* 0: the program's own */
static u32 stacks[THREADS + 1][STACK_WORDS] __attribute__((aligned(16)));
static volatile u32 current, switches, save_ones, done[THREADS + 1], done_count;
static u32 results[THREADS + 1], float_results[THREADS + 1], stack_ok[THREADS + 1];

static u32 get_r1(void) {
  u32 v;
  __asm__ volatile("mr %0, 1" : "=r"(v));
  return v;
}

/* ---- One context saved and loaded ----------------------------------------- */

static struct OSContext probe_context;
static volatile u32 returns, return_count;

__attribute__((noinline)) static void save_and_load(void) {
  u32 r1 = get_r1();
  u32 r = OSSaveContext(&probe_context);
  returns = returns << 4 | r;
  if (++return_count == 1) {
    put_line("save_r1_is_the_callers", probe_context.gpr[1] == r1);
    put_line("save_gpr3", probe_context.gpr[3]);
    put_line("save_srr0", probe_context.srr0);
    put_line("save_srr1", probe_context.srr1);
    put_line("msr", get_msr());
    OSLoadContext(&probe_context);
  }
}

static void one_context(void) {
  save_and_load();
  put_line("save_returns", returns);
  static u32 record[20];
  u32 r = reload_probe(&probe_context, record);
  put_line("reload_returns", r);
  for (u32 i = 0; i < 18; i++) {
    put_str("reload_r");
    put_dec((s32)(14 + i));
    put_char(' ');
    put_hex(record[i]);
    put_char('\n');
  }
  put_line("reload_f14_high", record[18]);
  put_line("reload_f14_low", record[19]);
}

/* ---- Three threads taking turns ------------------------------------------------ */

static void switch_to(u32 next) {
  u32 me = current;
  if (OSSaveContext(&contexts[me]) == 0) {
    current = next;
    switches++;
    OSLoadContext(&contexts[next]);
  }
  save_ones++;
}

/* The next thread after the running one that has not finished; the
   program's own context once they all have. */
static u32 next_thread(void) {
  for (u32 step = 1; step <= THREADS; step++) {
    u32 next = (current - 1 + step) % THREADS + 1;
    if (!done[next]) return next;
  }
  return 0;
}

/* Where a thread goes when its function returns (the context's LR). */
__attribute__((used, noreturn)) void thread_exit(void) {
  done[current] = 1;
  done_count++;
  for (;;) switch_to(next_thread());
}

__attribute__((used)) void coop_thread(u32 index) {
  u32 here = (u32)&here;
  stack_ok[index] = here > (u32)&stacks[index][0] && here < (u32)&stacks[index][STACK_WORDS];
  u32 acc = index;
  double sum = index;
  for (u32 i = 0; i < ROUNDS; i++) {
    acc = mix(acc, i * index);
    sum += (double)(i & 7);
    switch_to(next_thread());
  }
  results[index] = acc;
  float_results[index] = (u32)sum;
}

static void start_context(u32 index) {
  struct OSContext* c = &contexts[index];
  u32* words = (u32*)c;
  for (u32 i = 0; i < sizeof *c / 4; i++) words[i] = 0;
  u32 r2, r13;
  __asm__ volatile("mr %0, 2\n mr %1, 13" : "=r"(r2), "=r"(r13));
  c->gpr[1] = (u32)&stacks[index][STACK_WORDS - 4];
  c->gpr[2] = r2;
  c->gpr[3] = index;
  c->gpr[13] = r13;
  c->srr0 = (u32)coop_thread;
  c->srr1 = get_msr();
  c->lr = (u32)thread_exit;
}

static void three_threads(void) {
  for (u32 i = 1; i <= THREADS; i++) start_context(i);
  current = 0;
  switch_to(1); /* back when all three have finished */
  put_line("threads_back_in", current);
  put_line("threads_done", done_count);
  put_line("threads_switches", switches);
  put_line("threads_save_ones", save_ones);
  for (u32 i = 1; i <= THREADS; i++) {
    put_str("thread_result_");
    put_dec((s32)i);
    put_char(' ');
    put_hex(results[i]);
    put_str("\nthread_float_");
    put_dec((s32)i);
    put_char(' ');
    put_hex(float_results[i]);
    put_str("\nthread_stack_ok_");
    put_dec((s32)i);
    put_char(' ');
    put_hex(stack_ok[i]);
    put_char('\n');
  }
}

int test_main(void) {
  one_context();
  three_threads();
  return 0;
}
