// Shared by the CISO and GCZ fuzzers: write the input (with the container's
// signature forced) to a temporary file, open it through open_blob and read
// pieces of the image, including across its end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "disc/blob.h"

namespace tl::fuzz {

inline int fuzz_container(const char* name, const uint8_t* signature, const uint8_t* data, size_t size) {
  static const std::string path = [name] {
    std::random_device rd;
    return (std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(rd()) + ".bin"))
        .string();
  }();
  std::vector<uint8_t> file(data, data + size);
  if (file.size() >= 4) std::memcpy(file.data(), signature, 4);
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
  const uint64_t image_size = blob->size();
  std::vector<uint8_t> buffer(0x40000);
  const uint64_t offsets[] = {0, 100, image_size / 3, image_size / 2 + 12345,
                              image_size - std::min<uint64_t>(image_size, 0x9000)};
  for (uint64_t offset : offsets) {
    if (offset > image_size) continue;
    const uint64_t length = std::min<uint64_t>(buffer.size(), image_size - offset);
    if (!blob->read(offset, buffer.data(), length) && blob->error.empty()) __builtin_trap();
    blob->read(offset, buffer.data(), length);  // again: cached, or a retried load
  }
  if (blob->read(image_size, buffer.data(), 1)) __builtin_trap();
  if (blob->error != "read past end of image") __builtin_trap();
  return 0;
}

}  // namespace tl::fuzz
