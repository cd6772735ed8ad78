// What translated code calls besides memory: the hooks, calls into other
// guest code, system services, condition-register helpers and the
// floating-point and quantization helpers, with the Gekko's semantics.
#pragma once

#include <ggfq/ppc_context.h>

// ---- Safe points ----------------------------------------------------------------
// GGFQ_HOOK is the first statement of every translated function, GGFQ_POLL
// sits at every loop back-edge: there the runtime delivers interrupts.
//
// g_ggfq_attention is nonzero when something may be pending (the runtime
// sets it from its clock thread too); the test is one load. The delivery is a
// const call between RAM fences like a register write (see
// ggfq_fence_open): what a handler writes to RAM is seen after it, and
// loops keep their guest registers in host registers. The promise holds
// because an interrupt handler runs as a flow of its own, on its own
// registers: the interrupted flow's registers are not changed by it, and the
// flow resumes exactly where it was (docs/runtime.md, "Exceptions").
// `msr` tells the runtime whether interrupts are enabled; `address` is the
// function's address at an entry, 0 at a back-edge.
enum class GGFQAttention : uint32_t {};
extern volatile GGFQAttention g_ggfq_attention;
GGFQ_IO_CONST uint32_t ggfq_safe_point(uint32_t address, uint32_t msr, uint32_t after);

// `watched`: the bytes of the word this safe point looks at (function
// entries look at one more: a flow whose floating point the OS turned off).
GGFQ_ACCESSOR void ggfq_attend(const PPCContext& ctx, uint32_t address, uint32_t watched) {
  if (GGFQ_UNLIKELY((uint32_t(g_ggfq_attention) & watched) != 0)) {
    GGFQFence fence = ggfq_fence_open();
    ggfq_fence_close(fence, ggfq_safe_point(address, ctx.msr, fence.after));
  }
}

// The console OS's OSSaveContext and OSLoadContext are done by the runtime
// (a saved place inside a translated function cannot be jumped to): their
// addresses, found by name in g_ggfq_funcs, are the low and high words of
// g_ggfq_taken_over (0 when the program has none), and GGFQ_HOOK hands their
// calls to ggfq_take_over, an ordinary call (it changes the registers).
extern uint64_t g_ggfq_taken_over;
void ggfq_take_over(PPCContext& ctx, uint32_t address);
inline bool ggfq_is_taken_over(uint32_t address) {
  const uint64_t both = g_ggfq_taken_over;
  return (address == uint32_t(both)) | (address == uint32_t(both >> 32));
}

#define GGFQ_HOOK(address)                       \
  do {                                           \
    if (GGFQ_UNLIKELY(ggfq_is_taken_over(address))) { \
      ggfq_take_over(ctx, (address));            \
      return;                                    \
    }                                            \
    ggfq_attend(ctx, (address), 0xFFFFu);        \
  } while (0)
#define GGFQ_POLL() ggfq_attend(ctx, 0, 0xFFu)

// sync, eieio, isync, dcbst, dcbf, dcbi, icbi and rfi: a compiler barrier
// for RAM (see ggfq_sync), which calls nothing.
#define GGFQ_SYNC() ggfq_sync()

// Runs the translated function that starts at `address`; stops the program
// when there is none.
void ggfq_call(PPCContext& ctx, uint32_t address);
// The function of g_ggfq_funcs starting at `address`, or null.
const GGFQFuncEntry* ggfq_find_function(uint32_t address);

// `sc` at `address`: r0 = 1 exit(r3); r0 = 4 write(r3, r4, r5) for r3 = 1, 2.
// Numbers and result conventions follow Linux on PowerPC.
void ggfq_syscall(PPCContext& ctx, uint32_t address);
[[noreturn]] void ggfq_unimplemented(PPCContext& ctx, uint32_t address, uint32_t word);

uint32_t ggfq_mfspr(PPCContext& ctx, uint32_t spr);
void ggfq_mtspr(PPCContext& ctx, uint32_t spr, uint32_t value);
// The 64-bit time base, counting at the console's 40.5 MHz.
uint64_t ggfq_timebase();

// Prints "ggfq: " + message and ends the program (the message names what and
// where; the exit status is GGFQ_STOP_STATUS).
[[noreturn]] void ggfq_stop(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
constexpr int GGFQ_STOP_STATUS = 70;

// A fresh processor state: all registers 0, FP enabled in MSR.
void ggfq_reset(PPCContext& ctx);

// ---- Condition register -------------------------------------------------------
// Bit n counts from LT of field 0 (0) to SO of field 7 (31).

inline uint32_t cr_bit(const PPCContext& ctx, uint32_t n) { return (ctx.cr[n >> 2] >> (3 - (n & 3))) & 1u; }

inline void cr_set_bit(PPCContext& ctx, uint32_t n, uint32_t v) {
  uint8_t mask = uint8_t(8u >> (n & 3));
  uint8_t& field = ctx.cr[n >> 2];
  field = uint8_t(v & 1u ? field | mask : field & ~mask);
}

inline void cr_set_cmp(PPCContext& ctx, uint32_t field, bool lt, bool gt, bool eq) {
  ctx.cr[field] = uint8_t((lt ? 8u : 0u) | (gt ? 4u : 0u) | (eq ? 2u : 0u) | (ctx.xer_so & 1u));
}

inline void cr0_update(PPCContext& ctx, uint32_t value) {
  int32_t v = int32_t(value);
  cr_set_cmp(ctx, 0, v < 0, v > 0, v == 0);
}

inline uint32_t cr_get(const PPCContext& ctx) {
  uint32_t v = 0;
  for (int i = 0; i < 8; i++) v = (v << 4) | (ctx.cr[i] & 15u);
  return v;
}

inline void cr_put(PPCContext& ctx, uint32_t value, uint32_t mask) {
  for (int i = 0; i < 8; i++) {
    if (mask & (0x80u >> i)) ctx.cr[i] = uint8_t((value >> (28 - 4 * i)) & 15u);
  }
}

// ---- Floating point -----------------------------------------------------------

// fcmpu/fcmpo: field <- LT, GT, EQ or unordered; FPSCR[FPCC] gets the same.
inline void fcmp(PPCContext& ctx, uint32_t field, double a, double b) {
  uint32_t c = a < b ? 8u : a > b ? 4u : a == b ? 2u : 1u;
  ctx.cr[field] = uint8_t(c);
  ctx.fpscr = (ctx.fpscr & ~0xF000u) | (c << 12);
}

inline double round_single(double x) { return double(float(x)); }

// Truncation toward zero with the Gekko's results for the rest: NaN and
// anything below -2^31 give INT32_MIN, anything from 2^31 - 1 up INT32_MAX.
inline int32_t fctiw_sat(double x) {
  if (x != x) return INT32_MIN;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return int32_t(x);
}

// fctiw's register image: the integer in the low word, 0xFFF80000 above it.
inline void set_fpr_int(PPCContext& ctx, uint32_t n, int32_t v) {
  ctx.ps0[n] = u2d(0xFFF8000000000000ull | uint32_t(v));
}

// ---- Quantized paired loads and stores ---------------------------------------
// GQR: store type bits 0-2, store scale bits 8-13, load type bits 16-18, load
// scale bits 24-29. Types: 0 float, 4 u8, 5 u16, 6 s8, 7 s16 (1-3 act as float).
// Scales are signed 6-bit: loads multiply by 2^-scale, stores by 2^scale.

void psq_load(PPCContext& ctx, uint32_t n, uint32_t address, uint32_t w, uint32_t i);
void psq_store(PPCContext& ctx, uint32_t n, uint32_t address, uint32_t w, uint32_t i);
