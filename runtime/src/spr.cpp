// Special registers that PPCContext has no field for, the time base and the
// processor's reset state.
#include <cstring>

#include <ggfq/recomp_hooks.h>

#include "runtime/src/cpu/clock.h"

namespace {

// These are the SPR numbers as the mfspr and mtspr instructions encode them. The time base is read
// through 268 and 269 but written through 284 and 285.
constexpr uint32_t kSprXer = 1, kSprLr = 8, kSprCtr = 9, kSprDec = 22, kSprSrr0 = 26, kSprSrr1 = 27;
constexpr uint32_t kSprTbl = 268, kSprTbu = 269, kSprTblWrite = 284, kSprTbuWrite = 285;
constexpr uint32_t kSprPvr = 287, kSprGqr0 = 912;
constexpr uint32_t kGekkoPvr = 0x00083214u;
constexpr uint32_t kMsrReset = 0x00002032u;  // FP available, translation and recoverable bits

}  // namespace

uint64_t ggfq_timebase() { return ggfq::read_timebase(); }

uint32_t ggfq_mfspr(PPCContext& ctx, uint32_t spr) {
  switch (spr) {
    // Only the SO, OV and CA flags are kept, at bits 31, 30 and 29; every other bit reads as zero.
    // With SO and CA set, the result is 0xA0000000.
    case kSprXer: return (ctx.xer_so << 31) | (ctx.xer_ov << 30) | (ctx.xer_ca << 29);
    case kSprLr: return ctx.lr;
    case kSprCtr: return ctx.ctr;
    case kSprDec: return ggfq::read_decrementer();
    case kSprSrr0: return ctx.srr0;
    case kSprSrr1: return ctx.srr1;
    case kSprTbl: return uint32_t(ggfq_timebase());
    case kSprTbu: return uint32_t(ggfq_timebase() >> 32);
    case kSprPvr: return kGekkoPvr;
    default:
      // GQR0 to GQR7 are SPRs 912 to 919 and have their own array. Any other number indexes
      // ctx.spr masked to 10 bits, so 1030 reaches entry 6.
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
    case kSprDec: ggfq::write_decrementer(value); return;
    case kSprSrr0: ctx.srr0 = value; return;
    case kSprSrr1: ctx.srr1 = value; return;
    // A TBL write replaces only the low word and keeps the current upper word; a TBU write does
    // the reverse.
    case kSprTblWrite: ggfq::write_timebase((ggfq_timebase() & ~0xFFFFFFFFull) | value); return;
    case kSprTbuWrite: ggfq::write_timebase((ggfq_timebase() & 0xFFFFFFFFull) | (uint64_t(value) << 32)); return;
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
  // Zeroing clears every register and flag in the context before MSR is given its reset value.
  std::memset(&ctx, 0, sizeof ctx);
  ctx.msr = kMsrReset;
}
