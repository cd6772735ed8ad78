// CRC-32 of zip (reflected 0xEDB88320, initial all ones, final complement).
#pragma once

#include <cstddef>
#include <cstdint>

namespace builder {

// Continues a running CRC; the CRC of a whole buffer is crc32_update(0, ...).
uint32_t crc32_update(uint32_t crc, const void* data, size_t length);

}  // namespace builder
