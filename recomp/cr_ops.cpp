// Condition-register instructions: mcrf and the eight CR logical operations of
// primary opcode 19, and mfcr, mtcrf and mcrxr of primary opcode 31.
#include "recomp/decode.h"
#include "recomp/families.h"
#include "recomp/family_operands.h"
#include "recomp/family_parts.h"

namespace recomp {

namespace {

// The CR logical operations by XO: the expression over a_ and b_ whose low bit
// becomes crbD.
const char* cr_logical_expression(uint32_t x) {
  switch (x) {
    case 33: return "~(a_ | b_)";   // crnor
    case 129: return "a_ & ~b_";    // crandc
    case 193: return "a_ ^ b_";     // crxor (crclr)
    case 225: return "~(a_ & b_)";  // crnand
    case 257: return "a_ & b_";     // crand
    case 289: return "~(a_ ^ b_)";  // creqv (crset)
    case 417: return "a_ | ~b_";    // crorc
    case 449: return "a_ | b_";     // cror
    default: return nullptr;
  }
}

void write_mcrf(FunctionEmitter& e, uint32_t w) { e.emit("ctx.cr[%u] = ctx.cr[%u];", crfd(w), crfs(w)); }

void write_cr_logical(FunctionEmitter& e, uint32_t w) {
  e.emit("{ uint32_t a_ = cr_bit(ctx, %u), b_ = cr_bit(ctx, %u); cr_set_bit(ctx, %u, (%s) & 1); }", field_a(w),
         field_b(w), field_d(w), cr_logical_expression(xo(w)));
}

void write_cr_x(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  switch (xo(w)) {
    case 19:  // mfcr
      e.line(o.rD, " = cr_get(ctx);");
      break;
    case 144:  // mtcrf
      e.emit("cr_put(ctx, %s, 0x%02X);", o.rS, crm(w));
      break;
    case 512:  // mcrxr
      e.emit("ctx.cr[%u] = uint8_t((ctx.xer_so << 3) | (ctx.xer_ov << 2) | (ctx.xer_ca << 1)); "
             "ctx.xer_so = ctx.xer_ov = ctx.xer_ca = 0;",
             crfd(w));
      break;
    default:
      break;
  }
}

}  // namespace

InstructionWriter choose_cr_logical(uint32_t w) {
  if (opcd(w) != 19) return nullptr;
  if (xo(w) == 0) return write_mcrf;
  return cr_logical_expression(xo(w)) ? write_cr_logical : nullptr;
}

InstructionWriter choose_cr_x(uint32_t w) {
  return xo(w) == 19 || xo(w) == 144 || xo(w) == 512 ? write_cr_x : nullptr;
}

}  // namespace recomp
