// Guest contexts on host fibers: a pool of fibers, each slot reused once its
// context ends.
#include "runtime/src/cpu/guest_contexts.h"

#include <string>

#include <ggfq/recomp_hooks.h>

#include "platform/fiber.h"

namespace ggfq {

// The calling thread becomes a fiber here, and host_ is that fiber: switch_to(kHostFlow) resumes
// this thread's frames. If it cannot become one, the game stops, so every later method can rely on
// host_ being set.
GuestContexts::GuestContexts(std::size_t limit, std::size_t stack_size) : limit_(limit), stack_size_(stack_size) {
  std::string error;
  host_ = platform::fiber_thread(error);
  if (host_ == nullptr) {
    ggfq_stop("guest contexts cannot run: %s", error.c_str());
  }
}

// Every slot's fiber is destroyed, alive or free. A context still suspended loses its frames
// without running again.
GuestContexts::~GuestContexts() {
  for (auto& slot : slots_) {
    platform::fiber_destroy(slot->fiber);
  }
}

// The low word is index + 1, so an id is never kHostFlow. For example, slot index 2 at generation
// 3 gives 0x0000000300000003.
ContextId GuestContexts::id_of(const Slot& slot) {
  return (static_cast<ContextId>(slot.generation) << 32) | (slot.index + 1);
}

GuestContexts::Slot* GuestContexts::slot_of(ContextId context, const char* action) const {
  // For an id whose low word is 0, subtracting 1 wraps to 0xFFFFFFFFFFFFFFFF. That value is never
  // below slots_.size(), so the id is rejected.
  uint64_t index = (context & 0xFFFFFFFFu) - 1;
  // Comparing the whole id, not just the index, rejects the id of an ended context whose slot has
  // since been reused with a higher generation.
  if (context == kHostFlow || index >= slots_.size() || id_of(*slots_[index]) != context || !slots_[index]->alive) {
    ggfq_stop("%s guest context 0x%016llX, which is not alive", action, static_cast<unsigned long long>(context));
  }
  return slots_[index].get();
}

bool GuestContexts::is_alive(ContextId context) const {
  uint64_t index = (context & 0xFFFFFFFFu) - 1;
  return context != kHostFlow && index < slots_.size() && id_of(*slots_[index]) == context && slots_[index]->alive;
}

// This is the entry point of every context fiber, started afresh on creation and on each restart.
// An entry must end by leave_for, which never returns here.
void GuestContexts::run(void* opaque) {
  auto* slot = static_cast<Slot*>(opaque);
  slot->entry(slot->arg);
  ggfq_stop("guest context 0x%016llX returned from its entry without naming the context to run next",
            static_cast<unsigned long long>(id_of(*slot)));
}

ContextId GuestContexts::start(Entry entry, void* arg) {
  // The limit is checked before a slot is reused or made. As a result, slots_ never grows beyond
  // limit_.
  if (alive_ >= limit_) {
    ggfq_stop("more than %llu guest contexts alive at once (threads and interrupt handlers' runs)",
              static_cast<unsigned long long>(limit_));
  }
  std::string error;
  Slot* slot = nullptr;
  // Free slots are reused last-freed-first.
  if (!free_.empty()) {
    slot = slots_[free_.back()].get();
    free_.pop_back();
    // The caller runs on another fiber: this one is suspended or has never run.
    if (slot->used && !platform::fiber_restart(slot->fiber, &GuestContexts::run, slot, error)) {
      ggfq_stop("cannot restart a guest context's fiber: %s", error.c_str());
    }
  } else {
    auto made = std::make_unique<Slot>();
    made->index = static_cast<uint32_t>(slots_.size());
    made->fiber = platform::fiber_create(stack_size_, &GuestContexts::run, made.get(), error);
    if (made->fiber == nullptr) {
      ggfq_stop("cannot make a fiber for a guest context: %s", error.c_str());
    }
    slot = made.get();
    slots_.push_back(std::move(made));
  }
  // Raising the generation makes every id handed out earlier for this slot stale. Clearing used
  // marks the fiber as not yet run for this context.
  slot->generation++;
  slot->alive = true;
  slot->used = false;
  slot->entry = entry;
  slot->arg = arg;
  alive_++;
  return id_of(*slot);
}

void GuestContexts::switch_to(ContextId target) {
  platform::Fiber* to = host_;
  if (target != kHostFlow) {
    Slot* slot = slot_of(target, "switch to");
    slot->used = true;
    to = slot->fiber;
  }
  // current_ is updated before the switch, because the code that resumes on the target fiber reads
  // current() to know which context it is.
  current_ = target;
  platform::fiber_switch(to);
}

// The fiber is kept, not destroyed. Its index goes to free_ so that a later start() can restart
// it.
void GuestContexts::end(Slot& slot) {
  slot.alive = false;
  free_.push_back(slot.index);
  alive_--;
}

void GuestContexts::leave_for(ContextId target) {
  if (current_ == kHostFlow) {
    ggfq_stop("the host flow cannot leave for guest context 0x%016llX", static_cast<unsigned long long>(target));
  }
  if (target == current_) {
    ggfq_stop("guest context 0x%016llX cannot leave for itself", static_cast<unsigned long long>(target));
  }
  Slot* leaving = slot_of(current_, "leave");
  if (target != kHostFlow) {
    // The target is validated while this context is still alive. A bad target therefore stops the
    // game before any state changes.
    slot_of(target, "leave for");  // checked before this context ends
  }
  // Ending before switching is needed because this fiber never returns from the switch. Once it
  // leaves, nothing else could free its slot.
  end(*leaving);
  switch_to(target);
  // Only a restart brings this fiber back, and it starts at the entry.
  ggfq_stop("guest context fiber resumed after it ended");
}

// The abandoned fiber's suspended frames are simply dropped the next time start() restarts it.
void GuestContexts::abandon(ContextId context) {
  if (context == current_) {
    ggfq_stop("guest context 0x%016llX cannot abandon itself while it runs", static_cast<unsigned long long>(context));
  }
  end(*slot_of(context, "abandon"));
}

}  // namespace ggfq

namespace ggfq {

// A context cannot rewind itself while it runs. The mark must have been taken on this slot's own
// fiber.
void GuestContexts::rewind(ContextId context, platform::FiberMark& mark) {
  if (context == current_) {
    ggfq_stop("guest context 0x%016llX cannot rewind itself while it runs", static_cast<unsigned long long>(context));
  }
  Slot* slot = slot_of(context, "rewind");
  if (slot->fiber != mark.fiber) {
    ggfq_stop("guest context 0x%016llX rewound to a mark taken on another", static_cast<unsigned long long>(context));
  }
  std::string error;
  if (!platform::fiber_rewind(mark, error)) ggfq_stop("cannot rewind a guest context's fiber: %s", error.c_str());
  // Setting used makes a later start() that reuses this slot restart the fiber rather than run it
  // from its rewound state.
  slot->used = true;
}

}  // namespace ggfq
