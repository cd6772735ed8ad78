// Flows on guest contexts, and the resume markers that name them.
#include "runtime/src/cpu/flows.h"

#include <ggfq/recomp_hooks.h>

#include "runtime/src/cpu/attention.h"
#include "runtime/src/cpu/os_context.h"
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
constexpr uint32_t kMsrEE = 0x8000u, kMsrFP = 0x2000u;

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
  find_context_functions();
  first_.context = contexts_.start(&Flows::run_first, &first_);
  make_current(&first_);
  start_attention_clock();
  contexts_.switch_to(first_.context);
  current_ = nullptr;
}

void Flows::run_first(void* opaque) {
  Flows& flows = get();
  ggfq_call(*static_cast<Flow*>(opaque)->regs, flows.first_entry_);
  // The program's first call returned: main() ends with the record's r3.
  flows.contexts_.switch_to(kHostFlow);
  ggfq_stop("the program's first flow was resumed after the program ended");
}

void Flows::run_handler(void* opaque) {
  Flow& flow = *static_cast<Flow*>(opaque);
  run_vector_code(*flow.regs, 0x80000000u | flow.vector);
  ggfq_stop("the handler of the %s (vector 0x%03X) returned instead of ending with rfi", exception_name(flow.vector),
            flow.vector);
}

void Flows::run_thread(void* opaque) {
  Flow& flow = *static_cast<Flow*>(opaque);
  ggfq_call(*flow.regs, flow.start);
  ggfq_call(*flow.regs, flow.regs->lr);  // where the thread's function returns to (the OS's exit)
  ggfq_stop("the thread started at 0x%08X returned from its function and from 0x%08X", flow.start, flow.regs->lr);
}

uint32_t Flows::msr_of_current(uint32_t record_msr) const {
  return current_->fp_off ? record_msr & ~kMsrFP : record_msr | kMsrFP;
}

void Flows::make_current(Flow* flow) {
  current_ = flow;
  watch_entries(flow->fp_off);  // function entries look while its floating point is off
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

void Flows::forget_markers(Flow* flow) {
  if (flow->suspended != 0) markers_.erase(flow->suspended);
  if (flow->marked != 0) markers_.erase(flow->marked);
  flow->suspended = flow->marked = 0;
}

uint32_t Flows::new_marker(Flow* flow, bool is_mark) {
  if (markers_.size() >= (~kMarkerBase >> 2)) ggfq_stop("too many suspended flows");
  uint32_t marker;
  do {
    marker = kMarkerBase + ((next_marker_++ << 2) & ~kMarkerBase);
  } while (markers_.count(marker) != 0);
  markers_[marker] = Named{flow, is_mark};
  return marker;
}

void Flows::leave_for(Flow* next) {
  Flow* leaving = current_;
  make_current(next);
  if (leaving->marked != 0) {
    // A mark may bring it back: it waits, and a rewind restarts its fiber.
    contexts_.switch_to(next->context);
    ggfq_stop("a flow left for another came back without its mark");
  }
  forget_markers(leaving);
  if (leaving->own) {
    leaving->vector = leaving->start = 0;
    leaving->take_back = leaving->fp_off = false;
    free_.push_back(leaving);
  }
  contexts_.leave_for(next->context);
}

void Flows::take_exception(uint32_t vector, const PPCContext& from, uint32_t msr, bool take_back) {
  if (current_ == nullptr) ggfq_stop("an exception outside the program's flows");
  if (mem_read32(0x80000000u | vector) == 0) {
    ggfq_stop("the %s (vector 0x%03X) was taken, but the program has put no code at 0x%08X",
              exception_name(vector), vector, 0x80000000u | vector);
  }
  msr = msr_of_current(msr);
  Flow* interrupted = current_;
  interrupted->take_back = take_back;
  Flow* handler = new_flow();
  handler->vector = vector;
  *handler->regs = from;
  interrupted->suspended = new_marker(interrupted, false);
  handler->regs->srr0 = interrupted->suspended;
  handler->regs->srr1 = msr & kSrr1FromMsr;
  handler->regs->msr = msr & ~kMsrClearedOnEntry;
  handler->context = contexts_.start(&Flows::run_handler, handler);
  make_current(handler);
  contexts_.switch_to(handler->context);
  // Resumed by the marker: whoever resumed this flow made it current again.
}

bool Flows::resume(PPCContext& regs, uint32_t address) {
  auto found = markers_.find(address);
  if (found == markers_.end()) return false;
  Named named = found->second;
  Flow* target = named.flow;
  markers_.erase(found);
  // Interrupts enabled again by the rfi are looked at once the flow runs.
  if (regs.msr & kMsrEE) request_attention();
  target->fp_off = !(regs.msr & kMsrFP);
  if (!named.is_mark) {
    target->suspended = 0;
    if (target->take_back) *target->regs = regs;
    target->take_back = false;
    leave_for(target);
  }
  // A mark: the flow goes back to its save with these registers. Whatever
  // else held it (an exception) is dropped with its frames.
  target->marked = 0;
  if (target->suspended != 0) markers_.erase(target->suspended);
  target->suspended = 0;
  target->take_back = false;
  if (target->regs != &regs) *target->regs = regs;
  if (target == current_) {
    // A flow cannot rewind its own fiber while it runs: a short flow does.
    Flow* helper = new_flow();
    helper->start = 0;
    helper->context = contexts_.start(&Flows::rewind_other, target);
    make_current(helper);
    contexts_.switch_to(helper->context);
    ggfq_stop("a flow came back from its rewind without its mark");
  }
  contexts_.rewind(target->context, *target->mark);
  leave_for(target);
}

void Flows::rewind_other(void* opaque) {
  Flows& flows = get();
  Flow* target = static_cast<Flow*>(opaque);
  flows.contexts_.rewind(target->context, *target->mark);
  flows.leave_for(target);
}

bool Flows::mark_here(uint32_t& marker) {
  Flow* flow = current_;
  if (flow->marked != 0) markers_.erase(flow->marked);
  if (!flow->mark) flow->mark = std::make_unique<platform::FiberMark>();
  flow->marked = marker = new_marker(flow, true);
  return platform::fiber_mark(*flow->mark);
}

void Flows::start_thread(const PPCContext& regs, uint32_t address) {
  Flow* thread = new_flow();
  *thread->regs = regs;
  thread->start = address;
  thread->fp_off = !(regs.msr & kMsrFP);
  thread->context = contexts_.start(&Flows::run_thread, thread);
  leave_for(thread);
}

}  // namespace ggfq
