// Whether a download has become too slow to wait for: fewer than `min_speed`
// bytes per second on average over the last `seconds` seconds (judged once
// that long has passed since the start).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace platform {

class SpeedWatch {
 public:
  using Clock = std::chrono::steady_clock;

  SpeedWatch(uint64_t min_speed, unsigned seconds, Clock::time_point start = Clock::now());

  // `total` bytes have arrived so far, as of `now`.
  void note(uint64_t total, Clock::time_point now = Clock::now());
  bool too_slow(Clock::time_point now = Clock::now()) const;

  // "less than 1 KiB/s for 60 s"
  std::string describe() const;

 private:
  uint64_t min_speed_;
  std::chrono::duration<double> window_;
  Clock::time_point start_;
  // (time, bytes so far): the last one at least a window old, then newer ones.
  std::deque<std::pair<Clock::time_point, uint64_t>> samples_;
};

// "66 MB" for whole megabytes (of 1,048,576 bytes) from 1 MB up, else "N bytes".
std::string size_text(uint64_t bytes);

}  // namespace platform
