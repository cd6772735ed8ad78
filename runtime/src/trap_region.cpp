// The inaccessible region that the inline memory accessors read to stop an
// access outside RAM (see ppc_context.h), and the fault handler that turns
// such a read into ggfq_bad_access. Other faults go on to whatever handled
// them before.
#include <ggfq/recomp_hooks.h>

#if defined(GGFQ_TRAP_REGION)

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#endif

namespace {

// Stops the program when `host` lies in the region; returns otherwise.
void stop_if_trap(const void* host) {
  uintptr_t at = reinterpret_cast<uintptr_t>(host);
  uintptr_t base = reinterpret_cast<uintptr_t>(g_ggfq_trap);
  if (!g_ggfq_trap || at < base || at - base >= GGFQ_TRAP_SIZE) return;
  uint64_t offset = at - base;
  uint32_t kind = uint32_t(offset >> 32);
  ggfq_bad_access(uint32_t(offset), 1u << (kind >> 1), (kind & 1) != 0);
}

#if defined(_WIN32)

LONG CALLBACK on_fault(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
    stop_if_trap(reinterpret_cast<const void*>(record->ExceptionInformation[1]));
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

GGFQByte* reserve_trap_region() {
  void* region = VirtualAlloc(nullptr, GGFQ_TRAP_SIZE, MEM_RESERVE, PAGE_NOACCESS);
  if (!region) ggfq_stop("cannot reserve the address space that checks guest memory accesses");
  AddVectoredExceptionHandler(1, on_fault);
  return static_cast<GGFQByte*>(region);
}

#else

struct sigaction g_previous_action;

void on_fault(int, siginfo_t* info, void*) {
  stop_if_trap(info->si_addr);
  // Not an access of guest code: the faulting instruction runs again under
  // the earlier disposition.
  sigaction(SIGSEGV, &g_previous_action, nullptr);
}

GGFQByte* reserve_trap_region() {
  void* region = mmap(nullptr, GGFQ_TRAP_SIZE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) ggfq_stop("cannot reserve the address space that checks guest memory accesses");
  struct sigaction action = {};
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &g_previous_action);
  return static_cast<GGFQByte*>(region);
}

#endif

}  // namespace

// Set before main() runs, so before any guest code.
GGFQByte* g_ggfq_trap = reserve_trap_region();

#endif
