// Arbitrary bytes as a WIA or RVZ file: open it and read pieces of the image.
// Must never crash, leak, read out of bounds or allocate without bound.
#include "fuzz/container_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs that carry neither signature get one, chosen by the first byte, so
  // that every input reaches the WIA/RVZ reader.
  std::vector<uint8_t> file(data, data + size);
  if (file.size() >= 4 && std::memcmp(file.data(), "WIA\x01", 4) != 0 && std::memcmp(file.data(), "RVZ\x01", 4) != 0)
    std::memcpy(file.data(), (file[0] & 1) ? "RVZ\x01" : "WIA\x01", 4);
  return tl::fuzz::fuzz_image_file("wia_fuzz", file);
}
