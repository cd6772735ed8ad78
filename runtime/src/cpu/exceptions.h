// Exceptions the runtime delivers: the external interrupt and the
// decrementer at safe points, the system call at `sc`.
#pragma once

#include <cstdint>

#include <ggfq/ppc_context.h>

namespace ggfq {

// `sc` on `ctx`: true when the program has put code at the system-call vector
// (0xC00) and that code ran (the registers are those its `rfi` left); false
// when the runtime's own services should answer it.
bool take_system_call(PPCContext& ctx);

// Taken without a handler's progress: an external interrupt whose cause is
// still asserted when its handler returns, this many times in a row, stops
// the program (a handler that never clears its cause).
constexpr uint32_t kInterruptStormLimit = 100000;

}  // namespace ggfq
