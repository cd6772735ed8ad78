// Shifts: slw and srw give 0 for amounts above 31; sraw and srawi set the
// carry when a negative value loses 1 bits.
#include "recomp/decode.h"
#include "recomp/family_operands.h"
#include "recomp/family_parts.h"

namespace recomp {

namespace {

void write_int_shift(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  const Reg a = o.rA, s = o.rS, b = o.rB;
  switch (xo(w)) {
    case 24:  // slw
      e.emit("{ uint32_t n_ = %s & 63; %s = n_ > 31 ? 0u : %s << n_; }", b, a, s);
      break;
    case 536:  // srw
      e.emit("{ uint32_t n_ = %s & 63; %s = n_ > 31 ? 0u : %s >> n_; }", b, a, s);
      break;
    case 792:  // sraw
      e.emit("{ uint32_t n_ = %s & 63; int32_t s_ = int32_t(%s); if (n_ > 31) { %s = uint32_t(s_ >> 31); "
             "ctx.xer_ca = s_ < 0; } else { %s = uint32_t(s_ >> n_); "
             "ctx.xer_ca = s_ < 0 && n_ && (uint32_t(s_) << (32 - n_)) != 0; } }",
             b, s, a, a);
      break;
    case 824:  // srawi
      if (sh(w) != 0) {
        e.emit("{ int32_t s_ = int32_t(%s); %s = uint32_t(s_ >> %u); ctx.xer_ca = s_ < 0 && (uint32_t(s_) << %u) != 0; }",
               s, a, sh(w), 32 - sh(w));
      } else {
        e.line(o.rA, " = ", o.rS, "; ctx.xer_ca = 0;");
      }
      break;
    default:
      return;
  }
  emit_cr0(e, w, o.rA);
}

}  // namespace

InstructionWriter choose_int_shift(uint32_t w) {
  return xo(w) == 24 || xo(w) == 536 || xo(w) == 792 || xo(w) == 824 ? write_int_shift : nullptr;
}

}  // namespace recomp
