// Operand texts shared by the instruction families: the register and
// immediate pieces that the translation tables substitute into their lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "recomp/decode.h"
#include "recomp/emitter.h"

namespace recomp {

inline std::string gpr(uint32_t n) { return "ctx.r[" + std::to_string(n) + "]"; }
inline std::string fpr(uint32_t n) { return "ctx.ps0[" + std::to_string(n) + "]"; }
inline std::string ps1(uint32_t n) { return "ctx.ps1[" + std::to_string(n) + "]"; }

// "0x%Xu" of a 32-bit value.
inline std::string hex_u(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%Xu", v);
  return buffer;
}

// Integer operands of one word. rS names the D field as a source; rA0 is the
// literal zero that addi, addis and the loads use for A = 0.
struct IntOperands {
  explicit IntOperands(uint32_t w)
      : rD(gpr(field_d(w))),
        rS(rD),
        rA(gpr(field_a(w))),
        rB(gpr(field_b(w))),
        rA0(field_a(w) == 0 ? "0u" : rA),
        simm(hex_u(uint32_t(recomp::simm(w)))) {}
  std::string rD, rS, rA, rB, rA0, simm;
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
  std::string fA, fB, fC, fD, pA, pB, pC;
};

// The CR0 line of an integer record form (Rc = 1), from `value`.
inline void emit_cr0(FunctionEmitter& e, uint32_t w, const std::string& value) {
  if (rc_bit(w)) e.emit_line("cr0_update(ctx, " + value + ");");
}

// The CR1 line of a floating-point record form (Rc = 1).
inline void emit_cr1(FunctionEmitter& e, uint32_t w) {
  if (rc_bit(w)) e.emit_line("ctx.cr[1] = uint8_t(ctx.fpscr >> 28);");
}

}  // namespace recomp
