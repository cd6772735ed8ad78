// SI registers: the controller's input buffer of channel 0.
#include "runtime/src/devices/serial_interface.h"

#include "runtime/src/devices/console.h"
#include "runtime/src/devices/register_block.h"
#include "runtime/src/devices/video_interface.h"

namespace ggfq {

void SerialInterface::reset() {
  for (uint32_t& r : regs_) r = 0;
  pad_ = kPadAtRest;
}

uint32_t SerialInterface::read(uint32_t offset, uint32_t size) {
  uint32_t index = (offset >> 2) & 63;
  if (index == kInputHigh / 4 || index == kInputLow / 4) {
    video().tick();  // a program that only polls the controller still sees frames go by
    const uint8_t* b = pad_.data() + (index == kInputHigh / 4 ? 0 : 4);
    uint32_t word = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    return register_part(word, offset, size);
  }
  return register_part(regs_[index], offset, size);
}

void SerialInterface::write(uint32_t offset, uint32_t size, uint32_t value) {
  uint32_t index = (offset >> 2) & 63;
  regs_[index] = register_merge(regs_[index], offset, size, value);
}

}  // namespace ggfq
