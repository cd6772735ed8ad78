// Host fibers on POSIX: Boost.Context's fibers, each on a stack of its own
// (mapped with a guard page below it) that lives as long as the fiber. A
// restart drops the suspended Boost fiber without unwinding it and builds a
// new one at the top of the same stack.
#include "platform/fiber.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include <boost/context/fiber.hpp>
#include <boost/context/preallocated.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#if defined(__SANITIZE_ADDRESS__)
#define TL_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TL_FIBER_ASAN 1
#endif
#endif
#ifdef TL_FIBER_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace ctx = boost::context;

namespace platform {

struct Fiber {
  // The suspended flow while the fiber is not running; empty while it runs.
  // Held in a union so that a restart can drop it without the destructor,
  // which would unwind the stack it names.
  union Held {
    Held() { new (&flow) ctx::fiber(); }
    ~Held() {}
    ctx::fiber flow;
  } held;
  ctx::stack_context stack{};  // no stack of its own for the thread's fiber
  FiberEntry entry = nullptr;
  void* arg = nullptr;
  // The stack's bounds, for the address sanitizer's switch notes (the
  // thread's own are learnt at its first switch).
  const void* stack_bottom = nullptr;
  std::size_t stack_size = 0;
  // Where it last switched away: its live frames lie above (the address
  // sanitizer's poison of dropped frames too).
  const char* switched_at = nullptr;
};

namespace {

thread_local Fiber* thread_fiber = nullptr;
thread_local Fiber* running = nullptr;
// The fiber that switched last: the one that resumes stores its flow.
thread_local Fiber* switched_from = nullptr;

// The stack belongs to the Fiber, not to the Boost fiber built on it.
struct KeptStack {
  ctx::stack_context allocate() { return {}; }
  void deallocate(ctx::stack_context&) noexcept {}
};

void forget_flow(Fiber* fiber) {
  // Ends the held object's lifetime by reusing its storage: nothing on the
  // old stack runs.
  new (&fiber->held.flow) ctx::fiber();
}

#ifdef TL_FIBER_ASAN
// protected_fixedsize_stack maps one guard page below the stack, within
// the stack context's size.
std::size_t guard_size() { return ctx::stack_traits::page_size(); }
thread_local void* fake_stack = nullptr;
void before_switch(Fiber* to) { __sanitizer_start_switch_fiber(&fake_stack, to->stack_bottom, to->stack_size); }
void after_switch() {
  const void* bottom = nullptr;
  std::size_t size = 0;
  __sanitizer_finish_switch_fiber(fake_stack, &bottom, &size);
  if (switched_from != nullptr && switched_from->stack_bottom == nullptr) {
    switched_from->stack_bottom = bottom;
    switched_from->stack_size = size;
    // The leak check at exit looks at the running stack only: a program
    // that ends on a fiber keeps its pointers on the thread's own stack too.
    __lsan_register_root_region(bottom, size);
  }
}
// A fiber's stack is looked at by the leak check whichever stack runs; the
// guard page below it is left out (it cannot be read).
const void* usable_bottom(const Fiber* fiber) { return static_cast<const char*>(fiber->stack_bottom) + guard_size(); }
std::size_t usable_size(const Fiber* fiber) { return fiber->stack_size - guard_size(); }
void watch_stack(const Fiber* fiber) { __lsan_register_root_region(usable_bottom(fiber), usable_size(fiber)); }
void unwatch_stack(const Fiber* fiber) { __lsan_unregister_root_region(usable_bottom(fiber), usable_size(fiber)); }
#else
void before_switch(Fiber*) {}
void after_switch() {}
void watch_stack(const Fiber*) {}
void unwatch_stack(const Fiber*) {}
#endif

// Where a resumed flow takes over from the one that switched to it.
void took_over(ctx::fiber&& from) {
  after_switch();
  Fiber* previous = switched_from;
  previous->held.flow = std::move(from);
}

bool build_flow(Fiber* fiber, std::string& error) {
  try {
    ctx::preallocated at(fiber->stack.sp, fiber->stack.size, fiber->stack);
    fiber->held.flow = ctx::fiber(std::allocator_arg, at, KeptStack(), [fiber](ctx::fiber&& from) -> ctx::fiber {
      took_over(std::move(from));
      fiber->entry(fiber->arg);
      std::fputs("fiber: an entry function returned; it must switch away\n", stderr);
      std::abort();
    });
  } catch (const std::exception& e) {
    error = std::string("cannot start a fiber: ") + e.what();
    return false;
  }
  return true;
}

}  // namespace

Fiber* fiber_thread(std::string& error) {
  (void)error;
  if (thread_fiber == nullptr) {
    thread_fiber = new Fiber();
    running = thread_fiber;
  }
  return thread_fiber;
}

Fiber* fiber_create(std::size_t stack_size, FiberEntry entry, void* arg, std::string& error) {
  auto* fiber = new Fiber();
  try {
    fiber->stack = ctx::protected_fixedsize_stack(stack_size).allocate();
  } catch (const std::exception& e) {
    error = std::string("cannot map a fiber stack of ") + std::to_string(stack_size) + " bytes: " + e.what();
    delete fiber;
    return nullptr;
  }
  fiber->stack_bottom = static_cast<char*>(fiber->stack.sp) - fiber->stack.size;
  fiber->stack_size = fiber->stack.size;
  watch_stack(fiber);
  fiber->entry = entry;
  fiber->arg = arg;
  if (!build_flow(fiber, error)) {
    fiber_destroy(fiber);
    return nullptr;
  }
  return fiber;
}

void fiber_switch(Fiber* to) {
  Fiber* from = running;
  if (to == from) {
    return;
  }
  switched_from = from;
  from->switched_at = static_cast<const char*>(__builtin_frame_address(0));
  running = to;
  before_switch(to);
  ctx::fiber back = std::move(to->held.flow).resume();
  took_over(std::move(back));
}

Fiber* fiber_current() { return running; }

void* fiber_stack_top(Fiber* fiber) { return fiber->stack.sp; }

bool fiber_restart(Fiber* fiber, FiberEntry entry, void* arg, std::string& error) {
  forget_flow(fiber);
#ifdef TL_FIBER_ASAN
  // The dropped frames' poisoned red zones would otherwise stay on the
  // stack: those above where it switched away (and the switch's own frames
  // below that), not the whole stack, which costs a megabyte of shadow
  // memory written at every restart.
  const char* bottom = static_cast<const char*>(fiber->stack_bottom);
  const char* from = fiber->switched_at != nullptr ? fiber->switched_at - 4096 : bottom;
  if (from < bottom) from = bottom;
  ASAN_UNPOISON_MEMORY_REGION(from, std::size_t(bottom + fiber->stack_size - from));
#endif
  fiber->entry = entry;
  fiber->arg = arg;
  return build_flow(fiber, error);
}

void fiber_destroy(Fiber* fiber) {
  if (fiber == nullptr) {
    return;
  }
  forget_flow(fiber);
  if (fiber->stack.sp != nullptr) {
    unwatch_stack(fiber);
#ifdef TL_FIBER_ASAN
    ASAN_UNPOISON_MEMORY_REGION(fiber->stack_bottom, fiber->stack_size);
#endif
    ctx::protected_fixedsize_stack(fiber->stack.size).deallocate(fiber->stack);
  }
  delete fiber;
}

}  // namespace platform
