// The serial interface (SI, 0xCC006400) as far as port 1's standard
// controller goes: its 8-byte state in the channel-0 input buffer (high word
// at +0x04, low word at +0x08). Every other register keeps what is written.
#pragma once

#include <cstdint>

#include "runtime/src/devices/screen.h"

namespace ggfq {

class SerialInterface {
 public:
  static constexpr uint32_t kInputHigh = 0x04, kInputLow = 0x08;

  void reset();
  // The controller's state from now on (refreshed once a frame).
  void set_pad(const PadBytes& pad) { pad_ = pad; }
  const PadBytes& pad() const { return pad_; }

  uint32_t read(uint32_t offset, uint32_t size);
  void write(uint32_t offset, uint32_t size, uint32_t value);

 private:
  uint32_t regs_[64] = {};
  PadBytes pad_ = kPadAtRest;
};

}  // namespace ggfq
