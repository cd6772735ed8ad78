// Operand pieces shared by the instruction families: the register and
// immediate operands that the translation tables substitute into their lines.
// They are plain numbers until a line writes them (text_pieces.h).
#pragma once

#include <cstdint>

#include "recomp/decode.h"
#include "recomp/emitter.h"
#include "recomp/text_pieces.h"

namespace recomp {

// Integer operands of one word. rS names the D field as a source; rA0 is the
// literal zero that addi, addis and the loads use for A = 0.
struct IntOperands {
  explicit IntOperands(uint32_t w)
      : rD(gpr(field_d(w))),
        rS(rD),
        rA(gpr(field_a(w))),
        rB(gpr(field_b(w))),
        rA0(field_a(w) == 0 ? zero_operand() : rA),
        simm{uint32_t(recomp::simm(w))} {}
  Reg rD, rS, rA, rB, rA0;
  HexU simm;
};

// Floating-point operands: fX is FPR X (paired slot 0), pX paired slot 1.
struct FloatOperands {
  explicit FloatOperands(uint32_t w)
      : fA(fpr(field_a(w))),
        fB(fpr(field_b(w))),
        fC(fpr(field_c(w))),
        fD(fpr(field_d(w))),
        pA(ps1(field_a(w))),
        pB(ps1(field_b(w))),
        pC(ps1(field_c(w))) {}
  Reg fA, fB, fC, fD, pA, pB, pC;
};

// The CR0 line of an integer record form (Rc = 1), from `value`.
inline void emit_cr0(FunctionEmitter& e, uint32_t w, Reg value) {
  if (rc_bit(w)) e.line("cr0_update(ctx, ", value, ");");
}

// The CR1 line of a floating-point record form (Rc = 1).
inline void emit_cr1(FunctionEmitter& e, uint32_t w) {
  if (rc_bit(w)) e.emit_line("ctx.cr[1] = uint8_t(ctx.fpscr >> 28);");
}

}  // namespace recomp
