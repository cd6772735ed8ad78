// Uncompressed .iso/.gcm images: the file is the disc.
#include "disc/blob_readers.h"

namespace gc {
namespace {

// The image is the file itself, byte for byte, so the reader needs no header, table or cache, and
// its size is the file's size.
class PlainBlob final : public BlobReader {
 public:
  FileHandle file;

  BlobFormat format() const override { return BlobFormat::Iso; }
  uint64_t size() const override { return file.size; }
  std::string describe() const override { return "ISO (uncompressed)"; }

  bool read(uint64_t offset, void* buffer, uint64_t length) override {
    // No range check is made here, unlike the GCZ reader; a failed read leaves only the generic
    // message in error.
    if (file.read_at(offset, buffer, length)) return true;
    error = "read error";
    return false;
  }
};

}  // namespace

std::unique_ptr<BlobReader> open_plain_blob(const std::string& path, std::string& error) {
  auto blob = std::make_unique<PlainBlob>();
  if (!open_file(path, blob->file, &error)) {
    return nullptr;
  }
  return blob;
}

}  // namespace gc
