// Paired-single instructions of primary opcode 4: compares, moves and merges
// by the 10-bit XO, arithmetic by the 5-bit A-form field. Both slots of a
// result are rounded to single precision and computed before either is
// stored, so a destination that is also a source is read first.
#include "recomp/decode.h"
#include "recomp/family_operands.h"
#include "recomp/family_parts.h"

namespace recomp {

namespace {

// PAIR(x, y) and, for Rc = 1, the CR1 line.
template <typename Slot0, typename Slot1>
void emit_pair(FunctionEmitter& e, uint32_t w, const Slot0& slot0, const Slot1& slot1) {
  // Both slots go through round_single into the temporaries t0_ and t1_ before either store, and
  // both stores use field_d(w). For ps_merge10 with D equal to B, slot 0 is taken from ctx.ps1[A]
  // and slot 1 from ctx.ps0[B], both before ctx.ps0[D] is overwritten.
  e.emit("{ double t0_ = round_single(%s), t1_ = round_single(%s); ctx.ps0[%u] = t0_; ctx.ps1[%u] = t1_; }", slot0,
         slot1, field_d(w), field_d(w));
  // emit_cr1 is called after the pair, so any line it adds comes after the two assignments in the
  // output.
  emit_cr1(e, w);
}

void write_paired_x(FunctionEmitter& e, uint32_t w) {
  const FloatOperands o(w);
  // Dispatches on the 10-bit XO. Values outside the cases emit nothing; choose_paired_x passes
  // only the handled ones.
  switch (xo(w)) {
    case 0:   // ps_cmpu0
    case 32:  // ps_cmpo0
      // The unordered and ordered forms produce the same fcmp call, on slot 0 of A and B, into CR
      // field crfd.
      e.emit("fcmp(ctx, %u, %s, %s);", crfd(w), o.fA, o.fB);
      return;
    case 64:  // ps_cmpu1
    case 96:  // ps_cmpo1
      // Same as above, but compares slot 1 of A and B (the pA and pB pieces).
      e.emit("fcmp(ctx, %u, %s, %s);", crfd(w), o.pA, o.pB);
      return;
    // The sign is prepended as text, so an operand written as "ctx.ps0[3]" becomes "-ctx.ps0[3]".
    case 40: return emit_pair(e, w, cat("-", o.fB), cat("-", o.pB));                                    // ps_neg
    case 72: return emit_pair(e, w, o.fB, o.pB);                                                        // ps_mr
    case 136: return emit_pair(e, w, cat("-std::fabs(", o.fB, ")"), cat("-std::fabs(", o.pB, ")"));     // ps_nabs
    case 264: return emit_pair(e, w, cat("std::fabs(", o.fB, ")"), cat("std::fabs(", o.pB, ")"));       // ps_abs
    // The two digits name the source slots: slot 0 of the result comes from A and slot 1 from B.
    // ps_merge01, for example, pairs ps0 of A with ps1 of B.
    case 528: return emit_pair(e, w, o.fA, o.fB);                                                       // ps_merge00
    case 560: return emit_pair(e, w, o.fA, o.pB);                                                       // ps_merge01
    case 592: return emit_pair(e, w, o.pA, o.fB);                                                       // ps_merge10
    case 624: return emit_pair(e, w, o.pA, o.pB);                                                       // ps_merge11
    default: return;
  }
}

void write_paired_arith(FunctionEmitter& e, uint32_t w) {
  const FloatOperands o(w);
  const Reg fA = o.fA, fB = o.fB, fC = o.fC, pA = o.pA, pB = o.pB, pC = o.pC;
  // Dispatches on the 5-bit A-form field. Unknown values emit nothing.
  switch (xo5(w)) {
    // ps_sum0 puts fA + pB into slot 0 and copies C's slot 1 into slot 1. ps_sum1 mirrors this,
    // with fC in slot 0.
    case 10: return emit_pair(e, w, cat(fA, " + ", pB), pC);                                            // ps_sum0
    case 11: return emit_pair(e, w, fC, cat(fA, " + ", pB));                                            // ps_sum1
    // The "s" forms scale both slots by one slot of C: slot 0 for muls0 and madds0, slot 1 for
    // muls1 and madds1.
    case 12: return emit_pair(e, w, cat(fA, " * ", fC), cat(pA, " * ", fC));                            // ps_muls0
    case 13: return emit_pair(e, w, cat(fA, " * ", pC), cat(pA, " * ", pC));                            // ps_muls1
    case 14: return emit_pair(e, w, cat(fA, " * ", fC, " + ", fB), cat(pA, " * ", fC, " + ", pB));      // ps_madds0
    case 15: return emit_pair(e, w, cat(fA, " * ", pC, " + ", fB), cat(pA, " * ", pC, " + ", pB));      // ps_madds1
    case 18: return emit_pair(e, w, cat(fA, " / ", fB), cat(pA, " / ", pB));                            // ps_div
    case 20: return emit_pair(e, w, cat(fA, " - ", fB), cat(pA, " - ", pB));                            // ps_sub
    case 21: return emit_pair(e, w, cat(fA, " + ", fB), cat(pA, " + ", pB));                            // ps_add
    // Picks C when A >= 0.0 and B otherwise. A NaN in A fails the comparison, so it takes B.
    case 23: return emit_pair(e, w, cat("(", fA, " >= 0.0 ? ", fC, " : ", fB, ")"),
                                    cat("(", pA, " >= 0.0 ? ", pC, " : ", pB, ")"));                    // ps_sel
    // The reciprocal and reciprocal square root are written as exact expressions, and only the
    // final round_single changes them.
    case 24: return emit_pair(e, w, cat("1.0 / ", fB), cat("1.0 / ", pB));                              // ps_res
    case 25: return emit_pair(e, w, cat(fA, " * ", fC), cat(pA, " * ", pC));                            // ps_mul
    case 26: return emit_pair(e, w, cat("1.0 / std::sqrt(", fB, ")"), cat("1.0 / std::sqrt(", pB, ")"));  // ps_rsqrte
    case 28: return emit_pair(e, w, cat(fA, " * ", fC, " - ", fB), cat(pA, " * ", pC, " - ", pB));      // ps_msub
    case 29: return emit_pair(e, w, cat(fA, " * ", fC, " + ", fB), cat(pA, " * ", pC, " + ", pB));      // ps_madd
    case 30: return emit_pair(e, w, cat("-(", fA, " * ", fC, " - ", fB, ")"),
                                    cat("-(", pA, " * ", pC, " - ", pB, ")"));                          // ps_nmsub
    case 31: return emit_pair(e, w, cat("-(", fA, " * ", fC, " + ", fB, ")"),
                                    cat("-(", pA, " * ", pC, " + ", pB, ")"));                          // ps_nmadd
    default: return;
  }
}

}  // namespace

// Returns write_paired_x for exactly the twelve XOs it handles, and nullptr for every other value.
InstructionWriter choose_paired_x(uint32_t w) {
  switch (xo(w)) {
    case 0: case 32: case 64: case 96: case 40: case 72: case 136: case 264: case 528: case 560: case 592: case 624:
      return write_paired_x;
    default:
      return nullptr;
  }
}

InstructionWriter choose_paired_arith(uint32_t w) {
  // These seventeen values match the cases of write_paired_arith one for one.
  switch (xo5(w)) {
    case 10: case 11: case 12: case 13: case 14: case 15: case 18: case 20: case 21: case 23: case 24: case 25:
    case 26: case 28: case 29: case 30: case 31:
      return write_paired_arith;
    default:
      return nullptr;
  }
}

}  // namespace recomp
