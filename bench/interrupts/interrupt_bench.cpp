// Interrupt latency and guest thread switches of translated code, with the
// references measured in the same run.
//
// The PowerPC program (latency_probe.c) prints, per decrementer interrupt,
// the ticks (40.5 MHz) from the decrementer's expiry to the first
// instruction of the vector code, for a bare spinning loop and for a loop
// that calls a function; and the ticks of a million thread switches by each
// of the runtime's three ways against the same loop with a plain call. This
// driver turns them into microseconds and nanoseconds and sets them against
// the attention clock's tick (the bound), the host's own thread wake-up
// lateness (a condition_variable wait_until, the floor the runtime's clock
// thread sits on) and a bare Boost.Context fiber resume.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/context/fiber.hpp>

#include "bench/bench_util.h"
#include "bench/run_program.h"
#include "runtime/src/cpu/attention.h"
#include "runtime/src/cpu/guest_contexts.h"


namespace {

constexpr double kTicksPerMicrosecond = 40.5;

// The program's "name value" lines (value in hexadecimal), by name in order.
std::map<std::string, std::vector<uint32_t>> read_lines(const std::string& path) {
  std::map<std::string, std::vector<uint32_t>> lines;
  std::ifstream in(path);
  std::string name, value;
  while (in >> name >> value) lines[name].push_back(static_cast<uint32_t>(std::stoul(value, nullptr, 16)));
  return lines;
}

struct Spread {
  double median = 0, p90 = 0, max = 0;
};

Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  auto at = [&values](double q) { return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))]; };
  return {at(0.5), at(0.9), values.back()};
}

// How late a condition_variable wait_until with no notification wakes, in
// microseconds, for deadlines 50 to 150 us ahead as the program's.
Spread host_wake_lateness(int samples) {
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock<std::mutex> lock(mutex);
  std::vector<double> late;
  uint32_t seed = 12345;
  for (int i = 0; i < samples; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const auto ahead = std::chrono::nanoseconds(50000 + (seed >> 8) % 100000);
    const auto deadline = std::chrono::steady_clock::now() + ahead;
    while (never.wait_until(lock, deadline) != std::cv_status::timeout) {
    }
    late.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - deadline).count());
  }
  return spread(late);
}

ggfq::GuestContexts* g_contexts = nullptr;

void ping(void*) {
  for (;;) g_contexts->switch_to(ggfq::kHostFlow);
}

// ns per switch, best of five rounds of `switches`.
double fiber_switch_ns(long switches, bool guest_contexts) {
  namespace ctx = boost::context;
  if (guest_contexts) {
    ggfq::GuestContexts contexts(4, 256 * 1024);
    g_contexts = &contexts;
    const ggfq::ContextId peer = contexts.start(ping, nullptr);
    return tl::bench::best_seconds(5, [&] {
             for (long i = 0; i < switches / 2; ++i) contexts.switch_to(peer);
           }) * 1e9 / static_cast<double>(switches);
  }
  ctx::fiber peer([](ctx::fiber&& host) {
    for (;;) host = std::move(host).resume();
    return std::move(host);
  });
  return tl::bench::best_seconds(5, [&peer, switches] {
           for (long i = 0; i < switches / 2; ++i) peer = std::move(peer).resume();
         }) * 1e9 / static_cast<double>(switches);
}

void print_latency(const char* what, const std::vector<uint32_t>& ticks, const Spread& host) {
  std::vector<double> us;
  for (uint32_t t : ticks) us.push_back(static_cast<int32_t>(t) / kTicksPerMicrosecond);
  const Spread s = spread(us);
  const double tick = ggfq::kAttentionTickMicroseconds;
  std::printf("decrementer latency, %s (%zu interrupts): median %.1f us, p90 %.1f us, max %.1f us\n", what,
              us.size(), s.median, s.p90, s.max);
  std::printf("  against the attention tick (%.0f us): median %.3f, p90 %.3f, max %.3f of it%s\n", tick,
              s.median / tick, s.p90 / tick, s.max / tick, s.max > tick ? "  MAX ABOVE THE TICK" : "");
  std::printf("  against the host's wake-up lateness: median %.2fx, p90 %.2fx (%.1f us over it at the median)\n",
              s.median / host.median, s.p90 / host.p90, s.median - host.median);
}

}  // namespace

int main() {
  const std::string out = std::string(TL_BENCH_WORK_DIR) + "/latency_probe.txt";
  const Spread host = host_wake_lateness(1000);
  if (!tl::bench::run_to_file({TL_INTERRUPT_PROBE, "--data", TL_INTERRUPT_PROBE_DATA}, out))
    return tl::bench::fail("the interrupt probe failed (its output: " + out + ")");
  auto lines = read_lines(out);
  for (const char* name : {"latency_loop", "latency_calls", "plain", "switch_dec", "switch_sc", "switch_os", "switches"})
    if (lines[name].empty()) return tl::bench::fail(std::string("the interrupt probe printed no ") + name);
  const double bare = fiber_switch_ns(2000000, false);
  const double guest = fiber_switch_ns(2000000, true);

  std::printf("host condition_variable wait_until lateness (1000 waits of 50-150 us): median %.1f us, p90 %.1f us, "
              "max %.1f us\n",
              host.median, host.p90, host.max);
  print_latency("spinning loop (safe point: back-edge)", lines["latency_loop"], host);
  print_latency("loop calling a function (safe point: entry)", lines["latency_calls"], host);

  const double switches = lines["switches"][0];
  auto best_ns = [switches](const std::vector<uint32_t>& ticks) {
    return *std::min_element(ticks.begin(), ticks.end()) / kTicksPerMicrosecond * 1000.0 / switches;
  };
  const double plain = best_ns(lines["plain"]);
  std::printf("loop without switching: %.1f ns per turn (best of %zu)\n", plain, lines["plain"].size());
  const std::pair<const char*, const char*> ways[] = {
      {"switch_dec", "decrementer yield (mtdec -1, rfi to markers)"},
      {"switch_sc", "sc yield (sc handler, rfi to markers)"},
      {"switch_os", "OSSaveContext/OSLoadContext"}};
  for (const auto& [name, what] : ways) {
    const double total = best_ns(lines[name]);
    std::printf("guest switch by %s: %.0f ns per switch, %.0f ns over the plain loop; %.1fx the plain turn, %.0fx "
                "a bare fiber resume\n",
                what, total, total - plain, total / plain, (total - plain) / bare);
  }
  std::printf("bare Boost.Context fiber resume: %.1f ns; the runtime's guest context switch: %.1f ns\n", bare, guest);
  return 0;
}
