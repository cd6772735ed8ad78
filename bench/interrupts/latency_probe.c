/* The interrupt benchmark's PowerPC program. Part 1: decrementer interrupt
   latency. It writes DEC = n (EE set) and spins, in a bare loop (its safe
   point the back-edge) or in a loop that calls a function (its entry); the
   vector code's first instruction reads the time base into `stamp`. Each
   sample is stamp - (time base at the mtdec + n + 1), in ticks of 40.5 MHz.
   Part 2: a million switches between two threads, by a decrementer request
   (`mtdec -1`), by `sc`, and by OSSaveContext/OSLoadContext, each against
   the same loop with a plain call in place of the switch. Prints "name
   value" lines (value in hexadecimal) for the driver, interrupt_bench. */
#include "guest.h"
#include "os_context.h"

#define SAMPLES 1000u
#define SWITCHES 1000000u
#define ROUNDS 3u
#define STACK_WORDS 4096u
#define MSR_EE 0x8000u

struct Switcher {
  u32 current;
  u32 resume[2];
  u32 stack[2];
  u32 saved[2][22];
};
struct Switcher switcher;
volatile u32 stamp;

extern const u32 stamp_stub[], stamp_stub_end[], switch_stub[], switch_stub_end[];
void dec_switch(void);
void sc_switch(void);

static u32 thread_stack[ROUNDS * 3][STACK_WORDS] __attribute__((aligned(16)));
static u32 stacks_used;
static struct OSContext contexts[2];
static volatile u32 sink;

static inline u32 get_msr(void) {
  u32 v;
  __asm__ volatile("mfmsr %0" : "=r"(v));
  return v;
}
static inline void set_msr(u32 v) { __asm__ volatile("mtmsr %0" ::"r"(v) : "memory"); }
static inline void set_dec(u32 v) { __asm__ volatile("mtdec %0" ::"r"(v) : "memory"); }
static inline u32 get_tbl(void) {
  u32 v;
  __asm__ volatile("mftb %0" : "=r"(v));
  return v;
}

/* `words` words from `from` at the vector; the switch stub gets the handler's
   address in its lis/ori pair. */
static void install(u32 vector, const u32* from, const u32* end, void (*handler)(void)) {
  volatile u32* to = (volatile u32*)(0x80000000u + vector);
  u32 words = (u32)(end - from);
  for (u32 i = 0; i < words; i++) to[i] = from[i];
  if (handler) {
    to[0] |= (u32)handler >> 16;
    to[1] |= (u32)handler & 0xFFFFu;
  }
  for (u32 i = 0; i < words; i += 8) __asm__ volatile("dcbst 0,%0\n sync\n icbi 0,%0" ::"r"(to + i) : "memory");
  __asm__ volatile("sync\n isync" ::: "memory");
}

static void remove_vector(u32 vector) {
  *(volatile u32*)(0x80000000u + vector) = 0;
  __asm__ volatile("sync\n isync" ::: "memory");
}

static void put_line(const char* name, u32 value) {
  put_str(name);
  put_char(' ');
  put_hex(value);
  put_char('\n');
}

/* ---- Latency ---------------------------------------------------------------- */

static u32 latencies[SAMPLES];

/* Straight-line work between calls: the loop that calls it meets its entry. */
__attribute__((noinline)) void work(void) {
  u32 h = sink;
  h = mix(h, 1); h = mix(h, 2); h = mix(h, 3); h = mix(h, 4);
  h = mix(h, 5); h = mix(h, 6); h = mix(h, 7); h = mix(h, 8);
  sink = h;
}

static void measure_latency(const char* name, u32 calling) {
  u32 seed = 12345;
  for (u32 i = 0; i < SAMPLES; i++) {
    seed = seed * 1664525u + 1013904223u;
    u32 n = 2025u + (seed >> 8) % 4050u; /* 50 to 150 us */
    stamp = 0;
    u32 start = get_tbl();
    set_dec(n);
    if (calling) {
      while (stamp == 0) work();
    } else {
      while (stamp == 0) {
      }
    }
    latencies[i] = stamp - (start + n + 1);
  }
  for (u32 i = 0; i < SAMPLES; i++) put_line(name, latencies[i]);
  flush_output();
}

/* ---- Switches ---------------------------------------------------------------- */

/* The work each switch comes with, and the calls that switch. */
__attribute__((noinline)) void no_switch(void) { __asm__ volatile("" ::: "memory"); }

__attribute__((noinline)) void dec_yield(void) {
  set_dec(0x7FFFFFFFu);
  set_dec(0xFFFFFFFFu); /* the top bit set: a request now, taken at the next safe point */
}

/* Everything but r1, r2, r13-r31, CR2-CR4 may change across a call. */
__attribute__((noinline)) void sc_yield(void) {
  __asm__ volatile("sc"
                   :
                   :
                   : "memory", "r0", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "ctr", "xer",
                     "lr", "cr0", "cr1", "cr5", "cr6", "cr7");
}

__attribute__((noinline)) void os_yield(void) {
  u32 me = switcher.current;
  if (OSSaveContext(&contexts[me]) == 0) {
    switcher.current = me ^ 1;
    OSLoadContext(&contexts[me ^ 1]);
  }
}

static void (*volatile yield_call)(void);

/* Kept apart so that every use calls through the pointer alike. */
__attribute__((noinline, noclone)) static u32 spin(u32 turns, void (*call)(void)) {
  u32 acc = 0;
  for (u32 i = 0; i < turns; i++) {
    acc = mix(acc, i);
    call();
  }
  return acc;
}

/* The second thread: yields until the program stops resuming it. */
__attribute__((used, noreturn)) void second_thread(void) {
  sink = spin(SWITCHES / 2, yield_call);
  for (;;) yield_call();
}

static u32* fresh_stack(void) { return &thread_stack[stacks_used++][STACK_WORDS - 4]; }

/* Ticks of SWITCHES switches by `way` (0 decrementer, 1 sc, 2 OS context). */
static u32 time_switches(u32 way) {
  switcher.current = 0;
  switcher.resume[1] = (u32)second_thread;
  switcher.stack[1] = (u32)fresh_stack();
  if (way == 2) {
    struct OSContext* c = &contexts[1];
    for (u32 i = 0; i < 32; i++) c->gpr[i] = 0;
    c->gpr[1] = switcher.stack[1];
    c->srr0 = (u32)second_thread;
    c->srr1 = get_msr();
    c->lr = (u32)second_thread;
  }
  void (*call)(void) = way == 0 ? dec_yield : way == 1 ? sc_yield : os_yield;
  yield_call = call;
  if (way == 1) install(0xC00, switch_stub, switch_stub_end, sc_switch);
  u32 start = get_tbl();
  sink = spin(SWITCHES / 2, call);
  u32 ticks = get_tbl() - start;
  if (way == 1) remove_vector(0xC00);
  return ticks;
}

static u32 time_plain(void) {
  u32 start = get_tbl();
  sink = spin(SWITCHES, no_switch);
  return get_tbl() - start;
}

int test_main(void) {
  set_dec(0x7FFFFFFFu);
  set_msr(get_msr() | MSR_EE);
  install(0x900, stamp_stub, stamp_stub_end, 0);
  measure_latency("latency_loop", 0);
  measure_latency("latency_calls", 1);

  install(0x900, switch_stub, switch_stub_end, dec_switch);
  static const char* const names[3] = {"switch_dec", "switch_sc", "switch_os"};
  for (u32 round = 0; round < ROUNDS; round++) {
    put_line("plain", time_plain());
    for (u32 way = 0; way < 3; way++) put_line(names[way], time_switches(way));
  }
  put_line("plain", time_plain());
  put_line("switches", SWITCHES);
  return 0;
}
