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
#include <vector>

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

// The address just above a fiber's stack (where its first frame begins):
// known once the fiber has run; null for the thread's own.
void* fiber_stack_top(Fiber* fiber);

// A point on a fiber to come back to, as setjmp marks one in a function, but
// for the whole fiber: the stack from the point to the top is kept, so the
// frames may return and be reused meanwhile.
struct FiberMark {
  Fiber* fiber = nullptr;
  unsigned char* low = nullptr;  // the kept bytes lie at [low, low + bytes.size())
  std::vector<unsigned char> bytes;
  void* jump[5] = {};
};

// On a fiber made by fiber_create: marks the point of this call in `mark`
// and returns false; returns true when fiber_rewind brought the fiber back
// here, with its stack from here up as it was and the registers its callers
// keep as they were. Its callers must hold nothing outside the stack that
// changes meanwhile and that they would rely on afterwards.
#if defined(__GNUC__)
[[gnu::returns_twice, gnu::noinline]]
#endif
bool fiber_mark(FiberMark& mark);

// Makes a fiber that is not running go back to `mark` (taken on it) when it
// is next switched to, dropping what it was doing. The mark stays valid.
// False (with the reason in error) when the system refuses; the fiber is then
// unusable and must be destroyed.
bool fiber_rewind(FiberMark& mark, std::string& error);

}  // namespace platform
