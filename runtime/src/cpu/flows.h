// Flows of guest control: the game's first flow (the host thread's), each
// exception handler's run and each thread the console OS starts. Every flow
// runs on a guest context (a host fiber) of its own with a register record
// of its own, so a flow that another one interrupts or replaces keeps its
// host frames and its registers exactly as they were.
//
// A flow suspended by an exception is named, in the handler's SRR0, by a
// resume marker: an address no code has (kMarkerBase and up). The handler's
// `rfi` to that address (a call of it through ggfq_call) resumes the flow
// and ends the handler's.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <ggfq/ppc_context.h>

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

  // Exception entry on the running flow, whose registers are `from` (its
  // record) and whose MSR is `msr`: a new flow runs the code at the vector
  // with a copy of them, SRR0 a marker naming the running flow, SRR1 and
  // MSR as the processor sets them. Returns when a `rfi` to the marker
  // resumes this flow. With `take_back` (a system call, whose results come
  // back in registers) the resumed flow takes the registers the `rfi`
  // leaves; otherwise its own stay as they were.
  void take_exception(uint32_t vector, const PPCContext& from, uint32_t msr, bool take_back);

  // `rfi` (or a call) to `address` on the running flow, whose registers are
  // `regs`: when it is a live marker, resumes the flow it names and ends
  // the running one. False when it is not.
  bool resume(PPCContext& regs, uint32_t address);

  std::size_t alive() const { return contexts_.alive(); }

 private:
  struct Flow {
    ContextId context = kHostFlow;
    PPCContext* regs = nullptr;
    std::unique_ptr<PPCContext> own;  // the record of a flow the runtime made
    uint32_t vector = 0;              // a handler's vector
    bool take_back = false;           // its marker's resume takes the rfi's registers
  };
  Flows();
  Flow* new_flow();
  void release(Flow* flow);
  uint32_t new_marker(Flow* flow);
  static void run_handler(void* flow);
  static void run_first(void* flow);

  GuestContexts contexts_;
  Flow first_;
  uint32_t first_entry_ = 0;
  Flow* current_ = nullptr;
  std::vector<std::unique_ptr<Flow>> made_;
  std::vector<Flow*> free_;
  std::unordered_map<uint32_t, Flow*> markers_;
  uint32_t next_marker_ = 0;
};

}  // namespace ggfq
