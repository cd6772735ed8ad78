// The time base and the decrementer on the host's steady clock.
#include "runtime/src/cpu/clock.h"

#include "runtime/src/cpu/attention.h"

namespace ggfq {

namespace {

const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();
uint64_t g_timebase_offset = 0;

// The decrementer: `value` written at `written` (host ticks); the next
// request comes at `next_request`, as the count passes from 0 to 0xFFFFFFFF.
struct Decrementer {
  uint32_t value = 0xFFFFFFFFu;
  uint64_t written = 0;
  uint64_t next_request = uint64_t(0xFFFFFFFFu) + 1;
  bool pending = false;
};
Decrementer g_dec;

constexpr uint64_t kDecrementerPeriod = uint64_t(1) << 32;

// Counts requests whose time has come into the pending one.
void catch_up(uint64_t now) {
  if (now < g_dec.next_request) return;
  g_dec.pending = true;
  g_dec.next_request += (now - g_dec.next_request) / kDecrementerPeriod * kDecrementerPeriod + kDecrementerPeriod;
}

}  // namespace

uint64_t host_ticks() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - g_start);
  uint64_t n = uint64_t(ns.count());
  return n / 2000 * 81 + n % 2000 * 81 / 2000;  // 40.5 MHz = 81 ticks per 2 us
}

std::chrono::steady_clock::time_point host_time_at(uint64_t ticks) {
  // Rounded up, so that host_ticks() has reached `ticks` by then.
  uint64_t ns = ticks / 81 * 2000 + (ticks % 81 * 2000 + 80) / 81;
  return g_start + std::chrono::nanoseconds(ns);
}

uint64_t read_timebase() { return g_timebase_offset + host_ticks(); }

void write_timebase(uint64_t value) { g_timebase_offset = value - host_ticks(); }

uint32_t read_decrementer() { return g_dec.value - uint32_t(host_ticks() - g_dec.written); }

void write_decrementer(uint32_t value) {
  uint64_t now = host_ticks();
  catch_up(now);
  uint32_t before = g_dec.value - uint32_t(now - g_dec.written);
  if (!(before & 0x80000000u) && (value & 0x80000000u)) g_dec.pending = true;
  g_dec.value = value;
  g_dec.written = now;
  g_dec.next_request = now + uint64_t(value) + 1;
  wake_at(g_dec.next_request);
  if (g_dec.pending) request_attention();
}

bool decrementer_request_pending() {
  catch_up(host_ticks());
  return g_dec.pending;
}

bool take_decrementer_request() {
  bool was = decrementer_request_pending();
  g_dec.pending = false;
  return was;
}

}  // namespace ggfq
