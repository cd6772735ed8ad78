// Emission of one guest function: the frame, the per-instruction loop with
// labels and comments, the primary-opcode dispatch and the branch forms.
#pragma once

#include <cstdint>
#include <string>

#include "recomp/emitter.h"

namespace recomp {

// The complete text of the function of `e`, from its header line to "}\n\n".
std::string emit_function(FunctionEmitter& e, bool comments);
// The same text appended to the emitter's buffer.
void write_function(FunctionEmitter& e, bool comments);

// Routes one word to its handler; a rejected word becomes an unimplemented call.
void dispatch(FunctionEmitter& e, uint32_t word);

// C++ condition of a conditional branch; `allow_ctr` adds the CTR test.
std::string branch_condition(uint32_t word, bool allow_ctr);

// Control transfer of b/bc once the condition holds.
void emit_branch(FunctionEmitter& e, uint32_t cia, uint32_t target, bool link, uint32_t return_address);

// Handlers of the branch instructions and the other primary-19 words.
bool translate_branch(FunctionEmitter& e, uint32_t word);              // OPCD 18
bool translate_conditional_branch(FunctionEmitter& e, uint32_t word);  // OPCD 16
bool translate_syscall(FunctionEmitter& e, uint32_t word);             // OPCD 17
bool translate_op19(FunctionEmitter& e, uint32_t word);  // bclr, bcctr, rfi, isync, else CR logical

}  // namespace recomp
