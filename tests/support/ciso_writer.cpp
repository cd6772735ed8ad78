/*
 * Builds a CISO image from an ImageSource. The header is 0x8000 bytes: "CISO", the little-endian
 * block size, then one map byte per block. The stored blocks follow, packed back to back.
 * build_ciso produces every piece through an emit callback; ciso_bytes collects the pieces in
 * memory and write_ciso sends them to a file. The vector overload of write_ciso wraps the bytes in
 * an ImageSource first. Block data is emitted at increasing offsets from 0x8000, and the header
 * comes last at offset 0, because the map is only filled while the blocks are read.
 */
#include "tests/support/ciso_writer.h"

#include <algorithm>
#include <cstdio>

#include "disc/bytes.h"
#include "tests/support/emit_targets.h"

namespace tl::test {
namespace {

constexpr size_t kHeaderSize = 0x8000;
// The map uses every header byte after the 8-byte magic and block size, so an image may have at
// most 0x7FF8 blocks.
constexpr size_t kMapEntries = kHeaderSize - 8;

// Builds the file through `emit(offset, bytes, length)`; the header is
// emitted last, at offset 0, once the map is known.
template <typename Emit>
bool build_ciso(ImageSource& image, const CisoOptions& options, Emit&& emit) {
  const uint64_t block_size = options.block_size;
  // Rounds up to whole blocks: with 0x8000-byte blocks, a 0x18000-byte image gives 3 blocks and a
  // 0x18001-byte image gives 4.
  const uint64_t blocks = (image.size() + block_size - 1) / block_size;
  if (block_size == 0 || blocks > kMapEntries) return false;
  std::vector<uint8_t> header(kHeaderSize, 0);
  header[0] = 'C';
  header[1] = 'I';
  header[2] = 'S';
  header[3] = 'O';
  gc::store_le32(&header[4], options.block_size);

  std::vector<uint8_t> block(block_size);
  uint64_t file_offset = kHeaderSize;
  for (uint64_t b = 0; b < blocks; ++b) {
    const uint64_t offset = b * block_size;
    const size_t length = static_cast<size_t>(std::min(block_size, image.size() - offset));
    // Clearing first keeps a short final read zero-padded, and stops bytes left from the previous
    // block from spoiling the all-zero test.
    std::fill(block.begin(), block.end(), 0);
    if (!image.read(offset, block.data(), length)) return false;
    const bool last = b + 1 == blocks;
    const bool zero = std::all_of(block.begin(), block.end(), [](uint8_t v) { return v == 0; });
    // An omitted block keeps map byte 0 and takes no file space.
    if (zero && options.omit_zero_blocks && !last) continue;
    header[8 + b] = 1;
    size_t stored = static_cast<size_t>(block_size);
    // Trims down to the last nonzero byte. An all-zero last block then stores nothing but still
    // has map byte 1.
    if (last && options.short_last_block)
      while (stored > 0 && block[stored - 1] == 0) --stored;
    if (stored && !emit(file_offset, block.data(), stored)) return false;
    file_offset += stored;
  }
  // Written last, at offset 0, because the map is complete only after every block has been seen.
  return emit(0, header.data(), header.size());
}

}  // namespace

std::vector<uint8_t> ciso_bytes(const std::vector<uint8_t>& image, const CisoOptions& options) {
  auto source = ImageSource::from_bytes(image);
  return build_into_memory([&](auto&& emit) { return build_ciso(*source, options, emit); });
}

bool write_ciso(ImageSource& image, const std::string& utf8_path, const CisoOptions& options) {
  return build_into_file(utf8_path, [&](auto&& emit) { return build_ciso(image, options, emit); });
}

bool write_ciso(const std::vector<uint8_t>& image, const std::string& utf8_path, const CisoOptions& options) {
  auto source = ImageSource::from_bytes(image);
  return write_ciso(*source, utf8_path, options);
}

}  // namespace tl::test
