// How often the window draws, from what its frames cost.
#include <gtest/gtest.h>

#include <chrono>

#include "launcher/frame_pace.h"

namespace launcher::testing {
namespace {

using std::chrono::microseconds;

TEST(FramePaceTest, CheapFramesComeAtTheRateDearOnesKeepToAShareOfACore) {
  struct Case {
    FrameActivity activity;
    double cpu_seconds;
    long long period_us;
  };
  const Case cases[] = {
      {FrameActivity::Idle, 0.001, 16667},       // a display refresh
      {FrameActivity::Idle, 0.010, 40000},       // a quarter of a core
      {FrameActivity::Building, 0.001, 33333},   // half the rate during work
      {FrameActivity::Building, 0.010, 100000},  // a tenth of a core
      {FrameActivity::Working, 0.010, 33333},    // the work runs in the launcher itself: only the rate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.activity) << " " << c.cpu_seconds);
    FramePace pace;
    microseconds period{};
    for (int i = 0; i < 100; ++i) period = pace.after_frame(c.cpu_seconds, c.activity);
    EXPECT_NEAR(static_cast<double>(period.count()), static_cast<double>(c.period_us), 2.0);
  }
}

TEST(FramePaceTest, OneSlowFrameDoesNotStallTheNextOnes) {
  FramePace pace;
  // The first frame draws the backdrop's textures: the next one still comes
  // within a display refresh or two, not seconds later.
  EXPECT_LE(pace.after_frame(2.0, FrameActivity::Idle), microseconds(90000));
  microseconds later{};
  for (int i = 0; i < 60; ++i) later = pace.after_frame(0.002, FrameActivity::Idle);
  EXPECT_EQ(later, microseconds(16667));
  EXPECT_LE(pace.after_frame(0.5, FrameActivity::Idle), microseconds(90000));
}

}  // namespace
}  // namespace launcher::testing
