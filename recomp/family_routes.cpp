// The routes of the primary-opcode dispatch into the family tables, in the
// order of recognition each opcode group requires.
#include "recomp/decode.h"
#include "recomp/families.h"
#include "recomp/family_parts.h"

namespace recomp {

InstructionWriter choose_integer_immediate(uint32_t w) {
  return first_choice(w, choose_trap_immediate, choose_int_arith_immediate, choose_int_compare_immediate,
                      choose_int_rotate, choose_int_logic_immediate);
}

// Primary opcode 31: the XO-form arithmetic by XO9 first, then the 10-bit XO.
InstructionWriter choose_op31(uint32_t w) {
  return first_choice(w, choose_int_arith_xo, choose_int_compare_x, choose_int_logic_x, choose_int_shift,
                      choose_cr_x, choose_spr, choose_system_x, choose_load_store_indexed);
}

InstructionWriter choose_load_store(uint32_t w) {
  return first_choice(w, choose_load_store_multiple, choose_load_store_displacement);
}

// Primary opcodes 59 and 63: the A-form by XO5 first; only 63 has X-forms.
InstructionWriter choose_float(uint32_t w) {
  if (InstructionWriter writer = choose_float_arith(w)) return writer;
  if (opcd(w) != 63) return nullptr;
  return first_choice(w, choose_float_compare, choose_float_x);
}

// Primary opcode 4: the 10-bit XO (with dcbz_l), then the indexed quantized
// forms by the 6-bit field, then the A-form arithmetic; 56, 57, 60 and 61
// are the displacement quantized forms.
InstructionWriter choose_paired(uint32_t w) {
  if (opcd(w) != 4) return choose_quantized(w);
  return first_choice(w, choose_paired_x, choose_dcbz_l, choose_quantized_indexed, choose_paired_arith);
}

}  // namespace recomp
