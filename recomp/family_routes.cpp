// The routes of the primary-opcode dispatch into the family tables, in the
// order of recognition each opcode group requires.
#include "recomp/decode.h"
#include "recomp/families.h"
#include "recomp/family_parts.h"

namespace recomp {

bool translate_integer_immediate(FunctionEmitter& e, uint32_t w) {
  return translate_trap_immediate(e, w) || translate_int_arith_immediate(e, w) ||
         translate_int_compare_immediate(e, w) || translate_int_rotate(e, w) || translate_int_logic_immediate(e, w);
}

// Primary opcode 31: the XO-form arithmetic by XO9 first, then the 10-bit XO.
bool translate_op31(FunctionEmitter& e, uint32_t w) {
  return translate_int_arith_xo(e, w) || translate_int_compare_x(e, w) || translate_int_logic_x(e, w) ||
         translate_int_shift(e, w) || translate_cr_x(e, w) || translate_spr(e, w) || translate_system_x(e, w) ||
         translate_load_store_indexed(e, w);
}

bool translate_load_store(FunctionEmitter& e, uint32_t w) {
  return translate_load_store_multiple(e, w) || translate_load_store_displacement(e, w);
}

// Primary opcodes 59 and 63: the A-form by XO5 first; only 63 has X-forms.
bool translate_float(FunctionEmitter& e, uint32_t w) {
  if (translate_float_arith(e, w)) return true;
  if (opcd(w) != 63) return false;
  return translate_float_compare(e, w) || translate_float_x(e, w);
}

// Primary opcode 4: the 10-bit XO (with dcbz_l), then the indexed quantized
// forms by the 6-bit field, then the A-form arithmetic; 56, 57, 60 and 61
// are the displacement quantized forms.
bool translate_paired(FunctionEmitter& e, uint32_t w) {
  if (opcd(w) != 4) return translate_quantized(e, w);
  return translate_paired_x(e, w) || translate_dcbz_l(e, w) || translate_quantized_indexed(e, w) ||
         translate_paired_arith(e, w);
}

}  // namespace recomp
