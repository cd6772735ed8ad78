/* What the exception probes share: the processor's special registers, the
   device registers they raise interrupts with, the vector code they copy
   into low memory at run time (vectors.S) and the handler frame it gives the
   C handlers.

   The vector code is one template copied to each vector with one word
   patched (li r3,vector): it keeps r3 and r4 in SPRG0 and SPRG1 and branches
   to exception_entry, which stores what the exception found in a Frame on
   the stack, calls handle_exception(vector, frame) and leaves by rfi with
   the frame's values: r14..r31, r0, r3, r4, CR, LR and r1 as a handler
   left them there. */
#pragma once

#include "guest.h"

#define REG32(a) (*(volatile u32*)(a))
#define REG16(a) (*(volatile u16*)(a))
#define PI_CAUSE REG32(0xCC003000u)
#define PI_MASK REG32(0xCC003004u)
#define VI_CONFIG REG16(0xCC002002u)
#define VI_DI(n) REG32(0xCC002030u + 4 * (n))
#define DI_STATUS REG32(0xCC006000u)
#define SI_COMCSR REG32(0xCC006434u)

#define CAUSE_DI 0x4u
#define CAUSE_SI 0x8u
#define CAUSE_VI 0x100u
#define VI_STATUS 0x80000000u
#define VI_ENABLE 0x10000000u
#define VI_LINE_AT(n) ((u32)(n) << 16)
#define DI_TCINT 0x10u
#define DI_TCINT_MASK 0x08u
#define SI_TCINT 0x80000000u
#define SI_TCINT_MASK 0x40000000u
#define SI_START 0x1u

#define MSR_EE 0x8000u
#define TICKS_PER_MS 40500u

/* What exception_entry keeps of the interrupted state; a handler may change
   any of it for the rfi. r1 is the stack pointer the rfi leaves: a thread's
   first run gets its own stack there. */
struct Frame {
  u32 lr;
  u32 r0;
  u32 r3;
  u32 r4;
  u32 r1;
  u32 cr;
  u32 gpr[18]; /* r14..r31 */
};

typedef void (*Handler)(u32 vector, struct Frame* frame);

extern const u32 vector_template[], vector_template_end[];
void exception_entry(void);
/* Word of the template that names the vector: li r3,vector. */
#define VECTOR_NAME_WORD 2u

static inline u32 get_msr(void) {
  u32 v;
  __asm__ volatile("mfmsr %0" : "=r"(v));
  return v;
}
static inline void set_msr(u32 v) { __asm__ volatile("mtmsr %0" ::"r"(v) : "memory"); }
static inline void enable_interrupts(void) { set_msr(get_msr() | MSR_EE); }
static inline void disable_interrupts(void) { set_msr(get_msr() & ~MSR_EE); }
static inline u32 get_dec(void) {
  u32 v;
  __asm__ volatile("mfdec %0" : "=r"(v));
  return v;
}
static inline void set_dec(u32 v) { __asm__ volatile("mtdec %0" ::"r"(v) : "memory"); }
static inline u32 get_srr0(void) {
  u32 v;
  __asm__ volatile("mfsrr0 %0" : "=r"(v));
  return v;
}
static inline void set_srr0(u32 v) { __asm__ volatile("mtsrr0 %0" ::"r"(v) : "memory"); }
static inline u32 get_srr1(void) {
  u32 v;
  __asm__ volatile("mfsrr1 %0" : "=r"(v));
  return v;
}
static inline void set_srr1(u32 v) { __asm__ volatile("mtsrr1 %0" ::"r"(v) : "memory"); }
static inline u32 get_tbl(void) {
  u32 v;
  __asm__ volatile("mftb %0" : "=r"(v));
  return v;
}
static inline u32 get_sprg(void) {
  u32 v;
  __asm__ volatile("mfsprg %0, 0" : "=r"(v));
  return v;
}

/* A decrementer request now: the counter goes from positive to negative. */
static inline void request_decrementer(void) {
  set_dec(0x7FFFFFFFu);
  set_dec(0xFFFFFFFFu);
}

/* A call: its entry is a safe point, where a pending interrupt comes. */
__attribute__((noinline)) void safe_point(void) { __asm__ volatile("" ::: "memory"); }

/* Spins (through safe points) until *word reaches `value` or `ms` pass. */
static void wait_for(volatile u32* word, u32 value, u32 ms) {
  u32 start = get_tbl();
  while (*word < value && get_tbl() - start < ms * TICKS_PER_MS) safe_point();
}

static void spin_ms(u32 ms) {
  u32 start = get_tbl();
  while (get_tbl() - start < ms * TICKS_PER_MS) safe_point();
}

/* The template at `vector` (0x500, 0x900, 0xC00) with its name patched in. */
static void install_vector(u32 vector) {
  volatile u32* to = (volatile u32*)(0x80000000u + vector);
  u32 words = (u32)(vector_template_end - vector_template);
  for (u32 i = 0; i < words; i++) to[i] = vector_template[i];
  to[VECTOR_NAME_WORD] = 0x38600000u | vector; /* li r3,vector */
  for (u32 i = 0; i < words; i += 8) __asm__ volatile("dcbst 0,%0\n sync\n icbi 0,%0" ::"r"(to + i) : "memory");
  __asm__ volatile("sync\n isync" ::: "memory");
}

static void remove_vector(u32 vector) {
  *(volatile u32*)(0x80000000u + vector) = 0;
  __asm__ volatile("sync\n isync" ::: "memory");
}

/* The handlers the probe sets; handle_exception runs the one for the vector
   that r3 names, or `other` for any other name. */
static Handler on_external, on_decrementer, on_syscall, on_other;

__attribute__((used, noinline)) void handle_exception(u32 vector, struct Frame* frame) {
  Handler h = on_other;
  if (vector == 0x500u) h = on_external;
  if (vector == 0x900u) h = on_decrementer;
  if (vector == 0xC00u) h = on_syscall;
  if (h) h(vector, frame);
}

static void put_line(const char* name, u32 value) {
  put_str(name);
  put_char(' ');
  put_hex(value);
  put_char('\n');
}
