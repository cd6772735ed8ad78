// CISO images: a map of which fixed-size blocks are present, then the present
// blocks in order. Absent blocks read as zero bytes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "disc/blob_readers.h"
#include "disc/bytes.h"

namespace gc {
namespace {

// The header is a fixed 32 KiB: the block size at byte 4, then one map byte per block from byte 8
// on. The first stored block therefore starts at file offset 0x8000.
constexpr uint64_t kHeaderSize = 0x8000;
constexpr unsigned kMapEntries = kHeaderSize - 8;  // 32,760
constexpr uint32_t kMaxBlockSize = 0x4000000;
constexpr uint64_t kFullDiscSize = 1459978240;

class CisoBlob final : public BlobReader {
 public:
  FileHandle file;
  uint32_t block_size = 0;
  std::vector<int64_t> block_index;  // position among present blocks, or -1
  uint64_t image_size = 0;

  BlobFormat format() const override { return BlobFormat::Ciso; }
  uint64_t size() const override { return image_size; }
  std::string describe() const override { return "CISO, " + size_text(block_size) + " blocks"; }

  bool read(uint64_t offset, void* buffer, uint64_t length) override {
    // The check uses two comparisons so that offset + length can never overflow.
    if (offset > image_size || length > image_size - offset) {
      error = "read past end of image";
      return false;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (length > 0) {
      const uint64_t block = offset / block_size;
      const uint64_t within = offset % block_size;
      // Each pass covers at most the rest of one block. With 0x8000-byte blocks, offset 0x9000 and
      // length 0x10000 give block 1, within 0x1000, and a piece of 0x7000.
      const uint64_t piece = std::min<uint64_t>(length, block_size - within);
      uint64_t from_file = 0;
      // Blocks past the map or flagged absent leave from_file at 0, so the memset zero-fills the
      // whole piece.
      if (block < block_index.size() && block_index[block] >= 0) {
        // Present blocks are stored back to back after the header, so the nth present block starts
        // at 0x8000 + n * block_size.
        const uint64_t position = kHeaderSize + static_cast<uint64_t>(block_index[block]) * block_size + within;
        // A short last block: whatever lies beyond the end of the file is zero.
        if (position < file.size) from_file = std::min(piece, file.size - position);
        if (from_file > 0 && !file.read_at(position, out, from_file)) {
          error = "read error";
          return false;
        }
      }
      std::memset(out + from_file, 0, piece - from_file);
      out += piece;
      offset += piece;
      length -= piece;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<BlobReader> open_ciso_blob(const std::string& path, std::string& error) {
  auto blob = std::make_unique<CisoBlob>();
  if (!open_file(path, blob->file, &error)) {
    return nullptr;
  }
  std::vector<uint8_t> header(kHeaderSize);
  if (blob->file.size < kHeaderSize || !blob->file.read_at(0, header.data(), kHeaderSize)) {
    error = "CISO header is truncated.";
    return nullptr;
  }
  const uint32_t block_size = load_le32(&header[4]);
  // x & (x - 1) clears the lowest set bit, so the result is zero only for a power of two.
  if (block_size == 0 || (block_size & (block_size - 1)) != 0 || block_size > kMaxBlockSize) {
    error = "CISO block size is invalid.";
    return nullptr;
  }
  blob->block_size = block_size;

  // Every entry starts at -1 (absent). Each map byte of 1 takes the next present number, so stored
  // blocks are counted in map order.
  blob->block_index.assign(kMapEntries, -1);
  int64_t present = 0;
  int64_t last_present = -1;
  for (unsigned i = 0; i < kMapEntries; ++i) {
    const uint8_t flag = header[8 + i];
    if (flag > 1) {
      error = "CISO block map is corrupt.";
      return nullptr;
    }
    if (flag == 1) {
      blob->block_index[i] = present++;
      last_present = i;
    }
  }

  // When the map cannot span kFullDiscSize, the image ends after the last present block. With 16
  // KiB blocks the map spans about 537 MB, so if block 999 is the last present one, the size is
  // 1000 * 16384. With no present block the size is 0.
  if (uint64_t{kMapEntries} * block_size < kFullDiscSize)
    blob->image_size = static_cast<uint64_t>(last_present + 1) * block_size;
  else
    blob->image_size = kFullDiscSize;

  // One block of slack allows a short last block, which read() pads with zeros.
  if (kHeaderSize + static_cast<uint64_t>(present) * block_size > blob->file.size + block_size) {
    error = "CISO file is truncated.";
    return nullptr;
  }
  return blob;
}

}  // namespace gc
