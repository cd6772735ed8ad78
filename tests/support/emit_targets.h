// Where the container writers put their output. A writer builds its file
// through `emit(offset, bytes, length)`, in any order of offsets (headers are
// often written last, at the front); these run such a build into memory or
// into a file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tl::test {

// The built file's bytes; empty when the build fails.
template <typename Build>
std::vector<uint8_t> build_into_memory(Build&& build) {
  std::vector<uint8_t> out;
  const bool ok = build([&](uint64_t offset, const uint8_t* bytes, size_t length) {
    if (out.size() < offset + length) out.resize(offset + length);
    std::copy(bytes, bytes + length, out.begin() + static_cast<ptrdiff_t>(offset));
    return true;
  });
  if (!ok) out.clear();
  return out;
}

// Builds the file at `utf8_path`; false when the build or any write fails.
template <typename Build>
bool build_into_file(const std::string& utf8_path, Build&& build) {
  std::FILE* file = platform::open_file(utf8_path, "wb");
  if (!file) return false;
  bool ok = build([&](uint64_t offset, const uint8_t* bytes, size_t length) {
    return platform::seek(file, offset) && std::fwrite(bytes, 1, length, file) == length;
  });
  if (std::fclose(file) != 0) ok = false;
  return ok;
}

}  // namespace tl::test
