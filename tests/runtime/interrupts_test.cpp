// The external interrupt's pending rule in-process (INTSR & INTMR, the
// reset button's state never a cause) with each device's source, and the
// video interface's display interrupts on the host's clock: before any
// screen, and without one at the interrupt check, the beam reaches a line
// while nobody looks.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "runtime/src/devices/console.h"
#include "runtime/src/devices/disc_interface.h"
#include "runtime/src/devices/processor_interface.h"
#include "runtime/src/devices/serial_interface.h"
#include "runtime/src/devices/video_interface.h"

namespace {

using Pi = ggfq::ProcessorInterface;

void headless() { ggfq::configure_console(ggfq::ConsoleOptions{}); }

// Sources, each raised the device's own way.
void no_source() {}
void serial_transfer() { ggfq::serial().write(ggfq::SerialInterface::kControl, 4, 0x40000001u); }
void serial_transfer_unmasked() { ggfq::serial().write(ggfq::SerialInterface::kControl, 4, 0x00000001u); }
void disc_error() {
  ggfq::disc_interface().write(ggfq::DiscInterface::kStatus, 4, ggfq::DiscInterface::kStatusErrorMask);
  ggfq::disc_interface().write(ggfq::DiscInterface::kCommand0, 4, 0xE3000000u);  // no such command here
  ggfq::disc_interface().write(ggfq::DiscInterface::kControl, 4, 1);
}
void video_line() {
  ggfq::VideoInterface& vi = ggfq::video();
  vi.write(0x02, 2, 1);  // enable: no screen, the clock runs free
  vi.write(ggfq::VideoInterface::kDisplayInterrupt0, 4, ggfq::VideoInterface::kInterruptEnable | 3u << 16);
  for (int i = 0; i < 4; i++) ggfq::processor_interface().read(Pi::kCause, 4);
}

struct Case {
  const char* name;
  void (*raise)();
  uint32_t mask;
  bool pending;
};

const Case kCases[] = {
    {"nothing_all_masked_in", no_source, 0xFFFFFFFFu, false},  // the button's state bit is no cause
    {"serial", serial_transfer, Pi::kSerialInterface, true},
    {"serial_masked_at_the_pi", serial_transfer, Pi::kMaskable & ~Pi::kSerialInterface, false},
    {"serial_masked_at_the_device", serial_transfer_unmasked, Pi::kMaskable, false},
    {"disc_error", disc_error, Pi::kDiscInterface, true},
    {"disc_error_masked_at_the_pi", disc_error, Pi::kVideoInterface, false},
    {"video_line", video_line, Pi::kVideoInterface, true},
    {"video_line_masked_at_the_pi", video_line, Pi::kSerialInterface | Pi::kDiscInterface, false},
};

TEST(ExternalInterrupt, PendingWhileAnUnmaskedCauseIsSet) {
  testing::internal::CaptureStderr();  // the disc's error line and the missing screen's
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    headless();
    c.raise();
    ggfq::processor_interface().write(Pi::kMask, 4, c.mask);
    EXPECT_EQ(ggfq::external_interrupt_pending(), c.pending);
    EXPECT_EQ(ggfq::processor_interface().cause() & Pi::kResetButtonUp, Pi::kResetButtonUp);
  }
  testing::internal::GetCapturedStderr();
}

TEST(ExternalInterrupt, ClearedAtTheDeviceNotByWritingTheCause) {
  headless();
  serial_transfer();
  ggfq::processor_interface().write(Pi::kMask, 4, Pi::kSerialInterface);
  ggfq::processor_interface().write(Pi::kCause, 4, 0xFFFFFFFFu);
  EXPECT_TRUE(ggfq::external_interrupt_pending());
  ggfq::serial().write(ggfq::SerialInterface::kControl, 1, 0xC0u);  // TCINT written 1, the mask kept
  EXPECT_FALSE(ggfq::external_interrupt_pending());
  EXPECT_EQ(ggfq::serial().read(ggfq::SerialInterface::kControl, 4), ggfq::SerialInterface::kTransferInterruptMask);
}

TEST(DisplayInterrupt, TheHostClockReachesTheLine) {
  headless();  // no write to the configuration: the clock follows the host's time
  ggfq::VideoInterface& vi = ggfq::video();
  vi.write(ggfq::VideoInterface::kDisplayInterrupt0 + 4, 4, ggfq::VideoInterface::kInterruptEnable | 1u << 16);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));  // more than two frames
  EXPECT_TRUE(vi.interrupt_asserted());
  EXPECT_EQ(vi.read(ggfq::VideoInterface::kDisplayInterrupt0 + 4, 4) >> 31, 1u);
}

TEST(DisplayInterrupt, HeadlessTheCheckKeepsTheHostsPace) {
  headless();
  testing::internal::CaptureStderr();
  ggfq::VideoInterface& vi = ggfq::video();
  vi.write(0x02, 2, 1);  // enable: no screen, the clock runs free
  testing::internal::GetCapturedStderr();
  vi.write(ggfq::VideoInterface::kDisplayInterrupt0, 4, ggfq::VideoInterface::kInterruptEnable | 300u << 16);
  ggfq::processor_interface().write(Pi::kMask, 4, Pi::kVideoInterface);
  // No register is read while the host's clock passes line 300.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_TRUE(ggfq::external_interrupt_pending());
}

}  // namespace
