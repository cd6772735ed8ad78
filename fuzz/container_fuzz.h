// Shared by the container fuzzers: write the input to a temporary file, open
// it through open_blob and read pieces of the image, including across its end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "disc/blob.h"
#include "fuzz/scratch_file.h"

namespace tl::fuzz {

// `file` is the whole image file, signature included; `name` names the
// scratch file it is written to.
inline int fuzz_image_file(const char* name, const std::vector<uint8_t>& file) {
  static const ScratchFile scratch(name, ".bin");
  if (!scratch.write(file.data(), file.size())) return 0;
  std::string error;
  std::unique_ptr<gc::BlobReader> blob = gc::open_blob(scratch.path(), error);
  if (!blob) {
    if (error.empty()) __builtin_trap();  // a failure must say why
    return 0;
  }
  if (blob->describe().empty()) __builtin_trap();
  const uint64_t image_size = blob->size();
  std::vector<uint8_t> buffer(0x40000);
  // The start, pieces across the middle and the end, and one past the end.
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

// The input with the container's four-byte signature forced over its start.
inline int fuzz_container(const char* name, const uint8_t* signature, const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  if (file.size() >= 4) std::memcpy(file.data(), signature, 4);
  return fuzz_image_file(name, file);
}

}  // namespace tl::fuzz
