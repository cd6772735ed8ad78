// Emission of one guest function: the frame, the per-instruction loop with
// labels and comments, the primary-opcode dispatch and the branch forms.
#pragma once

#include <cstdint>
#include <string>

#include "recomp/emitter.h"
#include "recomp/families.h"

namespace recomp {

// The complete text of the function of `e`, from its header line to "}\n\n".
std::string emit_function(FunctionEmitter& e, bool comments);
// The same text appended to the emitter's buffer.
void write_function(FunctionEmitter& e, bool comments);

// Chooses the writer of one word, then writes it; a word no family accepts
// becomes an unimplemented call.
void dispatch(FunctionEmitter& e, uint32_t word);

// C++ condition of a conditional branch; `allow_ctr` adds the CTR test.
std::string branch_condition(uint32_t word, bool allow_ctr);

// Control transfer of b/bc once the condition holds.
void emit_branch(FunctionEmitter& e, uint32_t cia, uint32_t target, bool link, uint32_t return_address);

// Writers of the branch instructions and the chooser of the primary-19 words.
void write_branch(FunctionEmitter& e, uint32_t word);              // OPCD 18
void write_conditional_branch(FunctionEmitter& e, uint32_t word);  // OPCD 16
void write_syscall(FunctionEmitter& e, uint32_t word);             // OPCD 17
InstructionWriter choose_op19(uint32_t word);  // bclr, bcctr, rfi, isync, else CR logical

}  // namespace recomp
