// The CRC-32 update functions behind builder::crc32_update, exposed so tests
// can compare the portable and the accelerated path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace builder::crc32_internal {

// Continues a running CRC (the complemented form, as crc32_update takes it).
using UpdateFn = uint32_t (*)(uint32_t crc, const uint8_t* data, size_t length);

// The shift register itself (not complemented) over `length` bytes, one table
// look-up per byte; the accelerated path finishes its folded remainder here.
uint32_t register_bytewise(uint32_t reg, const uint8_t* data, size_t length);

// Slicing by 16 bytes with the tables built on first use.
uint32_t update_portable(uint32_t crc, const uint8_t* data, size_t length);
// Carry-less multiply folding on x86, or null when this processor lacks it.
UpdateFn accelerated();

}  // namespace builder::crc32_internal
