#include <cstdio>

#include "platform/path_text.h"
#include "platform/platform.h"

namespace platform {

std::vector<uint8_t> read_whole_file(const std::string& path, uint64_t max_size) {
  std::vector<uint8_t> bytes;
  std::FILE* file = open_file(path, "rb");
  if (!file) return bytes;
  // One allocation of the right size for a regular file; devices and pipes
  // report no size and grow the buffer as they deliver.
  uint64_t size = 0;
  if (seek_end(file)) {
    const bool sized = tell(file, size);
    if (!seek(file, 0)) {
      std::fclose(file);
      return bytes;
    }
    if (sized && size <= max_size) bytes.reserve(static_cast<size_t>(size));
  }
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    if (got > max_size - bytes.size()) {  // more than the caller can use: none of it
      std::fclose(file);
      return {};
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  if (std::ferror(file)) bytes.clear();  // a part of the file is no content
  std::fclose(file);
  return bytes;
}

}  // namespace platform

namespace platform {

bool read_regular_file(const std::string& path, uint64_t max_size, std::string& text, std::string& error) {
  text.clear();
  error.clear();
  std::error_code open_error;
  std::FILE* file = open_regular_file(path, "rb", open_error);
  if (!file) {
    if (open_error == std::errc::invalid_argument) {
      error = "not a regular file: " + display_path(path);
    } else if (open_error != std::errc::no_such_file_or_directory) {
      error = "cannot read " + display_path(path) + " (" + open_error.message() + ")";
    }
    return false;
  }
  char chunk[16384];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    if (got > max_size - text.size()) {
      std::fclose(file);
      text.clear();
      error = display_path(path) + " is larger than " + std::to_string(max_size) + " bytes";
      return false;
    }
    text.append(chunk, got);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    text.clear();
    error = "cannot read " + display_path(path) + " (read error)";
    return false;
  }
  return true;
}

}  // namespace platform
