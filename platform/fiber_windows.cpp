// Host fibers on Windows: the system's own. A restart deletes the suspended
// fiber (which frees its stack without running anything on it) and creates
// it anew.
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

void WINAPI fiber_start(void* parameter) {
  auto* fiber = static_cast<Fiber*>(parameter);
  fiber->entry(fiber->arg);
  std::fputs("fiber: an entry function returned; it must switch away\n", stderr);
  std::abort();
}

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
  void* handle = IsThreadAFiber() ? GetCurrentFiber() : ConvertThreadToFiberEx(nullptr, FIBER_FLAG_FLOAT_SWITCH);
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
}

Fiber* fiber_current() { return running; }

bool fiber_restart(Fiber* fiber, FiberEntry entry, void* arg, std::string& error) {
  if (fiber->handle != nullptr) {
    DeleteFiber(fiber->handle);
    fiber->handle = nullptr;
  }
  fiber->entry = entry;
  fiber->arg = arg;
  return make_handle(fiber, error);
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
