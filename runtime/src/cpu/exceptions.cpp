// Delivery of exceptions at the safe points of translated code and at `sc`.
#include "runtime/src/cpu/exceptions.h"

#include <ggfq/recomp_hooks.h>

#include "runtime/src/cpu/attention.h"
#include "runtime/src/cpu/clock.h"
#include "runtime/src/cpu/flows.h"
#include "runtime/src/cpu/fp_use.h"
#include "runtime/src/devices/console.h"
#include "runtime/src/devices/processor_interface.h"
#include "runtime/src/devices/video_interface.h"

namespace ggfq {

namespace {

constexpr uint32_t kMsrEE = 0x8000u;
constexpr uint32_t kExternalVector = 0x500, kFloatingPointVector = 0x800, kDecrementerVector = 0x900;
constexpr uint32_t kSystemCallVector = 0xC00;

uint32_t g_storm = 0;  // handler runs in a row that left their cause asserted

void take_external_interrupt(Flows& flows, uint32_t msr) {
  uint32_t cause = processor_interface().cause() & processor_interface().mask();
  flows.take_exception(kExternalVector, flows.current_registers(), msr, false);
  uint32_t after = processor_interface().cause() & processor_interface().mask();
  g_storm = after != 0 && (after & cause) == cause ? g_storm + 1 : 0;
  if (g_storm >= kInterruptStormLimit) {
    ggfq_stop("interrupt storm: the external interrupt's cause (INTSR & INTMR = 0x%08X) was still set after %u "
              "handler runs in a row; its handler never clears it",
              after, kInterruptStormLimit);
  }
}

}  // namespace

bool take_system_call(PPCContext& ctx) {
  if (mem_read32(0x80000000u | kSystemCallVector) == 0) return false;
  Flows& flows = Flows::get();
  if (!flows.running()) return false;
  flows.take_exception(kSystemCallVector, ctx, ctx.msr, true);
  return true;
}

}  // namespace ggfq

// The slow path of GGFQ_HOOK and GGFQ_POLL. It keeps the promise of a const
// call towards the flow that calls it: a handler runs as a flow of its own on
// a copy of the registers, and this flow resumes with its own untouched.
uint32_t ggfq_safe_point(uint32_t address, uint32_t msr, uint32_t) {
  using namespace ggfq;
  clear_attention();
  video().tick();  // frames and the window's events, whatever the program polls
  Flows& flows = Flows::get();
  if (!flows.running()) return 0;
  // Entering a function that uses floating point with the unit off: taken
  // whatever EE says, and the function runs after the handler's rfi.
  if (address != 0 && flows.floating_point_off() && function_uses_fp(address)) {
    flows.take_exception(kFloatingPointVector, flows.current_registers(), msr, false);
    request_attention();
    return 0;
  }
  if (!(msr & kMsrEE)) return 0;  // the clock's next tick looks again
  if (external_interrupt_pending()) {
    take_external_interrupt(flows, msr);
  } else if (take_decrementer_request()) {
    flows.take_exception(kDecrementerVector, flows.current_registers(), msr, false);
  } else {
    return 0;
  }
  request_attention();  // another may be waiting
  return 0;
}
