#include "launcher/frame_pace.h"

#include <algorithm>
#include <cmath>

namespace launcher {
namespace {

// A frame's cost is smoothed over a few frames, and one frame counts for at
// most a tenth of a second: a slow frame (the first one, a resize, which
// draw the backdrop's textures) does not stall the next ones.
constexpr double kSmoothing = 0.2;
constexpr double kLongestFrame = 0.1;

}  // namespace

std::chrono::microseconds FramePace::after_frame(double frame_cpu_seconds, FrameActivity activity) {
  const double cost = std::clamp(frame_cpu_seconds, 0.0, kLongestFrame);
  cost_ += (cost - cost_) * kSmoothing;
  double shortest = 1.0 / 30, share = 1.0;
  switch (activity) {
    case FrameActivity::Idle:
      shortest = 1.0 / 60;
      share = 0.25;
      break;
    case FrameActivity::Building: share = 0.10; break;
    case FrameActivity::Working: break;
  }
  const double seconds = std::max(shortest, cost_ / share);
  return std::chrono::microseconds(std::llround(seconds * 1e6));
}

}  // namespace launcher
