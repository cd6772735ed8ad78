#include <cstdio>

#include "platform/platform.h"

namespace platform {

std::vector<uint8_t> read_whole_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = open_file(path, "rb");
  if (!file) return bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  if (std::ferror(file)) bytes.clear();  // a part of the file is no content
  std::fclose(file);
  return bytes;
}

}  // namespace platform
