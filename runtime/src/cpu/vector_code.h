// Exception-vector code: the short stubs a console OS copies into low memory
// (0x80000100 + 0x100 * n) at run time, often one template with one word
// patched per vector. No translated function starts there, so the runtime
// interprets such a stub until it leaves for translated code.
#pragma once

#include <cstdint>

#include <ggfq/ppc_context.h>

namespace ggfq {

// Runs the code at `address` (an exception vector's stub in low memory) on
// ctx until it leaves for translated code; returns when that code returns.
//
// Code at physical 0x100-0x2FFF (through any mirror of RAM) is interpreted;
// a jump, taken branch or rfi to anywhere else runs the translated code there
// through ggfq_call and then returns. A call (LK = 1) out of that area comes
// back to the word after it. An instruction the interpreter does not run, and
// more than 100000 instructions in one run, stop the game with one line.
void run_vector_code(PPCContext& ctx, uint32_t address);

}  // namespace ggfq
