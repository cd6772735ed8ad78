// Special registers that PPCContext has no field for, the time base and the
// processor's reset state.
#include <chrono>
#include <cstring>

#include <ggfq/recomp_hooks.h>

namespace {

constexpr uint32_t kSprXer = 1, kSprLr = 8, kSprCtr = 9, kSprDec = 22, kSprSrr0 = 26, kSprSrr1 = 27;
constexpr uint32_t kSprTbl = 268, kSprTbu = 269, kSprTblWrite = 284, kSprTbuWrite = 285;
constexpr uint32_t kSprPvr = 287, kSprGqr0 = 912;
constexpr uint32_t kGekkoPvr = 0x00083214u;
constexpr uint32_t kMsrReset = 0x00002032u;  // FP available, translation and recoverable bits

// The time base is the host's steady clock scaled to 40.5 MHz plus whatever
// the program wrote into it.
std::chrono::steady_clock::time_point g_clock_start = std::chrono::steady_clock::now();
uint64_t g_timebase_offset = 0;

uint64_t elapsed_ticks() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - g_clock_start);
  uint64_t n = uint64_t(ns.count());
  return n / 2000 * 81 + n % 2000 * 81 / 2000;  // 40.5 MHz = 81 ticks per 2 us
}

void write_timebase(uint64_t value) { g_timebase_offset = value - elapsed_ticks(); }

// The decrementer counts down on the time base's clock from the value last
// written (0 at reset).
uint32_t g_decrementer_value = 0;
uint64_t g_decrementer_ticks = elapsed_ticks();

uint32_t read_decrementer() { return g_decrementer_value - uint32_t(elapsed_ticks() - g_decrementer_ticks); }

void write_decrementer(uint32_t value) {
  g_decrementer_value = value;
  g_decrementer_ticks = elapsed_ticks();
}

}  // namespace

uint64_t ggfq_timebase() { return g_timebase_offset + elapsed_ticks(); }

uint32_t ggfq_mfspr(PPCContext& ctx, uint32_t spr) {
  switch (spr) {
    case kSprXer: return (ctx.xer_so << 31) | (ctx.xer_ov << 30) | (ctx.xer_ca << 29);
    case kSprLr: return ctx.lr;
    case kSprCtr: return ctx.ctr;
    case kSprDec: return read_decrementer();
    case kSprSrr0: return ctx.srr0;
    case kSprSrr1: return ctx.srr1;
    case kSprTbl: return uint32_t(ggfq_timebase());
    case kSprTbu: return uint32_t(ggfq_timebase() >> 32);
    case kSprPvr: return kGekkoPvr;
    default:
      if (spr >= kSprGqr0 && spr < kSprGqr0 + 8) return ctx.gqr[spr - kSprGqr0];
      return ctx.spr[spr & 1023];
  }
}

void ggfq_mtspr(PPCContext& ctx, uint32_t spr, uint32_t value) {
  switch (spr) {
    case kSprXer:
      ctx.xer_so = value >> 31;
      ctx.xer_ov = (value >> 30) & 1;
      ctx.xer_ca = (value >> 29) & 1;
      return;
    case kSprLr: ctx.lr = value; return;
    case kSprCtr: ctx.ctr = value; return;
    case kSprDec: write_decrementer(value); return;
    case kSprSrr0: ctx.srr0 = value; return;
    case kSprSrr1: ctx.srr1 = value; return;
    case kSprTblWrite: write_timebase((ggfq_timebase() & ~0xFFFFFFFFull) | value); return;
    case kSprTbuWrite: write_timebase((ggfq_timebase() & 0xFFFFFFFFull) | (uint64_t(value) << 32)); return;
    case kSprPvr: return;  // read-only
    default:
      if (spr >= kSprGqr0 && spr < kSprGqr0 + 8) {
        ctx.gqr[spr - kSprGqr0] = value;
        return;
      }
      ctx.spr[spr & 1023] = value;
  }
}

void ggfq_reset(PPCContext& ctx) {
  std::memset(&ctx, 0, sizeof ctx);
  ctx.msr = kMsrReset;
}
