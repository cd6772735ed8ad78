// Arbitrary bytes as a WIA or RVZ file: open it and read pieces of the image.
// Must never crash, leak, read out of bounds or allocate without bound.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "disc/blob.h"

namespace {

const std::string& image_path() {
  static const std::string path = [] {
    std::random_device rd;
    return (std::filesystem::temp_directory_path() / ("wia_fuzz_" + std::to_string(rd()) + ".bin")).string();
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs that carry neither signature get one, chosen by the first byte, so
  // that every input reaches the WIA/RVZ reader.
  std::vector<uint8_t> file(data, data + size);
  if (file.size() >= 4 && std::memcmp(file.data(), "WIA\x01", 4) != 0 && std::memcmp(file.data(), "RVZ\x01", 4) != 0)
    std::memcpy(file.data(), (file[0] & 1) ? "RVZ\x01" : "WIA\x01", 4);
  const std::string& path = image_path();
  {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    if (!file.empty()) std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
  }
  std::string error;
  std::unique_ptr<gc::BlobReader> blob = gc::open_blob(path, error);
  if (!blob) {
    if (error.empty()) __builtin_trap();  // a failure must say why
    return 0;
  }
  if (blob->describe().empty()) __builtin_trap();
  const uint64_t disc_size = blob->size();
  std::vector<uint8_t> buffer(0x40000);
  // The start, pieces across the middle and the end, and one past the end.
  const uint64_t offsets[] = {0, 100, disc_size / 3, disc_size / 2 + 12345, disc_size - std::min<uint64_t>(disc_size, 0x9000)};
  for (uint64_t offset : offsets) {
    if (offset > disc_size) continue;
    const uint64_t length = std::min<uint64_t>(buffer.size(), disc_size - offset);
    if (!blob->read(offset, buffer.data(), length) && blob->error.empty()) __builtin_trap();
    blob->read(offset, buffer.data(), length);  // again: from the cache or a retried load
  }
  if (blob->read(disc_size, buffer.data(), 1)) __builtin_trap();
  return 0;
}
