// Marks on fibers and rewinding to them, the same on every system: the
// stack's bytes from the mark up are kept; a rewind restarts the fiber on an
// entry that moves below those bytes, puts them back and jumps into the
// restored frame of fiber_mark (__builtin_setjmp and __builtin_longjmp keep
// and restore only the frame and stack pointers and the place: the
// registers come back from the restored frames).
#include <cstdint>

#include "platform/fiber.h"

#if defined(__SANITIZE_ADDRESS__)
#define TL_MARK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TL_MARK_ASAN 1
#endif
#endif
#ifdef TL_MARK_ASAN
#include <sanitizer/asan_interface.h>
#define TL_NO_ASAN __attribute__((no_sanitize_address))
#else
#define TL_NO_ASAN
#endif

namespace platform {

namespace {

// Copies whole words through volatile accesses: the stack's bytes include
// the sanitizer's red zones of live frames, and no memcpy may be made of it.
TL_NO_ASAN void copy_words(unsigned char* to, const unsigned char* from, std::size_t size) {
  auto* t = reinterpret_cast<volatile std::uint64_t*>(to);
  auto* f = reinterpret_cast<const volatile std::uint64_t*>(from);
  for (std::size_t i = 0; i < size / 8; i++) t[i] = f[i];
}

// Below the frame of fiber_mark (this one is called from it), to the top.
[[gnu::noinline]] TL_NO_ASAN void keep_stack(FiberMark& mark) {
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  auto* low = reinterpret_cast<unsigned char*>((here - 64) & ~std::uintptr_t(15));
  auto* top = static_cast<unsigned char*>(fiber_stack_top(mark.fiber));
  mark.low = low;
  mark.bytes.resize(std::size_t(top - low));
  copy_words(mark.bytes.data(), low, mark.bytes.size());
}

// Runs below the kept bytes (the caller made room): puts them back and jumps
// into fiber_mark's restored frame.
[[gnu::noinline, noreturn]] TL_NO_ASAN void put_back_and_jump(FiberMark* mark) {
  copy_words(mark->low, mark->bytes.data(), mark->bytes.size());
#ifdef TL_MARK_ASAN
  ASAN_UNPOISON_MEMORY_REGION(mark->low, mark->bytes.size());
#endif
  __builtin_longjmp(mark->jump, 1);
}

void rewind_entry(void* arg) {
  auto* mark = static_cast<FiberMark*>(arg);
  // This frame lies near the top, inside the bytes to put back: make room
  // below them first.
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  std::size_t room = here - reinterpret_cast<std::uintptr_t>(mark->low) + 4096;
  volatile unsigned char* below = static_cast<unsigned char*>(__builtin_alloca(room));
  below[0] = 0;
  put_back_and_jump(mark);
}

}  // namespace

bool fiber_mark(FiberMark& mark) {
  mark.fiber = fiber_current();
  if (__builtin_setjmp(mark.jump)) return true;
  keep_stack(mark);
  return false;
}

bool fiber_rewind(FiberMark& mark, std::string& error) {
  return fiber_restart(mark.fiber, rewind_entry, &mark, error);
}

}  // namespace platform
