// Raw LZMA and LZMA2 streams made by liblzma, the independent encoder the
// decoders are checked and benchmarked against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tl::test {

struct LzmaOptions {
  uint32_t preset = 6;  // 0-9; lc, lp, pb and the dictionary size override it
  uint32_t lc = 3, lp = 0, pb = 2;
  uint32_t dict_size = 1u << 20;
};

// Raw LZMA1 stream (liblzma ends it with an end marker); `properties`
// receives the 5 property bytes.
std::vector<uint8_t> liblzma_lzma1(const uint8_t* data, size_t size, const LzmaOptions& options,
                                   uint8_t properties[5]);

// Raw LZMA2 chunk stream; `dictionary_byte` receives the dictionary property.
std::vector<uint8_t> liblzma_lzma2(const uint8_t* data, size_t size, const LzmaOptions& options,
                                   uint8_t* dictionary_byte);

}  // namespace tl::test
