// Host fibers: flows of control of their own, each on its own stack, that
// one thread switches between explicitly. The game runtime runs every guest
// context (a console-OS thread, an interrupt handler's run) on one.
//
// POSIX: Boost.Context's fibers on stacks this layer keeps (with a guard
// page below each). Windows: the system's fibers.
//
// Rules, on both systems:
// - Everything happens on one thread: the one that called fiber_thread().
// - A fiber's entry never returns: it ends its work by switching away, and
//   the fiber's owner then restarts it (fiber_restart) or destroys it. An
//   entry that returns ends the program with a message (a programming error).
// - A fiber is restarted or destroyed only while another one runs; neither
//   call runs any code left on the fiber's stack (no destructors run there):
//   what it was doing is simply dropped.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

struct Fiber;
using FiberEntry = void (*)(void* arg);

// The calling thread's own flow as a fiber, so that fibers can switch back to
// it. The first call makes the thread able to switch (Windows converts it to
// a fiber); later calls on the same thread return the same one. Null (with
// the reason in error) when the system refuses.
Fiber* fiber_thread(std::string& error);

// A new fiber with a stack of at least stack_size bytes that will run
// entry(arg) when it is first switched to. Null (with the reason in error)
// when the system has no memory or fibers left. Needs fiber_thread() first.
Fiber* fiber_create(std::size_t stack_size, FiberEntry entry, void* arg, std::string& error);

// Suspends the running fiber where it is and runs `to` (from where it was
// suspended, or from its entry). Returns when some fiber switches back.
void fiber_switch(Fiber* to);

// The fiber running now (the thread's own one before any switch).
Fiber* fiber_current();

// Drops what `fiber` was doing: the next switch to it runs entry(arg) from the
// top of its stack, which is reused. Not for the running fiber nor the
// thread's own one. False (with the reason in error) when the system refuses;
// the fiber is then unusable and must be destroyed.
bool fiber_restart(Fiber* fiber, FiberEntry entry, void* arg, std::string& error);

// Frees a fiber and its stack. Not for the running fiber nor the thread's own.
void fiber_destroy(Fiber* fiber);

}  // namespace platform
