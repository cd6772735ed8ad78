// The console's hardware register block, 0xCC000000-0xCC00FFFF (and its
// physical alias 0x0C000000): hands each access to the device model of its
// address range. Blocks without a model are not served.
#pragma once

#include <cstdint>

namespace ggfq {

// Whether `address` lies in the block (either alias), modelled or not.
bool in_register_block(uint32_t address);

// A naturally aligned access of 1, 2 or 4 bytes to a modelled register;
// false when no device model serves `address` (the caller stops the program).
bool register_read(uint32_t address, uint32_t size, uint32_t& value);
bool register_write(uint32_t address, uint32_t size, uint32_t value);

// The part of a big-endian 32-bit register that a 1-, 2- or 4-byte access at
// byte `offset` (inside the word) sees, and the register after such a write.
inline uint32_t register_part(uint32_t word, uint32_t offset, uint32_t size) {
  uint32_t shift = (4 - (offset & 3) - size) * 8;
  uint32_t mask = size == 4 ? 0xFFFFFFFFu : (1u << (size * 8)) - 1;
  return (word >> shift) & mask;
}

inline uint32_t register_merge(uint32_t word, uint32_t offset, uint32_t size, uint32_t value) {
  uint32_t shift = (4 - (offset & 3) - size) * 8;
  uint32_t mask = size == 4 ? 0xFFFFFFFFu : (1u << (size * 8)) - 1;
  return (word & ~(mask << shift)) | ((value & mask) << shift);
}

}  // namespace ggfq
