// When translated code looks for interrupts: each safe point (GGFQ_HOOK,
// GGFQ_POLL) reads g_ggfq_attention and calls into the runtime while it is
// set. A thread of the runtime sets it at the decrementer's next request and
// every millisecond, so that device interrupts raised by the passing of time
// (the video retrace) are seen and the window keeps answering; the runtime
// sets it when a request comes from the program's own actions.
#pragma once

#include <cstdint>

namespace ggfq {

// Byte 0 of the word (any safe point looks), from any thread.
void request_attention();
// From the game's thread, before looking at what is pending.
void clear_attention();
// Byte 1 (function entries look: a flow whose floating point is off may
// enter a function that uses it), from the game's thread.
void watch_entries(bool on);

// Starts the clock thread (once; later calls do nothing).
void start_attention_clock();
// The safe points look again no later than when host_ticks() reaches `ticks`.
void wake_at(uint64_t ticks);

// How often the clock thread sets the word when nothing comes sooner.
constexpr int kAttentionTickMicroseconds = 1000;

}  // namespace ggfq
