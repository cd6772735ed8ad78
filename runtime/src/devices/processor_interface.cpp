// PI registers and the interrupt cause gathered from the device models.
#include "runtime/src/devices/processor_interface.h"

#include "runtime/src/devices/console.h"
#include "runtime/src/devices/disc_interface.h"
#include "runtime/src/devices/register_block.h"
#include "runtime/src/devices/serial_interface.h"
#include "runtime/src/devices/video_interface.h"

namespace ggfq {

void ProcessorInterface::reset() {
  for (uint32_t& r : regs_) r = 0;
  latched_ = 0;
}

uint32_t ProcessorInterface::cause() {
  uint32_t bits = latched_ | kResetButtonUp;
  if (video().interrupt_asserted()) bits |= kVideoInterface;
  if (disc_interface().interrupt_asserted()) bits |= kDiscInterface;
  if (serial().interrupt_asserted()) bits |= kSerialInterface;
  return bits;
}

uint32_t ProcessorInterface::read(uint32_t offset, uint32_t size) {
  uint32_t index = (offset >> 2) % (kRegisters / 4);
  uint32_t word = regs_[index];
  if (index == kCause / 4) {
    // A program that waits for a cause keeps the window going and, without
    // one, the video clock.
    video().tick();
    video().step_free_clock();
    word = cause();
  } else if (index == kRevision / 4) {
    word = kFlipperRevision;
  }
  return register_part(word, offset, size);
}

void ProcessorInterface::write(uint32_t offset, uint32_t size, uint32_t value) {
  uint32_t index = (offset >> 2) % (kRegisters / 4);
  uint32_t word = register_merge(regs_[index], offset, size, value);
  switch (index * 4) {
    case kCause:
      // Writing 1 clears the PI's own causes; the devices' clear at the device.
      latched_ &= ~register_merge(0, offset, size, value);
      return;
    case kMask: word &= kMaskable; break;
    case kFifoBase:
    case kFifoEnd:
    case kFifoWrite: word &= ~31u; break;  // 32-byte aligned
    case kRevision: return;                 // read-only
    default: break;
  }
  regs_[index] = word;
}

ProcessorInterface& processor_interface() {
  static ProcessorInterface pi;
  return pi;
}

bool external_interrupt_pending() {
  video().keep_up_with_host();  // headless, the display interrupts never come later than on the console
  ProcessorInterface& pi = processor_interface();
  return (pi.cause() & pi.mask() & ProcessorInterface::kMaskable) != 0;
}

}  // namespace ggfq
