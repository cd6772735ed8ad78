// Arbitrary bytes as a GCZ file: open it and read pieces of the image.
#include "fuzz/container_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t signature[4] = {0x01, 0xC0, 0x0B, 0xB1};
  return tl::fuzz::fuzz_container("gcz_fuzz", signature, data, size);
}
