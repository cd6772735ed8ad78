// Integer compares into a CR field: cmpli and cmpi with immediates, cmp and
// cmpl with registers. None of them has a record form.
#include "recomp/decode.h"
#include "recomp/family_operands.h"
#include "recomp/family_parts.h"

namespace recomp {

namespace {

void write_int_compare_immediate(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  const Reg a = o.rA;
  switch (opcd(w)) {
    case 10:  // cmpli
      e.emit("cr_set_cmp(ctx, %u, %s < %uu, %s > %uu, %s == %uu);", crfd(w), a, uimm(w), a, uimm(w), a, uimm(w));
      break;
    case 11:  // cmpi
      e.emit("{ int32_t a_ = int32_t(%s); cr_set_cmp(ctx, %u, a_ < %d, a_ > %d, a_ == %d); }", a, crfd(w), simm(w),
             simm(w), simm(w));
      break;
    default:
      break;
  }
}

void write_int_compare_x(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  switch (xo(w)) {
    case 0:  // cmp
      e.emit("{ int32_t a_ = int32_t(%s), b_ = int32_t(%s); cr_set_cmp(ctx, %u, a_ < b_, a_ > b_, a_ == b_); }",
             o.rA, o.rB, crfd(w));
      break;
    case 32:  // cmpl
      e.emit("{ uint32_t a_ = %s, b_ = %s; cr_set_cmp(ctx, %u, a_ < b_, a_ > b_, a_ == b_); }", o.rA, o.rB,
             crfd(w));
      break;
    default:
      break;
  }
}

}  // namespace

InstructionWriter choose_int_compare_immediate(uint32_t w) {
  return opcd(w) == 10 || opcd(w) == 11 ? write_int_compare_immediate : nullptr;
}

InstructionWriter choose_int_compare_x(uint32_t w) {
  return xo(w) == 0 || xo(w) == 32 ? write_int_compare_x : nullptr;
}

}  // namespace recomp
