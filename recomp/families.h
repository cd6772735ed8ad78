// Instruction families, one chooser per route of the primary-opcode dispatch.
// A chooser only decides: it returns the writer of the word's statements, or
// nullptr when it has no rule for the word (the word then becomes an
// unimplemented call). Nothing is written until a writer has been chosen, so
// a declined word can never leave part of a statement behind.
#pragma once

#include <cstdint>

#include "recomp/emitter.h"

namespace recomp {

// Writes the statements of one instruction at `e.cia`. A writer is only ever
// called for a word its chooser accepted, and always writes it completely.
using InstructionWriter = void (*)(FunctionEmitter& e, uint32_t word);

// OPCD 4, 56, 57, 60, 61: paired-single arithmetic and quantized loads/stores.
InstructionWriter choose_paired(uint32_t word);
// OPCD 19 words other than bclr, bcctr, rfi and isync: mcrf and the CR logical ops.
InstructionWriter choose_cr_logical(uint32_t word);
// OPCD 31: integer, CR, SPR, cache and indexed load/store instructions.
InstructionWriter choose_op31(uint32_t word);
// OPCD 59 and 63: scalar floating point.
InstructionWriter choose_float(uint32_t word);
// OPCD 32-55: displacement-form loads and stores.
InstructionWriter choose_load_store(uint32_t word);
// OPCD 0-3, 5-15, 20-30, 58, 62: integer immediates and rotates.
InstructionWriter choose_integer_immediate(uint32_t word);

}  // namespace recomp
