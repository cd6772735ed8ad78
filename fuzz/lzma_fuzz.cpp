// Raw LZMA on arbitrary bytes. Input: 5 property bytes, a 16-bit output size
// (little-endian; with the top bit set, the low 15 bits count 128-byte units,
// up to 4 MiB), then the stream. Must never crash, leak, write past the
// output or fail with a message of its own making.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "disc/decomp/decomp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const size_t field = data[5] | (data[6] << 8);
  const size_t out_size = field & 0x8000 ? (field & 0x7FFF) << 7 : field;
  std::vector<uint8_t> out(out_size);
  std::string error;
  if (!gc::decomp::lzma_decode(data, data + 7, size - 7, out.data(), out.size(), &error) &&
      error != "lzma: bad properties" && error != "lzma: corrupt data" &&
      error != "lzma: stream shorter than expected") {
    std::abort();
  }
  return 0;
}
