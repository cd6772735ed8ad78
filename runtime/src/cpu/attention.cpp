// The attention word and the clock thread that sets it.
#include "runtime/src/cpu/attention.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include <ggfq/recomp_hooks.h>

#include "platform/precise_waits.h"
#include "runtime/src/cpu/clock.h"

// Translated code reads it as a volatile word; the runtime writes its bytes
// with atomic stores, byte 0 from the clock thread too. An aligned word is
// read whole, and a byte written alone, on every processor the runtime
// builds for.
volatile GGFQAttention g_ggfq_attention{};

namespace ggfq {

namespace {

// Byte n of the word as translated code reads it (a 32-bit number).
uint8_t* byte(int n) {
  auto* bytes = const_cast<uint8_t*>(reinterpret_cast<volatile uint8_t*>(&g_ggfq_attention));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return bytes + 3 - n;
#else
  return bytes + n;
#endif
}

// Never destroyed: the clock thread may still wait on it while the program
// ends.
struct Clock {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t deadline = UINT64_MAX;  // host ticks
  bool started = false;
};
Clock& clock() {
  static Clock* c = new Clock;
  return *c;
}

void run_clock() {
  platform::use_precise_waits();
  Clock& c = clock();
  std::unique_lock<std::mutex> lock(c.mutex);
  for (;;) {
    auto tick = std::chrono::steady_clock::now() + std::chrono::microseconds(kAttentionTickMicroseconds);
    auto until = c.deadline == UINT64_MAX ? tick : std::min(tick, host_time_at(c.deadline));
    c.changed.wait_until(lock, until);
    if (c.deadline != UINT64_MAX && host_ticks() >= c.deadline) c.deadline = UINT64_MAX;
    request_attention();
  }
}

}  // namespace

void request_attention() { __atomic_store_n(byte(0), uint8_t(1), __ATOMIC_RELAXED); }

void clear_attention() { __atomic_store_n(byte(0), uint8_t(0), __ATOMIC_RELAXED); }

void watch_entries(bool on) { __atomic_store_n(byte(1), uint8_t(on), __ATOMIC_RELAXED); }

void start_attention_clock() {
  Clock& c = clock();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.started) return;
  c.started = true;
  std::thread(run_clock).detach();
}

void wake_at(uint64_t ticks) {
  Clock& c = clock();
  bool sooner;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    sooner = ticks < c.deadline;
    c.deadline = ticks;
  }
  // A later deadline waits for the thread's next wake-up: a program that
  // writes the decrementer in a loop costs no system call each time.
  if (sooner) c.changed.notify_one();
}

}  // namespace ggfq
