// Guest contexts: each flow of guest control (a console-OS thread, an
// interrupt handler's run) runs on a host fiber of its own, so its host
// frames stay where they are while another one runs, and a switch never
// grows a host stack.
//
// A context that ends, or that is abandoned wherever its frames are (a
// handler whose `rfi` continues another context), gives its fiber back; the
// next context started reuses it from the top of its stack. At most `limit`
// contexts are alive at once: one more stops the game (exit status 70).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
struct Fiber;
struct FiberMark;
}

namespace ggfq {

// Names a guest context while it is alive: its slot (low 32 bits, from 1) and
// the slot's generation (high 32 bits), so an ended context's id never names
// the context that reuses its fiber. 0 is the host flow: the thread that made
// the GuestContexts, where the game started.
using ContextId = uint64_t;
constexpr ContextId kHostFlow = 0;

class GuestContexts {
 public:
  using Entry = void (*)(void* arg);

  // Stack size is per fiber. Must be made on the thread that runs the game;
  // stops when the thread cannot switch fibers.
  GuestContexts(std::size_t limit, std::size_t stack_size);
  // On the host flow only: frees every fiber (what they were doing is dropped).
  ~GuestContexts();
  GuestContexts(const GuestContexts&) = delete;
  GuestContexts& operator=(const GuestContexts&) = delete;

  // A new context that runs entry(arg) when it is first switched to. Its
  // entry never returns: it ends by leave_for(). Stops when `limit` contexts
  // are alive already, or when the system has no memory for a fiber.
  ContextId start(Entry entry, void* arg);

  // Suspends the running context (or the host flow) where it is and resumes
  // `target`. Returns when something switches back to the caller.
  void switch_to(ContextId target);

  // Ends the running context wherever its frames are and resumes `target`;
  // its fiber is reused by a later start(). Not from the host flow.
  [[noreturn]] void leave_for(ContextId target);

  // Ends a suspended context without running it again.
  void abandon(ContextId context);

  // Makes a suspended context go back to `mark`, taken on it with
  // platform::fiber_mark, when it is next switched to.
  void rewind(ContextId context, platform::FiberMark& mark);

  ContextId current() const { return current_; }
  bool is_alive(ContextId context) const;
  std::size_t alive() const { return alive_; }
  // Host fibers made so far: never more than the most contexts alive at once.
  std::size_t fibers() const { return slots_.size(); }

 private:
  struct Slot {
    platform::Fiber* fiber = nullptr;
    uint32_t index = 0;
    uint32_t generation = 0;
    bool alive = false;
    bool used = false;  // has run since its fiber last started afresh
    Entry entry = nullptr;
    void* arg = nullptr;
  };
  static void run(void* slot);
  Slot* slot_of(ContextId context, const char* action) const;
  static ContextId id_of(const Slot& slot);
  void end(Slot& slot);

  std::size_t limit_;
  std::size_t stack_size_;
  platform::Fiber* host_ = nullptr;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<uint32_t> free_;  // slots whose context has ended
  std::size_t alive_ = 0;
  ContextId current_ = kHostFlow;
};

}  // namespace ggfq
