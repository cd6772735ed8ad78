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
  if (index == kControl / 4) {
    // The transfer interrupt clears where a 1 is written; the error and
    // read-status bits are the SI's own; the rest takes the value.
    constexpr uint32_t kOwn = kTransferInterrupt | kCommunicationError | kReadStatusInterrupt;
    uint32_t written = register_merge(0, offset, size, 0xFFFFFFFFu), bits = register_merge(0, offset, size, value);
    uint32_t old = regs_[index];
    uint32_t word = (old & kOwn & ~(bits & kTransferInterrupt)) | (((old & ~written) | bits) & ~kOwn);
    if (word & kTransferStart) word = (word & ~kTransferStart) | kTransferInterrupt;
    regs_[index] = word;
    return;
  }
  regs_[index] = register_merge(regs_[index], offset, size, value);
}

bool SerialInterface::interrupt_asserted() const {
  uint32_t control = regs_[kControl / 4];
  return ((control & kTransferInterrupt) && (control & kTransferInterruptMask)) ||
         ((control & kReadStatusInterrupt) && (control & kReadStatusInterruptMask));
}

}  // namespace ggfq
