// The cost of a guest context switch (runtime/src/cpu/guest_contexts.h),
// against Boost.Context's own fiber resume measured in the same run: the
// pool's bookkeeping and the platform layer on top of the bare switch. Also
// one context's whole life on a recycled fiber (start, first switch, leave),
// which an interrupt handler's run will cost.
#include <algorithm>
#include <cstdio>

#include <boost/context/fiber.hpp>

#include "bench/bench_util.h"
#include "runtime/src/cpu/guest_contexts.h"

namespace {

constexpr long kSwitches = 2000000;

ggfq::GuestContexts* g_contexts = nullptr;
ggfq::ContextId g_peer = ggfq::kHostFlow;

// Switches back to the host flow for ever: every host switch_to costs two.
void ping(void*) {
  for (;;) g_contexts->switch_to(ggfq::kHostFlow);
}

void leave_at_once(void*) { g_contexts->leave_for(ggfq::kHostFlow); }

// Best of five rounds, ns per switch.
double ns_per(long operations, const std::function<void()>& run) {
  return tl::bench::best_seconds(5, run) * 1e9 / static_cast<double>(operations);
}

}  // namespace

int main() {
  ggfq::GuestContexts contexts(16, 256 * 1024);
  g_contexts = &contexts;
  g_peer = contexts.start(ping, nullptr);
  double ours = ns_per(kSwitches, [] {
    for (long i = 0; i < kSwitches / 2; ++i) g_contexts->switch_to(g_peer);
  });

  namespace ctx = boost::context;
  ctx::fiber peer([](ctx::fiber&& host) {
    for (;;) host = std::move(host).resume();
    return std::move(host);
  });
  double bare = ns_per(kSwitches, [&peer] {
    for (long i = 0; i < kSwitches / 2; ++i) peer = std::move(peer).resume();
  });

  constexpr long kLives = 500000;
  double life = ns_per(kLives, [] {
    for (long i = 0; i < kLives; ++i) g_contexts->switch_to(g_contexts->start(leave_at_once, nullptr));
  });

  std::printf("guest context switch: %.1f ns (Boost.Context fiber resume: %.1f ns, %.2fx)\n", ours, bare,
              ours / bare);
  std::printf("a context's life on a recycled fiber (start, switch in, leave): %.1f ns\n", life);
  return 0;
}
