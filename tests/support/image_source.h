// A plain disc image to be packed into a container, read piece by piece:
// either bytes in memory or a file on disk (for full-size images).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tl::test {

class ImageSource {
 public:
  virtual ~ImageSource() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly `length` bytes at `offset`; false on failure.
  virtual bool read(uint64_t offset, uint8_t* buffer, size_t length) = 0;

  static std::unique_ptr<ImageSource> from_bytes(const std::vector<uint8_t>& bytes);
  // Null when the file cannot be opened.
  static std::unique_ptr<ImageSource> from_file(const std::string& utf8_path);
};

}  // namespace tl::test
