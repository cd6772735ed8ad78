// The processor's clocks: the time base and the decrementer, both counting at
// the console's 40.5 MHz on the host's steady clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace ggfq {

// Ticks since the runtime started.
uint64_t host_ticks();
// The host time at which host_ticks() reaches `ticks`.
std::chrono::steady_clock::time_point host_time_at(uint64_t ticks);

// The 64-bit time base: host_ticks() plus whatever the program wrote into it.
uint64_t read_timebase();
void write_timebase(uint64_t value);

// The decrementer counts down from the value last written (0xFFFFFFFF at
// reset). It requests its exception when its top bit goes from 0 to 1, when
// it counts through 0 or when a write sets the bit; requests that come while
// one is pending collapse into it.
uint32_t read_decrementer();
void write_decrementer(uint32_t value);
// True when a request has come and was not taken yet.
bool decrementer_request_pending();
// Takes the pending request: true when there was one.
bool take_decrementer_request();

}  // namespace ggfq
