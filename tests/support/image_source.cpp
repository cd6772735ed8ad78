/*
 * Two image sources sit behind one interface: one reads from a byte vector it refers to, the other
 * from an opened file handle. from_bytes keeps only a reference, so the vector must outlive the
 * returned source.
 */
#include "tests/support/image_source.h"

#include <cstring>

#include "disc/blob.h"

namespace tl::test {
namespace {

class BytesSource final : public ImageSource {
 public:
  explicit BytesSource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read(uint64_t offset, uint8_t* buffer, size_t length) override {
    // The bound is checked as length against size minus offset, so a huge offset plus length
    // cannot wrap; a zero-length read at the very end succeeds.
    if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
    if (length) std::memcpy(buffer, bytes_.data() + offset, length);
    return true;
  }

 private:
  const std::vector<uint8_t>& bytes_;
};

class FileSource final : public ImageSource {
 public:
  gc::FileHandle file;
  uint64_t size() const override { return file.size; }
  bool read(uint64_t offset, uint8_t* buffer, size_t length) override { return file.read_at(offset, buffer, length); }
};

}  // namespace

std::unique_ptr<ImageSource> ImageSource::from_bytes(const std::vector<uint8_t>& bytes) {
  return std::make_unique<BytesSource>(bytes);
}

std::unique_ptr<ImageSource> ImageSource::from_file(const std::string& utf8_path) {
  auto source = std::make_unique<FileSource>();
  if (!gc::open_file(utf8_path, source->file)) return nullptr;
  return source;
}

}  // namespace tl::test
