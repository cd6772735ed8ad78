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
    e.emit_line(o.rD + " = (ctx.xer_so << 31) | (ctx.xer_ov << 30) | (ctx.xer_ca << 29);");
  } else if (n == kSprLr) {
    e.emit_line(o.rD + " = ctx.lr;");
  } else if (n == kSprCtr) {
    e.emit_line(o.rD + " = ctx.ctr;");
  } else if (is_gqr(n)) {
    e.emit("%s = ctx.gqr[%u];", o.rD.c_str(), n - kSprGqr0);
  } else {
    e.emit("%s = ggfq_mfspr(ctx, %u);", o.rD.c_str(), n);
  }
}

void emit_mtspr(FunctionEmitter& e, const IntOperands& o, uint32_t n) {
  const std::string& rS = o.rS;
  if (n == kSprXer) {
    e.emit_line("ctx.xer_so = " + rS + " >> 31; ctx.xer_ov = (" + rS + " >> 30) & 1; ctx.xer_ca = (" + rS +
                " >> 29) & 1;");
  } else if (n == kSprLr) {
    e.emit_line("ctx.lr = " + rS + ";");
  } else if (n == kSprCtr) {
    e.emit_line("ctx.ctr = " + rS + ";");
  } else if (is_gqr(n)) {
    e.emit("ctx.gqr[%u] = %s;", n - kSprGqr0, rS.c_str());
  } else {
    e.emit("ggfq_mtspr(ctx, %u, %s);", n, rS.c_str());
  }
}

}  // namespace

bool translate_spr(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  switch (xo(w)) {
    case 83: e.emit_line(o.rD + " = ctx.msr;"); return true;  // mfmsr
    case 146: e.emit_line("ctx.msr = " + o.rS + ";"); return true;  // mtmsr
    case 339: emit_mfspr(e, o, spr(w)); return true;
    case 467: emit_mtspr(e, o, spr(w)); return true;
    case 371:  // mftb, mftbu
      if (spr(w) == kTbrUpper) {
        e.emit_line(o.rD + " = uint32_t(ggfq_timebase() >> 32);");
      } else {
        e.emit_line(o.rD + " = uint32_t(ggfq_timebase());");
      }
      return true;
    case 595:  // mfsr
    case 659:  // mfsrin
      e.emit_line(o.rD + " = 0; /* mfsr/mfsrin: no MMU segments on PC */");
      return true;
    case 210:  // mtsr
    case 242:  // mtsrin
      e.emit_line("/* mtsr/mtsrin ignored */");
      return true;
    default:
      return false;
  }
}

}  // namespace recomp
