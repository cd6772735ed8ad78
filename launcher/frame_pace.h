// How often the launcher's window draws. With vertical sync the swap waits
// for the display; where it returns at once (a virtual display, a software
// renderer) the frame loop waits itself, so that a cheap frame does not spin
// a core. And where frames are dear (Mesa's software renderer draws them on
// the processor), it draws fewer of them, so that the window keeps to a
// share of one core: a quarter when idle, a tenth during a build, whose
// compilers (at lower priority) would otherwise lose the processor to it.
#pragma once

#include <chrono>

namespace launcher {

enum class FrameActivity {
  Idle,      // no work runs: at most 60 frames a second, a quarter of a core
  Building,  // a build runs (its compilers are other processes): at most 30 a second, a tenth of a core
  Working,   // a verification or copy runs in the launcher: at most 30 a second
};

class FramePace {
 public:
  // The time from the start of one frame to the start of the next, given the
  // processor time (every thread of the launcher) the frame just drawn took.
  std::chrono::microseconds after_frame(double frame_cpu_seconds, FrameActivity activity);

 private:
  double cost_ = 0;  // the frames' processor time, smoothed
};

}  // namespace launcher
