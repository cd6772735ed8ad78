// GCZ images: fixed-size blocks, each zlib-compressed or stored as is (bit 63
// of its pointer), found through a table of pointers into the data area. One
// decompressed block is cached, so sequential reads inflate each block once.
#include <algorithm>
#include <cstring>
#include <vector>

#include "disc/blob_readers.h"
#include "disc/bytes.h"
#include "disc/decomp/decomp.h"

namespace gc {
namespace {

constexpr uint64_t kHeaderSize = 0x20;
constexpr uint32_t kMaxBlockSize = 0x4000000;
// The same bound as WIA and RVZ: ten times a full disc, so that a header
// cannot make a pass over the image (hashing, extraction) take hours.
constexpr uint64_t kMaxDataSize = 0x400000000ull;
constexpr uint64_t kStoredFlag = uint64_t{1} << 63;

class GczBlob final : public BlobReader {
 public:
  FileHandle file;
  uint64_t compressed_size = 0;
  uint64_t data_size = 0;
  uint64_t data_offset = 0;
  uint32_t block_size = 0;
  uint32_t block_count = 0;
  std::vector<uint64_t> block_pointers;
  int64_t cached_block = -1;
  std::vector<uint8_t> block_buffer;
  std::vector<uint8_t> packed_buffer;

  BlobFormat format() const override { return BlobFormat::Gcz; }
  uint64_t size() const override { return data_size; }
  std::string describe() const override { return "GCZ (zlib), " + size_text(block_size) + " blocks"; }

  bool read(uint64_t offset, void* buffer, uint64_t length) override {
    if (offset > data_size || length > data_size - offset) {
      error = "read past end of image";
      return false;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (length > 0) {
      const uint64_t block = offset / block_size;
      const uint64_t within = offset % block_size;
      const uint64_t piece = std::min<uint64_t>(length, block_size - within);
      if (static_cast<int64_t>(block) != cached_block && !load_block(static_cast<uint32_t>(block))) return false;
      std::memcpy(out, block_buffer.data() + within, piece);
      out += piece;
      offset += piece;
      length -= piece;
    }
    return true;
  }

 private:
  bool load_block(uint32_t block) {
    cached_block = -1;
    const uint64_t start = block_pointers[block] & ~kStoredFlag;
    const uint64_t end = block + 1 < block_count ? block_pointers[block + 1] & ~kStoredFlag : compressed_size;
    if (end < start || end - start > uint64_t{block_size} + block_size / 8 + 1024) {
      error = "GCZ block table is corrupt";
      return false;
    }
    const uint64_t packed_size = end - start;
    const uint64_t position = data_offset + start;
    // Check before growing the buffer, so a bad pointer cannot demand memory.
    if (position > file.size || packed_size > file.size - position) {
      error = "read error";
      return false;
    }
    block_buffer.resize(block_size);
    if (block_pointers[block] & kStoredFlag) {
      // Stored blocks are read straight into place.
      const size_t stored = std::min<size_t>(packed_size, block_size);
      if (!file.read_at(position, block_buffer.data(), stored)) {
        error = "read error";
        return false;
      }
      std::memset(block_buffer.data() + stored, 0, block_size - stored);
    } else {
      packed_buffer.resize(packed_size);
      if (!file.read_at(position, packed_buffer.data(), packed_size)) {
        error = "read error";
        return false;
      }
      std::string message;
      if (!decomp::deflate_decode(packed_buffer.data(), packed_size, block_buffer.data(), block_size, true,
                                  &message)) {
        // The last block of an image whose size is not a multiple of the
        // block size holds fewer bytes.
        const uint64_t expected = std::min<uint64_t>(data_size - uint64_t{block} * block_size, block_size);
        if (expected == block_size || !decomp::deflate_decode(packed_buffer.data(), packed_size, block_buffer.data(),
                                                              expected, true, &message)) {
          error = "GCZ block " + std::to_string(block) + ": " + message;
          return false;
        }
        std::memset(block_buffer.data() + expected, 0, block_size - expected);
      }
    }
    cached_block = block;
    return true;
  }
};

}  // namespace

std::unique_ptr<BlobReader> open_gcz_blob(const std::string& path, std::string& error) {
  auto blob = std::make_unique<GczBlob>();
  if (!open_file(path, blob->file, &error)) {
    return nullptr;
  }
  uint8_t header[kHeaderSize];
  if (blob->file.size < kHeaderSize || !blob->file.read_at(0, header, kHeaderSize)) {
    error = "GCZ header is truncated.";
    return nullptr;
  }
  blob->compressed_size = load_le64(header + 0x08);
  blob->data_size = load_le64(header + 0x10);
  blob->block_size = load_le32(header + 0x18);
  blob->block_count = load_le32(header + 0x1C);
  if (blob->block_size < 1 || blob->block_size > kMaxBlockSize || blob->block_count < 1 ||
      uint64_t{blob->block_size} * blob->block_count < blob->data_size || blob->data_size > kMaxDataSize) {
    error = "GCZ header is invalid.";
    return nullptr;
  }

  // The file must hold the pointer table before it is allocated.
  const uint64_t table_bytes = uint64_t{8} * blob->block_count;
  if (table_bytes > blob->file.size - kHeaderSize) {
    error = "GCZ block table is truncated.";
    return nullptr;
  }
  blob->block_pointers.resize(blob->block_count);
  if (!blob->file.read_at(kHeaderSize, blob->block_pointers.data(), table_bytes)) {
    error = "GCZ block table is truncated.";
    return nullptr;
  }
  for (uint64_t& pointer : blob->block_pointers) pointer = load_le64(&pointer);  // in place: no second copy

  blob->data_offset = kHeaderSize + uint64_t{12} * blob->block_count;
  blob->cached_block = -1;
  return blob;
}

}  // namespace gc
