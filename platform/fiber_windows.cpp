// Host fibers on Windows: the system's own. Deleting and creating a fiber
// costs a stack's mapping each time (about 0.1 ms under wine), so a restart
// keeps the fiber: it is marked, and when it is next switched to, it jumps
// from inside fiber_switch, where every suspended fiber waits, back to the
// top of its stack (a jump within one stack that restores registers only:
// nothing on the dropped frames runs) and calls its new entry there.
#include "platform/fiber.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

struct Fiber {
  void* handle = nullptr;
  std::size_t stack_size = 0;
  FiberEntry entry = nullptr;
  void* arg = nullptr;
  bool started = false;  // has run, so its top frame can be jumped back to
  bool restart = false;  // drops its frames when it is next switched to
  void* top[5] = {};     // the top frame, for __builtin_longjmp
  void* stack_top = nullptr;
};

namespace {

thread_local Fiber* thread_fiber = nullptr;
thread_local Fiber* running = nullptr;

std::string system_reason() {
  char text[256] = {};
  DWORD code = GetLastError();
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) {
    text[--length] = '\0';
  }
  return length > 0 ? std::string(text) : "system error " + std::to_string(code);
}

void* current_stack_base();

void WINAPI fiber_start(void* parameter) {
  __builtin_setjmp(static_cast<Fiber*>(parameter)->top);
  // Here after a restart too: the fiber is the running one (the switch that
  // came here set it), not a register the jump may not have kept.
  Fiber* fiber = running;
  fiber->started = true;
  fiber->stack_top = current_stack_base();
  fiber->entry(fiber->arg);
  std::fputs("fiber: an entry function returned; it must switch away\n", stderr);
  std::abort();
}

// GCC 12 takes the header's reads of the thread's block (gs:0x20, gs:0x30)
// for out-of-bounds array accesses.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
void* current_system_fiber() { return GetCurrentFiber(); }
void* current_stack_base() { return reinterpret_cast<NT_TIB*>(NtCurrentTeb())->StackBase; }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool make_handle(Fiber* fiber, std::string& error) {
  fiber->handle = CreateFiberEx(0, fiber->stack_size, FIBER_FLAG_FLOAT_SWITCH, fiber_start, fiber);
  if (fiber->handle == nullptr) {
    error = "cannot create a fiber with a stack of " + std::to_string(fiber->stack_size) + " bytes: " + system_reason();
    return false;
  }
  return true;
}

}  // namespace

Fiber* fiber_thread(std::string& error) {
  if (thread_fiber != nullptr) {
    return thread_fiber;
  }
  void* handle = IsThreadAFiber() ? current_system_fiber() : ConvertThreadToFiberEx(nullptr, FIBER_FLAG_FLOAT_SWITCH);
  if (handle == nullptr) {
    error = "cannot switch fibers on this thread: " + system_reason();
    return nullptr;
  }
  thread_fiber = new Fiber();
  thread_fiber->handle = handle;
  running = thread_fiber;
  return thread_fiber;
}

Fiber* fiber_create(std::size_t stack_size, FiberEntry entry, void* arg, std::string& error) {
  auto* fiber = new Fiber();
  fiber->stack_size = stack_size;
  fiber->entry = entry;
  fiber->arg = arg;
  if (!make_handle(fiber, error)) {
    delete fiber;
    return nullptr;
  }
  return fiber;
}

void fiber_switch(Fiber* to) {
  if (to == running) {
    return;
  }
  running = to;
  SwitchToFiber(to->handle);
  // Back on this fiber: whoever switched here set `running` to it.
  Fiber* self = running;
  if (self->restart) {
    self->restart = false;
    __builtin_longjmp(self->top, 1);
  }
}

Fiber* fiber_current() { return running; }

void* fiber_stack_top(Fiber* fiber) { return fiber->stack_top; }

bool fiber_restart(Fiber* fiber, FiberEntry entry, void* arg, std::string& error) {
  (void)error;
  fiber->entry = entry;
  fiber->arg = arg;
  fiber->restart = fiber->started;
  return true;
}

void fiber_destroy(Fiber* fiber) {
  if (fiber == nullptr) {
    return;
  }
  if (fiber->handle != nullptr) {
    DeleteFiber(fiber->handle);
  }
  delete fiber;
}

}  // namespace platform
