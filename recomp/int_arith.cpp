// Integer arithmetic: the immediate forms (mulli, subfic, addic, addic., addi,
// addis) and the XO-form register instructions of primary opcode 31. XER[OV]
// and XER[SO] are not modelled; the carry is.
#include "recomp/decode.h"
#include "recomp/family_operands.h"
#include "recomp/family_parts.h"

namespace recomp {

namespace {

// Writes one immediate-form statement chosen by primary opcode; opcodes the chooser never accepts
// fall to the default and write nothing.
void write_int_arith_immediate(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  switch (opcd(w)) {
    case 7:  // mulli
      e.emit("%s = uint32_t(int32_t(%s) * %d);", o.rD, o.rA, simm(w));
      break;
    case 8:  // subfic
      // a_ keeps rA before rD, possibly the same register, is written; the carry is rA <= SIMM
      // unsigned, so rA = 0 always sets it.
      e.emit("{ uint32_t a_ = %s; %s = %s - a_; ctx.xer_ca = a_ <= %s; }", o.rA, o.rD, o.simm, o.simm);
      break;
    case 12:  // addic
    case 13:  // addic.
      // The carry is the unsigned wrap of the sum: a_ = 0xFFFFFFFF plus 1 leaves rD = 0, and 0 <
      // a_ sets it.
      e.emit("{ uint32_t a_ = %s; %s = a_ + %s; ctx.xer_ca = %s < a_; }", o.rA, o.rD, o.simm, o.rD);
      if (opcd(w) == 13) e.line("cr0_update(ctx, ", o.rD, ");");
      break;
    case 14:  // addi (li)
      // rA0 makes A = 0 read as the literal zero, so li loads the immediate alone.
      e.line(o.rD, " = ", o.rA0, " + ", o.simm, ";");
      break;
    case 15:  // addis (lis)
      // The unsigned field shifted left gives the same 32 bits as SIMM << 16, e.g. 0x8000 becomes
      // 0x80000000.
      e.line(o.rD, " = ", o.rA0, " + ", HexU{uimm(w) << 16}, ";");
      break;
    default:
      break;
  }
}

// XO9 values whose OE form is translated like the plain one, after a comment.
bool has_oe_form(uint32_t x) {
  switch (x) {
    case 8: case 10: case 40: case 104: case 136: case 138: case 200:
    case 202: case 232: case 234: case 235: case 266: case 459: case 491:
      return true;
    default:
      return false;
  }
}

// mulhwu and mulhw have no overflow; their OE bit is ignored.
bool ignores_oe(uint32_t x) { return x == 11 || x == 75; }

// Values outside the switch write nothing; CR0 is left to the caller.
void write_xo_form(FunctionEmitter& e, uint32_t x, const IntOperands& o) {
  const Reg a = o.rA, b = o.rB, d = o.rD;
  switch (x) {
    case 8:  // subfc
      // The carry means no borrow, b_ >= a_ unsigned: a_ = 3, b_ = 2 gives rD = 0xFFFFFFFF and
      // carry 0.
      e.emit("{ uint32_t a_ = %s, b_ = %s; %s = b_ - a_; ctx.xer_ca = b_ >= a_; }", a, b, d);
      break;
    case 10:  // addc
      e.emit("{ uint32_t a_ = %s; %s = a_ + %s; ctx.xer_ca = %s < a_; }", a, d, b, d);
      break;
    case 11:  // mulhwu
      e.line(o.rD, " = uint32_t((uint64_t(", o.rA, ") * ", o.rB, ") >> 32);");
      break;
    case 40:  // subf
      e.line(o.rD, " = ", o.rB, " - ", o.rA, ";");
      break;
    case 75:  // mulhw
      e.line(o.rD, " = uint32_t((int64_t(int32_t(", o.rA, ")) * int32_t(", o.rB, ")) >> 32);");
      break;
    case 104:  // neg
      e.line(o.rD, " = uint32_t(-int32_t(", o.rA, "));");
      break;
    case 136:  // subfe
      // Bit 32 of the 64-bit sum is the new carry: rA = 0, rB = 0, CA = 1 gives 0x100000000, so rD
      // = 0 and carry 1.
      e.emit("{ uint64_t t_ = uint64_t(~%s) + %s + ctx.xer_ca; %s = uint32_t(t_); ctx.xer_ca = uint32_t(t_ >> 32); }",
             a, b, d);
      break;
    case 138:  // adde
      e.emit("{ uint64_t t_ = uint64_t(%s) + %s + ctx.xer_ca; %s = uint32_t(t_); ctx.xer_ca = uint32_t(t_ >> 32); }",
             a, b, d);
      break;
    case 200:  // subfze
      e.emit("{ uint64_t t_ = uint64_t(uint32_t(~%s)) + ctx.xer_ca; %s = uint32_t(t_); "
             "ctx.xer_ca = uint32_t(t_ >> 32); }",
             a, d);
      break;
    case 202:  // addze
      e.emit("{ uint64_t t_ = uint64_t(%s) + ctx.xer_ca; %s = uint32_t(t_); ctx.xer_ca = uint32_t(t_ >> 32); }", a, d);
      break;
    case 232:  // subfme
      // Adding 0xFFFFFFFF is minus one: ~rA = 0 with CA = 1 gives rD = 0 and carry 1.
      e.emit("{ uint64_t t_ = uint64_t(uint32_t(~%s)) + ctx.xer_ca + 0xFFFFFFFFull; %s = uint32_t(t_); "
             "ctx.xer_ca = uint32_t(t_ >> 32); }",
             a, d);
      break;
    case 234:  // addme
      e.emit("{ uint64_t t_ = uint64_t(%s) + ctx.xer_ca + 0xFFFFFFFFull; %s = uint32_t(t_); "
             "ctx.xer_ca = uint32_t(t_ >> 32); }",
             a, d);
      break;
    case 235:  // mullw
      e.line(o.rD, " = uint32_t(int32_t(", o.rA, ") * int32_t(", o.rB, "));");
      break;
    case 266:  // add
      e.line(o.rD, " = ", o.rA, " + ", o.rB, ";");
      break;
    case 459:  // divwu
      e.emit("{ uint32_t b_ = %s; %s = b_ ? %s / b_ : 0u; }", b, d, a);
      break;
    case 491:  // divw
      // Division by zero and INT32_MIN / -1, undefined in C++, instead give 0xFFFFFFFF for a
      // negative dividend and 0 otherwise.
      e.emit("{ int32_t a_ = int32_t(%s), b_ = int32_t(%s); %s = (b_ == 0 || (a_ == INT32_MIN && b_ == -1)) ? "
             "(a_ < 0 ? 0xFFFFFFFFu : 0u) : uint32_t(a_ / b_); }",
             a, b, d);
      break;
    default:
      break;
  }
}

// The OE note precedes the statement, and CR0 is computed from rD after it is written.
void write_int_arith_xo(FunctionEmitter& e, uint32_t w) {
  const uint32_t x = xo9(w);
  const IntOperands o(w);
  if (oe_bit(w) && has_oe_form(x)) e.emit_line("/* OE=1: XER[OV] not modeled */");
  write_xo_form(e, x, o);
  emit_cr0(e, w, o.rD);
}

}  // namespace

InstructionWriter choose_int_arith_immediate(uint32_t w) {
  switch (opcd(w)) {
    case 7: case 8: case 12: case 13: case 14: case 15:
      return write_int_arith_immediate;
    default:
      return nullptr;
  }
}

// Accepts exactly the XO9 values of has_oe_form and ignores_oe whatever the OE bit; any other
// value returns nullptr so first_choice tries the next op31 chooser.
InstructionWriter choose_int_arith_xo(uint32_t w) {
  const uint32_t x = xo9(w);
  if (!has_oe_form(x) && !ignores_oe(x)) return nullptr;  // the 10-bit table decides
  return write_int_arith_xo;
}

}  // namespace recomp
