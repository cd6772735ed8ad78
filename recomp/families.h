// Instruction families, one entry point per route of the primary-opcode
// dispatch. Each writes the statements of one instruction at `e.cia` and
// returns true, or returns false when it has no rule for the word (the word
// then becomes an unimplemented call).
#pragma once

#include <cstdint>

#include "recomp/emitter.h"

namespace recomp {

// OPCD 4, 56, 57, 60, 61: paired-single arithmetic and quantized loads/stores.
bool translate_paired(FunctionEmitter& e, uint32_t word);
// OPCD 19 words other than bclr, bcctr, rfi and isync: mcrf and the CR logical ops.
bool translate_cr_logical(FunctionEmitter& e, uint32_t word);
// OPCD 31: integer, CR, SPR, cache and indexed load/store instructions.
bool translate_op31(FunctionEmitter& e, uint32_t word);
// OPCD 59 and 63: scalar floating point.
bool translate_float(FunctionEmitter& e, uint32_t word);
// OPCD 32-55: displacement-form loads and stores.
bool translate_load_store(FunctionEmitter& e, uint32_t word);
// OPCD 0-3, 5-15, 20-30, 58, 62: integer immediates and rotates.
bool translate_integer_immediate(FunctionEmitter& e, uint32_t word);

}  // namespace recomp
