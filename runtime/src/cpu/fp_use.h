// Which translated functions use the floating-point unit: a flow whose
// MSR[FP] the console OS turned off takes the floating-point unavailable
// exception when it enters one.
#pragma once

#include <cstdint>

namespace ggfq {

// True when the function starting at `address` (a translated one) has a
// floating-point or paired-single instruction among its words in RAM, up to
// the next function. Each function is looked at once.
bool function_uses_fp(uint32_t address);

}  // namespace ggfq
