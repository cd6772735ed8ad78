// The serial interface (SI, 0xCC006400) as far as port 1's standard
// controller goes: its 8-byte state in the channel-0 input buffer (high word
// at +0x04, low word at +0x08). A transfer started in COMCSR completes at
// once and raises the transfer-complete interrupt (its bytes are not sent
// anywhere). Every other register keeps what is written.
#pragma once

#include <cstdint>

#include "runtime/src/devices/screen.h"

namespace ggfq {

class SerialInterface {
 public:
  static constexpr uint32_t kInputHigh = 0x04, kInputLow = 0x08;
  // Communication control and status (COMCSR).
  static constexpr uint32_t kControl = 0x34;
  static constexpr uint32_t kTransferInterrupt = 1u << 31, kTransferInterruptMask = 1u << 30;
  static constexpr uint32_t kCommunicationError = 1u << 29;
  static constexpr uint32_t kReadStatusInterrupt = 1u << 28, kReadStatusInterruptMask = 1u << 27;
  static constexpr uint32_t kTransferStart = 1u << 0;

  void reset();
  // The controller's state from now on (refreshed once a frame).
  void set_pad(const PadBytes& pad) { pad_ = pad; }
  const PadBytes& pad() const { return pad_; }

  uint32_t read(uint32_t offset, uint32_t size);
  void write(uint32_t offset, uint32_t size, uint32_t value);

  // True while the transfer-complete (or read-status) interrupt is set and
  // unmasked: the SI's line into the PI's cause.
  bool interrupt_asserted() const;

 private:
  uint32_t regs_[64] = {};
  PadBytes pad_ = kPadAtRest;
};

}  // namespace ggfq
