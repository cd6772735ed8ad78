// Arbitrary bytes as a CISO file: open it and read pieces of the image.
#include "fuzz/container_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t signature[4] = {'C', 'I', 'S', 'O'};
  return tl::fuzz::fuzz_container("ciso_fuzz", signature, data, size);
}
