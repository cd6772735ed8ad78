/*
 * Packs a plain image into a GCZ container, either in memory or straight to a file. One template
 * builder reads the image block by block, compresses each block with zlib, and sends the block
 * bytes through an emit callback at their final offsets. The header and the pointer and checksum
 * tables are emitted last, at the front, once every block's position is known. The public
 * functions only choose the emit target and wrap byte vectors as image sources.
 */
#include "tests/support/gcz_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "disc/bytes.h"
#include "tests/support/emit_targets.h"

namespace tl::test {
namespace {

constexpr uint64_t kHeaderSize = 0x20;
constexpr uint64_t kStoredFlag = uint64_t{1} << 63;

// Builds the file through `emit(offset, bytes, length)`: blocks first, then
// the header and tables at the front once the pointers are known.
template <typename Emit>
bool build_gcz(ImageSource& image, const GczOptions& options, Emit&& emit) {
  const uint64_t block_size = options.block_size;
  if (block_size == 0) return false;
  // Rounds up, with at least one block so an empty image still gets a table entry; e.g. 0x9000
  // bytes at 0x4000 give 3 blocks, the last one 0x1000 long.
  const uint64_t blocks64 = std::max<uint64_t>(1, (image.size() + block_size - 1) / block_size);
  if (blocks64 > 0xFFFFFFFFu) return false;
  const uint32_t blocks = static_cast<uint32_t>(blocks64);

  // Holds 8-byte pointers for all blocks, then 4-byte checksums; with 3 blocks the data starts at
  // 0x20 + 36 = 0x44.
  std::vector<uint8_t> tables(12 * uint64_t{blocks});
  const uint64_t data_offset = kHeaderSize + tables.size();
  std::vector<uint8_t> plain(block_size);
  std::vector<uint8_t> packed(compressBound(static_cast<uLong>(block_size)));
  uint64_t data_size = 0;
  for (uint32_t b = 0; b < blocks; ++b) {
    const uint64_t offset = uint64_t{b} * block_size;
    const size_t length = static_cast<size_t>(std::min(block_size, image.size() - std::min(offset, image.size())));
    if (!image.read(offset, plain.data(), length)) return false;
    uLongf packed_size = static_cast<uLongf>(packed.size());
    if (compress2(packed.data(), &packed_size, plain.data(), static_cast<uLong>(length), options.level) != Z_OK)
      return false;
    // A block is kept raw when zlib did not shrink it, so no emitted block is longer than its
    // plain length.
    const bool stored = packed_size >= length || (options.force_stored && options.force_stored(b));
    const uint8_t* bytes = stored ? plain.data() : packed.data();
    const size_t size = stored ? length : packed_size;
    // Pointers are relative to the data start, with bit 63 marking raw blocks; the checksum covers
    // the bytes as they were emitted, packed or raw.
    gc::store_le64(&tables[8 * uint64_t{b}], data_size | (stored ? kStoredFlag : 0));
    gc::store_le32(&tables[8 * uint64_t{blocks} + 4 * uint64_t{b}],
                   static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), bytes, static_cast<uInt>(size))));
    if (size && !emit(data_offset + data_size, bytes, size)) return false;
    data_size += size;
  }

  uint8_t header[kHeaderSize] = {};
  gc::store_le32(header, 0xB10BC001u);
  gc::store_le32(header + 0x04, 0);
  gc::store_le64(header + 0x08, data_size);
  gc::store_le64(header + 0x10, image.size());
  gc::store_le32(header + 0x18, options.block_size);
  gc::store_le32(header + 0x1C, blocks);
  return emit(0, header, kHeaderSize) && emit(kHeaderSize, tables.data(), tables.size());
}

}  // namespace

std::vector<uint8_t> gcz_bytes(const std::vector<uint8_t>& image, const GczOptions& options) {
  auto source = ImageSource::from_bytes(image);
  return build_into_memory([&](auto&& emit) { return build_gcz(*source, options, emit); });
}

bool write_gcz(ImageSource& image, const std::string& utf8_path, const GczOptions& options) {
  return build_into_file(utf8_path, [&](auto&& emit) { return build_gcz(image, options, emit); });
}

bool write_gcz(const std::vector<uint8_t>& image, const std::string& utf8_path, const GczOptions& options) {
  auto source = ImageSource::from_bytes(image);
  return write_gcz(*source, utf8_path, options);
}

}  // namespace tl::test
