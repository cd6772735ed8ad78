// Arbitrary bytes as a Deflate stream. The first byte picks the mode (bit 0:
// zlib wrapper) and, with the second, the output size; the rest is the stream.
// Must never crash, write outside the output or loop without end.
#include <cstdint>
#include <memory>
#include <string>

#include "disc/decomp/decomp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool zlib = data[0] & 1;
  const size_t out_size = ((size_t{data[0]} >> 1) | (size_t{data[1]} << 7)) * 8;  // up to 256 KiB
  // Exactly sized heap buffer, so a write past the end is caught.
  std::unique_ptr<uint8_t[]> out(new uint8_t[out_size ? out_size : 1]);
  std::string error;
  const bool ok = gc::decomp::deflate_decode(data + 2, size - 2, out.get(), out_size, zlib, &error);
  if (ok != error.empty()) __builtin_trap();  // a failure must say why; success leaves it alone
  if (!ok && error.find("deflate") == std::string::npos && error.find("zlib") == std::string::npos)
    __builtin_trap();
  return 0;
}
