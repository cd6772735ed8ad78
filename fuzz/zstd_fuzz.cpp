// Zstandard decoder on arbitrary input. The first three bytes choose the
// output size (up to 4 MiB); the rest is the compressed stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "disc/decomp/decomp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t dst_len = (data[0] | (size_t{data[1]} << 8) | (size_t{data[2]} << 16)) & ((size_t{4} << 20) - 1);
  std::unique_ptr<uint8_t[]> dst(new uint8_t[dst_len + 1]);
  std::string error;
  const bool ok = gc::decomp::zstd_decode(data + 3, size - 3, dst.get(), dst_len, &error);
  if (!ok && error.empty()) __builtin_trap();  // every failure carries a message
  return 0;
}
