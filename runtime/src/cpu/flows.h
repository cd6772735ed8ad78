// Flows of guest control: the program's first flow, each exception
// handler's run and each thread the console OS starts. Every flow runs on a
// guest context (a host fiber) of its own with a register record of its own,
// so a flow that another one interrupts or replaces keeps its host frames and
// its registers exactly as they were.
//
// Flows are named, where the console keeps a place to go back to (an
// exception's SRR0, a saved context's SRR0), by resume markers: addresses no
// code has (kMarkerBase and up). Two kinds:
// - a suspended flow: an exception stopped it at a safe point or at `sc`;
//   the handler's `rfi` to the marker resumes it there;
// - a mark: OSSaveContext noted the flow's state at the save; loading that
//   context brings the flow back to the save (its frames since dropped),
//   where the save returns again.
// A marker works once.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <ggfq/ppc_context.h>

#include "platform/fiber.h"
#include "runtime/src/cpu/guest_contexts.h"

namespace ggfq {

constexpr uint32_t kMarkerBase = 0xF0000000u;
inline bool is_resume_marker(uint32_t address) { return address >= kMarkerBase; }

class Flows {
 public:
  // The one set of flows of the program, made on first use (on the game's
  // thread) and never destroyed: the program may end on any flow.
  static Flows& get();

  // Runs the program from `entry` on its first flow, whose registers are
  // `regs` (the game's main record); returns when that call returns. The
  // host thread's own flow only waits meanwhile: every flow of the program
  // runs on a fiber, so each can be suspended, resumed and rewound alike.
  void run_program(PPCContext& regs, uint32_t entry);
  bool running() const { return current_ != nullptr; }
  PPCContext& current_registers() { return *current_->regs; }
  // The running flow's floating point is off: the OS turned it off in the
  // MSR it gave the flow (an rfi's SRR1, a loaded context), lazily
  // switching the unit's registers between threads.
  bool floating_point_off() const { return current_->fp_off; }
  // The running flow's MSR as the OS sees it: the record's, with FP as above.
  uint32_t msr_of_current(uint32_t record_msr) const;

  // Exception entry on the running flow, whose registers are `from` (its
  // record) and whose MSR is `msr`: a new flow runs the code at the vector
  // with a copy of them, SRR0 a marker naming the running flow, SRR1 and
  // MSR as the processor sets them. Returns when a `rfi` to the marker
  // resumes this flow. With `take_back` (a system call, whose results come
  // back in registers) the resumed flow takes the registers the `rfi`
  // leaves; otherwise its own stay as they were.
  void take_exception(uint32_t vector, const PPCContext& from, uint32_t msr, bool take_back);

  // `rfi` (a call through ggfq_call) to `address` on the running flow, whose
  // registers are `regs`: when it names a suspended flow or a mark, goes on
  // there (the registers of a mark's flow become `regs`) and the running
  // flow leaves. False when it names nothing.
  bool resume(PPCContext& regs, uint32_t address);

  // OSSaveContext on the running flow: marks this point and returns the
  // marker naming it in `marker`, and false. Returns true when a load of the
  // marker brought the flow back here (its registers are then the loaded
  // ones).
  bool mark_here(uint32_t& marker);

  // A thread's first run: a new flow calls the function at `address` with
  // `regs`, then the one at its LR when it returns; the running flow leaves.
  [[noreturn]] void start_thread(const PPCContext& regs, uint32_t address);

 private:
  struct Flow {
    ContextId context = kHostFlow;
    PPCContext* regs = nullptr;
    std::unique_ptr<PPCContext> own;  // the record of a flow the runtime made
    uint32_t vector = 0;              // a handler's vector
    uint32_t start = 0;               // a thread's first function
    bool take_back = false;           // its resume takes the rfi's registers
    bool fp_off = false;              // MSR[FP] clear in what the OS gave it last
    uint32_t suspended = 0;           // the marker naming it while an exception holds it, or 0
    uint32_t marked = 0;              // the marker of its live mark, or 0
    std::unique_ptr<platform::FiberMark> mark;
  };
  struct Named {
    Flow* flow;
    bool is_mark;
  };
  Flows();
  Flow* new_flow();
  void make_current(Flow* flow);
  void forget_markers(Flow* flow);
  uint32_t new_marker(Flow* flow, bool is_mark);
  // The running flow gives way to `next` (whose context is ready to run):
  // it ends, unless a mark may bring it back, in which case it waits.
  [[noreturn]] void leave_for(Flow* next);
  static void run_first(void* flow);
  static void run_handler(void* flow);
  static void run_thread(void* flow);
  static void rewind_other(void* flow);

  GuestContexts contexts_;
  Flow first_;
  uint32_t first_entry_ = 0;
  Flow* current_ = nullptr;
  std::vector<std::unique_ptr<Flow>> made_;
  std::vector<Flow*> free_;
  std::unordered_map<uint32_t, Named> markers_;
  uint32_t next_marker_ = 0;
};

}  // namespace ggfq
