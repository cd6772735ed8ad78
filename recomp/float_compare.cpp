// Scalar floating-point compares into a CR field; ordered and unordered
// compares differ only in exception bits, which are not modelled.
#include "recomp/decode.h"
#include "recomp/family_operands.h"
#include "recomp/family_parts.h"

namespace recomp {

namespace {

void write_float_compare(FunctionEmitter& e, uint32_t w) {
  const FloatOperands o(w);
  e.emit("fcmp(ctx, %u, %s, %s);", crfd(w), o.fA, o.fB);
}

}  // namespace

InstructionWriter choose_float_compare(uint32_t w) {
  return xo(w) == 0 || xo(w) == 32 ? write_float_compare : nullptr;  // fcmpu, fcmpo
}

}  // namespace recomp
