// The disc interface (DI, 0xCC006000): the read command with its DMA into
// RAM, which completes at once and raises the transfer-complete interrupt,
// status bits that a write of 1 clears, the error interrupt for everything it
// cannot do.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "runtime/src/devices/disc_data.h"

namespace ggfq {

class DiscInterface {
 public:
  // Register offsets and bits.
  static constexpr uint32_t kStatus = 0x00, kCover = 0x04, kCommand0 = 0x08, kCommand1 = 0x0C, kCommand2 = 0x10;
  static constexpr uint32_t kDmaAddress = 0x14, kDmaLength = 0x18, kControl = 0x1C;
  static constexpr uint32_t kStatusErrorMask = 1u << 1, kStatusError = 1u << 2;
  static constexpr uint32_t kStatusCompleteMask = 1u << 3, kStatusComplete = 1u << 4;
  static constexpr uint32_t kStatusBreakMask = 1u << 5, kStatusBreak = 1u << 6;
  static constexpr uint32_t kCoverMask = 1u << 1, kCoverInterrupt = 1u << 2;
  static constexpr uint32_t kControlStart = 1u << 0, kControlDma = 1u << 1;
  static constexpr uint32_t kCommandRead = 0xA8u;

  // Serves the disc from `data_dir` and clears every register.
  void reset(const std::string& data_dir);

  uint32_t read(uint32_t offset, uint32_t size) const;
  void write(uint32_t offset, uint32_t size, uint32_t value);

  // True while an interrupt status bit (transfer complete, error, break,
  // cover) is set together with its mask: the DI's line into the PI's cause.
  bool interrupt_asserted() const;

 private:
  void run_command();
  void fail(const std::string& why);

  uint32_t regs_[16] = {};
  DiscData data_;
  std::set<std::string> reported_;  // problems already named on standard error
};

}  // namespace ggfq
