// The processor interface (PI, 0xCC003000): the interrupt cause register
// (INTSR) that gathers the devices' interrupt lines, its mask (INTMR), the
// graphics FIFO's pointers as the program sets them, the reset code and the
// console's revision. The external interrupt is pending while a cause is
// unmasked.
#pragma once

#include <cstdint>

namespace ggfq {

class ProcessorInterface {
 public:
  // Register offsets.
  static constexpr uint32_t kCause = 0x00, kMask = 0x04, kFifoBase = 0x0C, kFifoEnd = 0x10, kFifoWrite = 0x14;
  static constexpr uint32_t kFifoReset = 0x18, kResetCode = 0x24, kRevision = 0x2C;
  static constexpr uint32_t kRegisters = 0x30;  // bytes the model serves
  // Cause and mask bits (one layout for both).
  static constexpr uint32_t kPiError = 1u << 0, kResetSwitch = 1u << 1, kDiscInterface = 1u << 2;
  static constexpr uint32_t kSerialInterface = 1u << 3, kVideoInterface = 1u << 8;
  static constexpr uint32_t kMaskable = 0x3FFFu;
  // Not a cause: the reset button's state, 1 while it is up.
  static constexpr uint32_t kResetButtonUp = 1u << 16;
  // Flipper revision C, which makes a retail console (type 1 + (this >> 28)).
  static constexpr uint32_t kFlipperRevision = 0x246500B1u;

  void reset();

  uint32_t read(uint32_t offset, uint32_t size);
  void write(uint32_t offset, uint32_t size, uint32_t value);

  // INTSR as the program would read it now, without moving any clock.
  uint32_t cause();
  uint32_t mask() const { return regs_[kMask / 4]; }

 private:
  uint32_t regs_[kRegisters / 4] = {};
  uint32_t latched_ = 0;  // the PI's own causes (error, reset switch): cleared by writing 1
};

ProcessorInterface& processor_interface();

// True while INTSR & INTMR != 0: the processor takes the external interrupt
// (0x500) when MSR[EE] is set. Without a screen the video clock is moved on
// to the host's pace first, if it lags behind.
bool external_interrupt_pending();

}  // namespace ggfq
