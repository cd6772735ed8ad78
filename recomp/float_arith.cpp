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

// The expression of each A-form instruction by XO5; empty when the opcode has
// none. fsel exists only in double precision.
std::string a_form_expression(uint32_t op, uint32_t x, const FloatOperands& o) {
  switch (x) {
    case 18: return o.fA + " / " + o.fB;                                // fdiv fdivs
    case 20: return o.fA + " - " + o.fB;                                // fsub fsubs
    case 21: return o.fA + " + " + o.fB;                                // fadd fadds
    case 22: return "std::sqrt(" + o.fB + ")";                          // fsqrt fsqrts
    case 23: return op == 63 ? "(" + o.fA + " >= 0.0 ? " + o.fC + " : " + o.fB + ")" : "";  // fsel
    case 24: return "1.0 / " + o.fB;                                    // fres
    case 25: return o.fA + " * " + o.fC;                                // fmul fmuls
    case 26: return "1.0 / std::sqrt(" + o.fB + ")";                    // frsqrte
    case 28: return o.fA + " * " + o.fC + " - " + o.fB;                 // fmsub fmsubs
    case 29: return o.fA + " * " + o.fC + " + " + o.fB;                 // fmadd fmadds
    case 30: return "-(" + o.fA + " * " + o.fC + " - " + o.fB + ")";    // fnmsub fnmsubs
    case 31: return "-(" + o.fA + " * " + o.fC + " + " + o.fB + ")";    // fnmadd fnmadds
    default: return {};
  }
}

}  // namespace

bool translate_float_arith(FunctionEmitter& e, uint32_t w) {
  const FloatOperands o(w);
  const std::string expression = a_form_expression(opcd(w), xo5(w), o);
  if (expression.empty()) return false;
  if (opcd(w) == 59) {
    e.emit("ctx.ps0[%u] = ctx.ps1[%u] = round_single(%s);", field_d(w), field_d(w), expression.c_str());
  } else {
    e.emit_line(o.fD + " = " + expression + ";");
  }
  emit_cr1(e, w);
  return true;
}

bool translate_float_x(FunctionEmitter& e, uint32_t w) {
  const FloatOperands o(w);
  const uint32_t d = field_d(w);
  switch (xo(w)) {
    case 12:  // frsp (slot 1 untouched)
      e.emit("ctx.ps0[%u] = round_single(%s);", d, o.fB.c_str());
      break;
    case 14:  // fctiw: rounds in the host's current mode
      e.emit("set_fpr_int(ctx, %u, fctiw_sat(%s));", d, ("std::nearbyint(" + o.fB + ")").c_str());
      return true;
    case 15:  // fctiwz: fctiw_sat truncates
      e.emit("set_fpr_int(ctx, %u, fctiw_sat(%s));", d, o.fB.c_str());
      return true;
    case 40: e.emit_line(o.fD + " = -" + o.fB + ";"); break;                    // fneg
    case 72: e.emit_line(o.fD + " = " + o.fB + ";"); break;                     // fmr
    case 136: e.emit_line(o.fD + " = -std::fabs(" + o.fB + ");"); break;        // fnabs
    case 264: e.emit_line(o.fD + " = std::fabs(" + o.fB + ");"); break;         // fabs
    case 583:  // mffs
      e.emit("ctx.ps0[%u] = u2d(uint64_t(ctx.fpscr));", d);
      return true;
    case 711:  // mtfsf: the field mask is ignored, all of FPSCR is written
      e.emit("ctx.fpscr = uint32_t(d2u(ctx.ps0[%u]));", field_b(w));
      return true;
    case 38:   // mtfsb1
    case 64:   // mcrfs
    case 70:   // mtfsb0
    case 134:  // mtfsfi
      e.emit_line("/* fpscr bit op ignored */");
      return true;
    default:
      return false;
  }
  emit_cr1(e, w);
  return true;
}

}  // namespace recomp
