/*
 * Makes raw LZMA1 or LZMA2 streams with liblzma. A preset sets the defaults, and the caller's lc,
 * lp, pb and dictionary size replace them. The filter's properties are then written out for the
 * decoder. Any failure aborts the process.
 */
#include "tests/support/ref/lzma_ref.h"

#include <lzma.h>

#include <cstdio>
#include <cstdlib>

namespace tl::test {
namespace {

std::vector<uint8_t> encode(lzma_vli filter_id, const uint8_t* data, size_t size, const LzmaOptions& options,
                            uint8_t* properties) {
  lzma_options_lzma lzma{};
  if (lzma_lzma_preset(&lzma, options.preset)) std::abort();
  lzma.lc = options.lc;
  lzma.lp = options.lp;
  lzma.pb = options.pb;
  lzma.dict_size = options.dict_size;
  lzma_filter filters[2] = {{filter_id, &lzma}, {LZMA_VLI_UNKNOWN, nullptr}};

  // Leaves room for the input plus 1/16 and 4096 bytes; the result is trimmed to the encoded
  // length.
  std::vector<uint8_t> out(size + size / 16 + 4096);
  size_t out_pos = 0;
  lzma_ret ret = lzma_raw_buffer_encode(filters, nullptr, data, size, out.data(), &out_pos, out.size());
  if (ret != LZMA_OK) {
    std::fprintf(stderr, "lzma_raw_buffer_encode failed: %d\n", static_cast<int>(ret));
    std::abort();
  }
  out.resize(out_pos);
  // liblzma writes 5 property bytes for LZMA1 and 1 dictionary byte for LZMA2, so `properties`
  // must hold that many.
  if (lzma_properties_encode(&filters[0], properties) != LZMA_OK) std::abort();
  return out;
}

}  // namespace

std::vector<uint8_t> liblzma_lzma1(const uint8_t* data, size_t size, const LzmaOptions& options,
                                   uint8_t properties[5]) {
  return encode(LZMA_FILTER_LZMA1, data, size, options, properties);
}

std::vector<uint8_t> liblzma_lzma2(const uint8_t* data, size_t size, const LzmaOptions& options,
                                   uint8_t* dictionary_byte) {
  return encode(LZMA_FILTER_LZMA2, data, size, options, dictionary_byte);
}

}  // namespace tl::test
