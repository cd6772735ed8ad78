// The decompression step of WIA and RVZ images, shared by the two tables and
// the groups: stored bytes in, exactly the wanted number of bytes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gc {

enum WiaMethod : uint32_t {
  kWiaNone = 0,
  kWiaPurge = 1,
  kWiaBzip2 = 2,
  kWiaLzma = 3,
  kWiaLzma2 = 4,
  kWiaZstd = 5,
};

// The method's name as descriptions show it ("?" for an unknown number).
const char* wia_method_name(uint32_t method);

// `compressor_data` holds the header's compressor bytes (LZMA properties or
// the LZMA2 dictionary byte). On failure returns false with a lower-case
// message in `error`.
bool wia_decompress(uint32_t method, const uint8_t* compressor_data, size_t compressor_data_length,
                    const uint8_t* stored, size_t stored_length, uint8_t* out, size_t out_length, std::string& error);

}  // namespace gc
