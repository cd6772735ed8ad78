// The inaccessible region that the inline memory accessors read to stop an
// access outside RAM (see ppc_context.h), and the fault handler that turns
// such a read into ggfq_bad_access. Other faults go on to whatever handled
// them before. The system's part is platform/guest_memory.h.
#include <ggfq/recomp_hooks.h>

#if defined(GGFQ_TRAP_REGION)

#include "platform/guest_memory.h"

namespace {

// Runs inside the fault handler: stops the program when `host` lies in the
// region (ggfq_bad_access is safe there); returns otherwise.
void stop_if_trap(const void* host) {
  uintptr_t at = reinterpret_cast<uintptr_t>(host);
  uintptr_t base = reinterpret_cast<uintptr_t>(g_ggfq_trap);
  if (!g_ggfq_trap || at < base || at - base >= GGFQ_TRAP_SIZE) return;
  uint64_t offset = at - base;
  uint32_t kind = uint32_t(offset >> 32);
  ggfq_bad_access(uint32_t(offset), 1u << (kind >> 1), (kind & 1) != 0);
}

GGFQByte* reserve_trap_region() {
  void* region = platform::reserve_inaccessible(GGFQ_TRAP_SIZE);
  if (!region) ggfq_stop("cannot reserve the address space that checks guest memory accesses");
  platform::on_access_fault(stop_if_trap);
  return static_cast<GGFQByte*>(region);
}

}  // namespace

// Set before main() runs, so before any guest code.
GGFQByte* g_ggfq_trap = reserve_trap_region();

#endif
