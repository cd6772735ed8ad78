// Flows on guest contexts, and the resume markers that name suspended ones.
#include "runtime/src/cpu/flows.h"

#include <ggfq/recomp_hooks.h>

#include "runtime/src/cpu/attention.h"
#include "runtime/src/cpu/vector_code.h"

namespace ggfq {

namespace {

// Enough for every flow a game has at once: its threads and nested handlers.
constexpr std::size_t kFlowLimit = 256;
// Translated code keeps its frames on the host stack. Each flow may go as
// deep as a program's main thread could on the host (8 MiB, the usual
// limit); only the pages touched take memory.
constexpr std::size_t kFlowStack = 8u << 20;

// Exception entry (the 750): SRR1 keeps these MSR bits; MSR loses these.
constexpr uint32_t kSrr1FromMsr = 0x87C0FFFFu;
constexpr uint32_t kMsrClearedOnEntry = 0x0004EF36u;
constexpr uint32_t kMsrEE = 0x8000u;

const char* exception_name(uint32_t vector) {
  switch (vector) {
    case 0x500: return "external interrupt";
    case 0x800: return "floating-point unavailable exception";
    case 0x900: return "decrementer exception";
    case 0xC00: return "system call exception";
    default: return "exception";
  }
}

}  // namespace

Flows& Flows::get() {
  static Flows* flows = new Flows;
  return *flows;
}

Flows::Flows() : contexts_(kFlowLimit, kFlowStack) {}

void Flows::run_program(PPCContext& regs, uint32_t entry) {
  first_.regs = &regs;
  first_entry_ = entry;
  first_.context = contexts_.start(&Flows::run_first, &first_);
  current_ = &first_;
  start_attention_clock();
  contexts_.switch_to(first_.context);
  current_ = nullptr;
}

void Flows::run_first(void* opaque) {
  Flows& flows = get();
  Flow& flow = *static_cast<Flow*>(opaque);
  ggfq_call(*flow.regs, flows.first_entry_);
  // The program's first call returned: its main() ends with r3.
  if (flow.regs != flows.first_.regs) *flows.first_.regs = *flow.regs;
  flows.contexts_.switch_to(kHostFlow);
  ggfq_stop("the program's first flow was resumed after the program ended");
}

Flows::Flow* Flows::new_flow() {
  if (!free_.empty()) {
    Flow* flow = free_.back();
    free_.pop_back();
    return flow;
  }
  made_.push_back(std::make_unique<Flow>());
  Flow* flow = made_.back().get();
  flow->own = std::make_unique<PPCContext>();
  flow->regs = flow->own.get();
  return flow;
}

void Flows::release(Flow* flow) {
  if (!flow->own) return;  // the first flow's record is the game's main one
  flow->context = kHostFlow;
  flow->vector = 0;
  flow->take_back = false;
  free_.push_back(flow);
}

uint32_t Flows::new_marker(Flow* flow) {
  if (markers_.size() >= (~kMarkerBase >> 2)) ggfq_stop("too many suspended flows");
  uint32_t marker;
  do {
    marker = kMarkerBase + (next_marker_++ << 2 & ~kMarkerBase);
  } while (markers_.count(marker) != 0);
  markers_[marker] = flow;
  return marker;
}

void Flows::run_handler(void* opaque) {
  Flow& flow = *static_cast<Flow*>(opaque);
  run_vector_code(*flow.regs, 0x80000000u | flow.vector);
  ggfq_stop("the handler of the %s (vector 0x%03X) returned instead of ending with rfi", exception_name(flow.vector),
            flow.vector);
}

void Flows::take_exception(uint32_t vector, const PPCContext& from, uint32_t msr, bool take_back) {
  if (current_ == nullptr) ggfq_stop("an exception outside the program's flows");
  if (mem_read32(0x80000000u | vector) == 0) {
    ggfq_stop("the %s (vector 0x%03X) was taken, but the program has put no code at 0x%08X",
              exception_name(vector), vector, 0x80000000u | vector);
  }
  Flow* interrupted = current_;
  interrupted->take_back = take_back;
  Flow* handler = new_flow();
  handler->vector = vector;
  *handler->regs = from;
  handler->regs->srr0 = new_marker(interrupted);
  handler->regs->srr1 = msr & kSrr1FromMsr;
  handler->regs->msr = msr & ~kMsrClearedOnEntry;
  handler->context = contexts_.start(&Flows::run_handler, handler);
  current_ = handler;
  contexts_.switch_to(handler->context);
  // Resumed by the marker: whoever resumed this flow made it current again.
}

bool Flows::resume(PPCContext& regs, uint32_t address) {
  auto found = markers_.find(address);
  if (found == markers_.end()) return false;
  Flow* target = found->second;
  markers_.erase(found);
  if (target->take_back) *target->regs = regs;
  target->take_back = false;
  Flow* leaving = current_;
  current_ = target;
  // Interrupts enabled again by the rfi are looked at once the flow runs.
  if (regs.msr & kMsrEE) request_attention();
  ContextId next = target->context;
  release(leaving);
  contexts_.leave_for(next);
}

}  // namespace ggfq
