// LZMA2 on arbitrary bytes. Input: the dictionary byte, a 16-bit output size
// (little-endian; with the top bit set, the low 15 bits count 128-byte units,
// up to 4 MiB), then the chunks. Must never crash, leak, write past the
// output or fail with a message of its own making.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "disc/decomp/decomp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t field = data[1] | (data[2] << 8);
  const size_t out_size = field & 0x8000 ? (field & 0x7FFF) << 7 : field;
  std::vector<uint8_t> out(out_size);
  std::string error;
  if (!gc::decomp::lzma2_decode(data[0], data + 3, size - 3, out.data(), out.size(), &error) &&
      error != "lzma2: bad dictionary size" && error != "lzma2: corrupt data" &&
      error != "lzma2: stream shorter than expected") {
    std::abort();
  }
  return 0;
}
