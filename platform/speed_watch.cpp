/*
 * Keeps a deque of (time, bytes so far) samples trimmed so that its front is the newest sample at
 * least a window old, seeded with a zero at `start`. too_slow compares the bytes since that front
 * sample with min_speed times the window, and only once a full window has passed since `start`.
 */
#include "platform/speed_watch.h"

namespace platform {

SpeedWatch::SpeedWatch(uint64_t min_speed, unsigned seconds, Clock::time_point start)
    : min_speed_(min_speed), window_(static_cast<double>(seconds)), start_(start) {
  samples_.emplace_back(start, 0);
}

void SpeedWatch::note(uint64_t total, Clock::time_point now) {
  samples_.emplace_back(now, total);
  while (samples_.size() > 2 && samples_[1].first <= now - window_) samples_.pop_front();
}

bool SpeedWatch::too_slow(Clock::time_point now) const {
  if (min_speed_ == 0 || now - start_ < window_) return false;
  // Bytes since the newest sample that is at least a window old (at worst a
  // little over a window, never under).
  const uint64_t recent = samples_.back().second - samples_.front().second;
  // With min_speed 1024 and 60 s, fewer than 61440 bytes since the front sample is too slow.
  return static_cast<double>(recent) < static_cast<double>(min_speed_) * window_.count();
}

std::string SpeedWatch::describe() const {
  // 8192 gives "8 KiB/s"; 1000 gives "1000 bytes/s".
  const std::string speed =
      min_speed_ % 1024 == 0 ? std::to_string(min_speed_ / 1024) + " KiB/s" : std::to_string(min_speed_) + " bytes/s";
  return "less than " + speed + " for " + std::to_string(static_cast<unsigned>(window_.count())) + " s";
}

std::string size_text(uint64_t bytes) {
  constexpr uint64_t kMB = 1048576;
  // 3145728 gives "3 MB"; 1572864, not whole, gives "1572864 bytes".
  if (bytes >= kMB && bytes % kMB == 0) return std::to_string(bytes / kMB) + " MB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace platform
