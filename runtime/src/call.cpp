// Calls into guest code whose address is known only at run time: a binary
// search over the recompiler's table, which is sorted by address.
#include <algorithm>

#include <ggfq/recomp_hooks.h>

#include "runtime/src/cpu/flows.h"

const GGFQFuncEntry* ggfq_find_function(uint32_t address) {
  const GGFQFuncEntry* begin = g_ggfq_funcs;
  const GGFQFuncEntry* end = g_ggfq_funcs + g_ggfq_func_count;
  const GGFQFuncEntry* it = std::lower_bound(
      begin, end, address, [](const GGFQFuncEntry& entry, uint32_t a) { return entry.address < a; });
  return it != end && it->address == address ? it : nullptr;
}

// A resume marker (an `rfi` that ends an exception handler) resumes the flow
// it names instead.
void ggfq_call(PPCContext& ctx, uint32_t address) {
  const GGFQFuncEntry* entry = ggfq_find_function(address);
  if (GGFQ_LIKELY(entry != nullptr)) return entry->func(ctx);
  if (ggfq::is_resume_marker(address)) {
    if (ggfq::Flows::get().resume(ctx, address)) return;
    ggfq_stop("rfi to 0x%08X, a resume marker that names no suspended flow (resumed already, or never made)",
              address);
  }
  ggfq_stop("no translated function starts at 0x%08X (called with LR 0x%08X)", address, ctx.lr);
}
