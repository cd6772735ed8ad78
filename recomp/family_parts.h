// The tables behind the dispatch routes of families.h, one per family file.
// Each chooser returns the writer of a word in its table, or nullptr when the
// word is not in it; family_routes.cpp tries them in the order the
// instruction set's decoding requires.
#pragma once

#include <cstdint>

#include "recomp/families.h"

namespace recomp {

// int_arith.cpp
InstructionWriter choose_int_arith_immediate(uint32_t w);  // mulli subfic addic addic. addi addis
InstructionWriter choose_int_arith_xo(uint32_t w);         // OPCD 31 XO-form by XO9
// int_logic.cpp
InstructionWriter choose_int_logic_immediate(uint32_t w);  // ori oris xori xoris andi. andis.
InstructionWriter choose_int_logic_x(uint32_t w);          // and or ... extsb cntlzw
// int_rotate.cpp
InstructionWriter choose_int_rotate(uint32_t w);  // rlwimi rlwinm rlwnm
// int_shift.cpp
InstructionWriter choose_int_shift(uint32_t w);  // slw srw sraw srawi
// int_compare.cpp
InstructionWriter choose_int_compare_immediate(uint32_t w);  // cmpli cmpi
InstructionWriter choose_int_compare_x(uint32_t w);          // cmp cmpl
// cr_ops.cpp (choose_cr_logical is in families.h)
InstructionWriter choose_cr_x(uint32_t w);  // mfcr mtcrf mcrxr
// spr.cpp
InstructionWriter choose_spr(uint32_t w);  // mfspr mtspr mftb mfmsr mtmsr and segment registers
// system.cpp
InstructionWriter choose_trap_immediate(uint32_t w);  // twi
InstructionWriter choose_system_x(uint32_t w);        // tw, cache and synchronisation
// load_store.cpp
InstructionWriter choose_load_store_displacement(uint32_t w);  // OPCD 32-45, 48-55
InstructionWriter choose_load_store_indexed(uint32_t w);       // OPCD 31 by XO
// load_store_multiple.cpp
InstructionWriter choose_load_store_multiple(uint32_t w);  // lmw stmw
// quantized.cpp
InstructionWriter choose_quantized(uint32_t w);          // psq_l psq_lu psq_st psq_stu
InstructionWriter choose_quantized_indexed(uint32_t w);  // OPCD 4 by the 6-bit field
InstructionWriter choose_dcbz_l(uint32_t w);             // OPCD 4 XO 1014
// float_arith.cpp
InstructionWriter choose_float_arith(uint32_t w);  // OPCD 59/63 A-form by XO5
InstructionWriter choose_float_x(uint32_t w);      // OPCD 63 X-form moves, conversions, FPSCR
// float_compare.cpp
InstructionWriter choose_float_compare(uint32_t w);  // fcmpu fcmpo
// paired.cpp
InstructionWriter choose_paired_x(uint32_t w);      // OPCD 4 by the 10-bit XO
InstructionWriter choose_paired_arith(uint32_t w);  // OPCD 4 A-form by XO5

// The first writer that `choosers`, tried in order, offer for `w`.
template <typename... Choosers>
InstructionWriter first_choice(uint32_t w, Choosers... choosers) {
  InstructionWriter writer = nullptr;
  (void)(((writer = choosers(w)) != nullptr) || ...);
  return writer;
}

}  // namespace recomp
