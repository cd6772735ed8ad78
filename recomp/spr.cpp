// Moves to and from special registers: XER, LR, CTR and the GQRs live in
// PPCContext, every other SPR goes through the runtime; also the time base,
// MSR and the segment registers (which a PC has no use for).
#include "recomp/decode.h"
#include "recomp/family_operands.h"
#include "recomp/family_parts.h"

namespace recomp {

namespace {

constexpr uint32_t kSprXer = 1, kSprLr = 8, kSprCtr = 9, kSprGqr0 = 912, kSprGqr7 = 919;
constexpr uint32_t kTbrUpper = 269;

bool is_gqr(uint32_t n) { return n >= kSprGqr0 && n <= kSprGqr7; }

void emit_mfspr(FunctionEmitter& e, const IntOperands& o, uint32_t n) {
  if (n == kSprXer) {
    e.line(o.rD, " = (ctx.xer_so << 31) | (ctx.xer_ov << 30) | (ctx.xer_ca << 29);");
  } else if (n == kSprLr) {
    e.line(o.rD, " = ctx.lr;");
  } else if (n == kSprCtr) {
    e.line(o.rD, " = ctx.ctr;");
  } else if (is_gqr(n)) {
    e.emit("%s = ctx.gqr[%u];", o.rD, n - kSprGqr0);
  } else {
    e.emit("%s = ggfq_mfspr(ctx, %u);", o.rD, n);
  }
}

void emit_mtspr(FunctionEmitter& e, const IntOperands& o, uint32_t n) {
  const Reg rS = o.rS;
  if (n == kSprXer) {
    e.emit("ctx.xer_so = %s >> 31; ctx.xer_ov = (%s >> 30) & 1; ctx.xer_ca = (%s >> 29) & 1;", rS, rS, rS);
  } else if (n == kSprLr) {
    e.line("ctx.lr = ", rS, ";");
  } else if (n == kSprCtr) {
    e.line("ctx.ctr = ", rS, ";");
  } else if (is_gqr(n)) {
    e.emit("ctx.gqr[%u] = %s;", n - kSprGqr0, rS);
  } else {
    e.emit("ggfq_mtspr(ctx, %u, %s);", n, rS);
  }
}

void write_spr(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  switch (xo(w)) {
    case 83: e.line(o.rD, " = ctx.msr;"); break;       // mfmsr
    case 146: e.line("ctx.msr = ", o.rS, ";"); break;  // mtmsr
    case 339: emit_mfspr(e, o, spr(w)); break;
    case 467: emit_mtspr(e, o, spr(w)); break;
    case 371:  // mftb, mftbu
      if (spr(w) == kTbrUpper) {
        e.line(o.rD, " = uint32_t(ggfq_timebase() >> 32);");
      } else {
        e.line(o.rD, " = uint32_t(ggfq_timebase());");
      }
      break;
    case 595:  // mfsr
    case 659:  // mfsrin
      e.line(o.rD, " = 0; /* mfsr/mfsrin: no MMU segments on PC */");
      break;
    case 210:  // mtsr
    case 242:  // mtsrin
      e.emit_line("/* mtsr/mtsrin ignored */");
      break;
    default:
      break;
  }
}

}  // namespace

InstructionWriter choose_spr(uint32_t w) {
  switch (xo(w)) {
    case 83: case 146: case 339: case 467: case 371: case 595: case 659: case 210: case 242:
      return write_spr;
    default:
      return nullptr;
  }
}

}  // namespace recomp
