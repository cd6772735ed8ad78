// Scalar floating-point compares into a CR field; ordered and unordered
// compares differ only in exception bits, which are not modelled.
#include "recomp/decode.h"
#include "recomp/family_operands.h"
#include "recomp/family_parts.h"

namespace recomp {

bool translate_float_compare(FunctionEmitter& e, uint32_t w) {
  if (xo(w) != 0 && xo(w) != 32) return false;  // fcmpu, fcmpo
  const FloatOperands o(w);
  e.emit("fcmp(ctx, %u, %s, %s);", crfd(w), o.fA, o.fB);
  return true;
}

}  // namespace recomp
