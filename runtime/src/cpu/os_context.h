// The console OS's OSSaveContext and OSLoadContext, taken over by name: the
// runtime does their work on flows (runtime/src/cpu/flows.h), since a saved
// place in the middle of a translated function cannot be jumped to.
#pragma once

#include <cstdint>

#include <ggfq/ppc_context.h>

namespace ggfq {

// Looks the two functions up by name in the table of translated functions
// and makes GGFQ_HOOK send their calls here (a program without them keeps
// both off).
void find_context_functions();

// The layout of OSContext in guest memory.
void write_os_context(uint32_t address, const PPCContext& regs, uint32_t srr0);
void read_os_context(uint32_t address, PPCContext& regs);

}  // namespace ggfq
