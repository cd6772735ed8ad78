// DI registers and the read command.
#include "runtime/src/devices/disc_interface.h"

#include <cstdio>

#include <ggfq/ppc_context.h>

#include "runtime/src/devices/register_block.h"

namespace ggfq {

void DiscInterface::reset(const std::string& data_dir) {
  for (uint32_t& r : regs_) r = 0;
  data_.reset(data_dir);
  reported_.clear();
}

uint32_t DiscInterface::read(uint32_t offset, uint32_t size) const {
  return register_part(regs_[(offset >> 2) & 15], offset, size);
}

bool DiscInterface::interrupt_asserted() const {
  uint32_t status = regs_[kStatus / 4], cover = regs_[kCover / 4];
  return ((status & kStatusError) && (status & kStatusErrorMask)) ||
         ((status & kStatusComplete) && (status & kStatusCompleteMask)) ||
         ((status & kStatusBreak) && (status & kStatusBreakMask)) ||
         ((cover & kCoverInterrupt) && (cover & kCoverMask));
}

void DiscInterface::write(uint32_t offset, uint32_t size, uint32_t value) {
  uint32_t index = (offset >> 2) & 15;
  if (index == kStatus / 4) {
    // The interrupt bits clear where a 1 is written; the mask bits take the
    // value; the break bit (a request to abort) has nothing to abort.
    constexpr uint32_t kInterrupts = kStatusError | kStatusComplete | kStatusBreak;
    uint32_t written = register_merge(0, offset, size, 0xFFFFFFFFu), bits = register_merge(0, offset, size, value);
    uint32_t old = regs_[index];
    regs_[index] = (old & kInterrupts & ~bits) | (((old & ~written) | bits) & ~kInterrupts & ~1u);
    return;
  }
  if (index == kCover / 4) {
    // The cover stays closed (its state bit 0); the interrupt bit clears where
    // a 1 is written, the mask takes the value.
    uint32_t written = register_merge(0, offset, size, 0xFFFFFFFFu), bits = register_merge(0, offset, size, value);
    uint32_t old = regs_[index];
    regs_[index] = (old & kCoverInterrupt & ~bits) | (((old & ~written) | bits) & kCoverMask);
    return;
  }
  uint32_t word = register_merge(regs_[index], offset, size, value);
  regs_[index] = word;
  if (index == kControl / 4 && (word & kControlStart)) run_command();
}

void DiscInterface::fail(const std::string& why) {
  regs_[kControl / 4] &= ~kControlStart;
  regs_[kStatus / 4] |= kStatusError;
  // Each problem is named once; a program that makes a great many different
  // ones gets a note that the rest go unnamed.
  constexpr size_t kNamedProblems = 32;
  if (reported_.size() > kNamedProblems || reported_.count(why)) return;
  reported_.insert(why);
  if (reported_.size() > kNamedProblems) {
    std::fputs("ggfq: disc: further problems are not named\n", stderr);
  } else {
    std::fprintf(stderr, "ggfq: disc: %s\n", why.c_str());
  }
}

void DiscInterface::run_command() {
  uint32_t command = regs_[kCommand0 / 4];
  if ((command >> 24) != kCommandRead || !(regs_[kControl / 4] & kControlDma)) {
    char text[80];
    std::snprintf(text, sizeof text, "command 0x%08X is not a read into RAM", command);
    return fail(text);
  }
  uint64_t disc_offset = uint64_t(regs_[kCommand1 / 4]) << 2;
  uint32_t length = regs_[kDmaLength / 4];
  uint32_t ram = regs_[kDmaAddress / 4] & 0x3FFFFFFFu;  // physical: the mirror bits go
  if (ram > GGFQ_RAM_SIZE || length > GGFQ_RAM_SIZE - ram) {
    char text[96];
    std::snprintf(text, sizeof text, "a read of %u bytes to 0x%08X lies outside RAM", length, regs_[kDmaAddress / 4]);
    return fail(text);
  }
  std::string error;
  if (!data_.read(disc_offset, reinterpret_cast<uint8_t*>(g_ggfq_ram) + ram, length, error)) return fail(error);
  regs_[kDmaAddress / 4] += length;
  regs_[kDmaLength / 4] = 0;
  regs_[kControl / 4] &= ~kControlStart;
  regs_[kStatus / 4] |= kStatusComplete;
}

}  // namespace ggfq
