// Scalar floating point: the A-form arithmetic of primary opcodes 59 (single
// precision, result rounded and copied into both paired slots) and 63 (double
// precision), and the X-form moves, conversions and FPSCR access of primary
// opcode 63. FPSCR exception bits are not computed; record forms copy its top
// four bits into CR1.
#include "recomp/decode.h"
#include "recomp/family_operands.h"
#include "recomp/family_parts.h"

namespace recomp {

namespace {

// The statement of an A-form instruction with result `expression`.
template <typename Expression>
void write_a_form(FunctionEmitter& e, uint32_t w, const Expression& expression) {
  if (opcd(w) == 59)
    e.emit("ctx.ps0[%u] = ctx.ps1[%u] = round_single(%s);", field_d(w), field_d(w), expression);
  else
    e.line(fpr(field_d(w)), " = ", expression, ";");
  emit_cr1(e, w);
}

// The expression of each A-form instruction by XO5.
void write_float_arith(FunctionEmitter& e, uint32_t w) {
  const FloatOperands o(w);
  const Reg fA = o.fA, fB = o.fB, fC = o.fC;
  switch (xo5(w)) {
    case 18: return write_a_form(e, w, cat(fA, " / ", fB));                             // fdiv fdivs
    case 20: return write_a_form(e, w, cat(fA, " - ", fB));                             // fsub fsubs
    case 21: return write_a_form(e, w, cat(fA, " + ", fB));                             // fadd fadds
    case 22: return write_a_form(e, w, cat("std::sqrt(", fB, ")"));                     // fsqrt fsqrts
    case 23:  // fsel
      return write_a_form(e, w, cat("(", fA, " >= 0.0 ? ", fC, " : ", fB, ")"));
    case 24: return write_a_form(e, w, cat("1.0 / ", fB));                              // fres
    case 25: return write_a_form(e, w, cat(fA, " * ", fC));                             // fmul fmuls
    case 26: return write_a_form(e, w, cat("1.0 / std::sqrt(", fB, ")"));               // frsqrte
    case 28: return write_a_form(e, w, cat(fA, " * ", fC, " - ", fB));                  // fmsub fmsubs
    case 29: return write_a_form(e, w, cat(fA, " * ", fC, " + ", fB));                  // fmadd fmadds
    case 30: return write_a_form(e, w, cat("-(", fA, " * ", fC, " - ", fB, ")"));       // fnmsub fnmsubs
    case 31: return write_a_form(e, w, cat("-(", fA, " * ", fC, " + ", fB, ")"));       // fnmadd fnmadds
    default: return;
  }
}

void write_float_x(FunctionEmitter& e, uint32_t w) {
  const FloatOperands o(w);
  const uint32_t d = field_d(w);
  switch (xo(w)) {
    case 12:  // frsp (slot 1 untouched)
      e.emit("ctx.ps0[%u] = round_single(%s);", d, o.fB);
      break;
    case 14:  // fctiw: rounds in the host's current mode
      e.emit("set_fpr_int(ctx, %u, fctiw_sat(std::nearbyint(%s)));", d, o.fB);
      return;
    case 15:  // fctiwz: fctiw_sat truncates
      e.emit("set_fpr_int(ctx, %u, fctiw_sat(%s));", d, o.fB);
      return;
    case 40: e.line(o.fD, " = -", o.fB, ";"); break;                    // fneg
    case 72: e.line(o.fD, " = ", o.fB, ";"); break;                     // fmr
    case 136: e.line(o.fD, " = -std::fabs(", o.fB, ");"); break;        // fnabs
    case 264: e.line(o.fD, " = std::fabs(", o.fB, ");"); break;         // fabs
    case 583:  // mffs
      e.emit("ctx.ps0[%u] = u2d(uint64_t(ctx.fpscr));", d);
      return;
    case 711:  // mtfsf: the field mask is ignored, all of FPSCR is written
      e.emit("ctx.fpscr = uint32_t(d2u(ctx.ps0[%u]));", field_b(w));
      return;
    case 38:   // mtfsb1
    case 64:   // mcrfs
    case 70:   // mtfsb0
    case 134:  // mtfsfi
      e.emit_line("/* fpscr bit op ignored */");
      return;
    default:
      return;
  }
  emit_cr1(e, w);
}

}  // namespace

// fsel exists only in double precision.
InstructionWriter choose_float_arith(uint32_t w) {
  switch (xo5(w)) {
    case 18: case 20: case 21: case 22: case 24: case 25: case 26: case 28: case 29: case 30: case 31:
      return write_float_arith;
    case 23:
      return opcd(w) == 63 ? write_float_arith : nullptr;
    default:
      return nullptr;
  }
}

InstructionWriter choose_float_x(uint32_t w) {
  switch (xo(w)) {
    case 12: case 14: case 15: case 40: case 72: case 136: case 264: case 583: case 711:
    case 38: case 64: case 70: case 134:
      return write_float_x;
    default:
      return nullptr;
  }
}

}  // namespace recomp
