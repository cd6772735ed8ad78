// The tables behind the dispatch routes of families.h, one per family file.
// Each writes one instruction and returns true, or returns false when the word
// is not in its table; family_routes.cpp tries them in the order the
// instruction set's decoding requires.
#pragma once

#include <cstdint>

#include "recomp/emitter.h"

namespace recomp {

// int_arith.cpp
bool translate_int_arith_immediate(FunctionEmitter& e, uint32_t w);  // mulli subfic addic addic. addi addis
bool translate_int_arith_xo(FunctionEmitter& e, uint32_t w);         // OPCD 31 XO-form by XO9
// int_logic.cpp
bool translate_int_logic_immediate(FunctionEmitter& e, uint32_t w);  // ori oris xori xoris andi. andis.
bool translate_int_logic_x(FunctionEmitter& e, uint32_t w);          // and or ... extsb cntlzw
// int_rotate.cpp
bool translate_int_rotate(FunctionEmitter& e, uint32_t w);  // rlwimi rlwinm rlwnm
// int_shift.cpp
bool translate_int_shift(FunctionEmitter& e, uint32_t w);  // slw srw sraw srawi
// int_compare.cpp
bool translate_int_compare_immediate(FunctionEmitter& e, uint32_t w);  // cmpli cmpi
bool translate_int_compare_x(FunctionEmitter& e, uint32_t w);          // cmp cmpl
// cr_ops.cpp (translate_cr_logical is in families.h)
bool translate_cr_x(FunctionEmitter& e, uint32_t w);  // mfcr mtcrf mcrxr
// spr.cpp
bool translate_spr(FunctionEmitter& e, uint32_t w);  // mfspr mtspr mftb mfmsr mtmsr and segment registers
// system.cpp
bool translate_trap_immediate(FunctionEmitter& e, uint32_t w);  // twi
bool translate_system_x(FunctionEmitter& e, uint32_t w);        // tw, cache and synchronisation
// load_store.cpp
bool translate_load_store_displacement(FunctionEmitter& e, uint32_t w);  // OPCD 32-45, 48-55
bool translate_load_store_indexed(FunctionEmitter& e, uint32_t w);       // OPCD 31 by XO
// load_store_multiple.cpp
bool translate_load_store_multiple(FunctionEmitter& e, uint32_t w);  // lmw stmw
// quantized.cpp
bool translate_quantized(FunctionEmitter& e, uint32_t w);          // psq_l psq_lu psq_st psq_stu
bool translate_quantized_indexed(FunctionEmitter& e, uint32_t w);  // OPCD 4 by the 6-bit field
bool translate_dcbz_l(FunctionEmitter& e, uint32_t w);             // OPCD 4 XO 1014
// float_arith.cpp
bool translate_float_arith(FunctionEmitter& e, uint32_t w);  // OPCD 59/63 A-form by XO5
bool translate_float_x(FunctionEmitter& e, uint32_t w);      // OPCD 63 X-form moves, conversions, FPSCR
// float_compare.cpp
bool translate_float_compare(FunctionEmitter& e, uint32_t w);  // fcmpu fcmpo
// paired.cpp
bool translate_paired_x(FunctionEmitter& e, uint32_t w);      // OPCD 4 by the 10-bit XO
bool translate_paired_arith(FunctionEmitter& e, uint32_t w);  // OPCD 4 A-form by XO5

}  // namespace recomp
