// Logical instructions: the immediate forms of primary opcodes 24-29 and the
// register forms of primary opcode 31 (with sign extension and cntlzw).
#include "recomp/decode.h"
#include "recomp/family_operands.h"
#include "recomp/family_parts.h"

namespace recomp {

bool translate_int_logic_immediate(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  const HexU low{uimm(w)}, high{uimm(w) << 16};
  switch (opcd(w)) {
    case 24: e.line(o.rA, " = ", o.rS, " | ", low, ";"); return true;   // ori (nop)
    case 25: e.line(o.rA, " = ", o.rS, " | ", high, ";"); return true;  // oris
    case 26: e.line(o.rA, " = ", o.rS, " ^ ", low, ";"); return true;   // xori
    case 27: e.line(o.rA, " = ", o.rS, " ^ ", high, ";"); return true;  // xoris
    case 28: e.line(o.rA, " = ", o.rS, " & ", low, ";"); break;         // andi.
    case 29: e.line(o.rA, " = ", o.rS, " & ", high, ";"); break;        // andis.
    default: return false;
  }
  e.line("cr0_update(ctx, ", o.rA, ");");  // andi. and andis. always record
  return true;
}

bool translate_int_logic_x(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  const Reg rA = o.rA, rS = o.rS, rB = o.rB;
  switch (xo(w)) {
    case 26: e.line(rA, " = cntlzw(", rS, ");"); break;                   // cntlzw
    case 28: e.line(rA, " = ", rS, " & ", rB, ";"); break;              // and
    case 60: e.line(rA, " = ", rS, " & ~", rB, ";"); break;             // andc
    case 124: e.line(rA, " = ~(", rS, " | ", rB, ");"); break;          // nor
    case 284: e.line(rA, " = ~(", rS, " ^ ", rB, ");"); break;          // eqv
    case 316: e.line(rA, " = ", rS, " ^ ", rB, ";"); break;             // xor
    case 412: e.line(rA, " = ", rS, " | ~", rB, ";"); break;            // orc
    case 444: e.line(rA, " = ", rS, " | ", rB, ";"); break;             // or (mr)
    case 476: e.line(rA, " = ~(", rS, " & ", rB, ");"); break;          // nand
    case 922: e.line(rA, " = uint32_t(int32_t(int16_t(", rS, ")));"); break;  // extsh
    case 954: e.line(rA, " = uint32_t(int32_t(int8_t(", rS, ")));"); break;   // extsb
    default: return false;
  }
  emit_cr0(e, w, rA);
  return true;
}

}  // namespace recomp
