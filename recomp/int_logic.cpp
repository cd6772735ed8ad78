// Logical instructions: the immediate forms of primary opcodes 24-29 and the
// register forms of primary opcode 31 (with sign extension and cntlzw).
#include "recomp/decode.h"
#include "recomp/family_operands.h"
#include "recomp/family_parts.h"

namespace recomp {

namespace {

void write_int_logic_immediate(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  const HexU low{uimm(w)}, high{uimm(w) << 16};
  switch (opcd(w)) {
    case 24: e.line(o.rA, " = ", o.rS, " | ", low, ";"); return;   // ori (nop)
    case 25: e.line(o.rA, " = ", o.rS, " | ", high, ";"); return;  // oris
    case 26: e.line(o.rA, " = ", o.rS, " ^ ", low, ";"); return;   // xori
    case 27: e.line(o.rA, " = ", o.rS, " ^ ", high, ";"); return;  // xoris
    case 28: e.line(o.rA, " = ", o.rS, " & ", low, ";"); break;    // andi.
    case 29: e.line(o.rA, " = ", o.rS, " & ", high, ";"); break;   // andis.
    default: return;
  }
  e.line("cr0_update(ctx, ", o.rA, ");");  // andi. and andis. always record
}

void write_int_logic_x(FunctionEmitter& e, uint32_t w) {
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
    default: return;
  }
  emit_cr0(e, w, rA);
}

}  // namespace

InstructionWriter choose_int_logic_immediate(uint32_t w) {
  return opcd(w) >= 24 && opcd(w) <= 29 ? write_int_logic_immediate : nullptr;
}

InstructionWriter choose_int_logic_x(uint32_t w) {
  switch (xo(w)) {
    case 26: case 28: case 60: case 124: case 284: case 316: case 412: case 444: case 476: case 922: case 954:
      return write_int_logic_x;
    default:
      return nullptr;
  }
}

}  // namespace recomp
