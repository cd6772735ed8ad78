#include "tests/support/ciso_writer.h"

#include <algorithm>
#include <cstdio>

#include "disc/bytes.h"
#include "platform/platform.h"

namespace tl::test {
namespace {

constexpr size_t kHeaderSize = 0x8000;
constexpr size_t kMapEntries = kHeaderSize - 8;

// Builds the file through `emit(offset, bytes, length)`; the header is
// emitted last, at offset 0, once the map is known.
template <typename Emit>
bool build_ciso(ImageSource& image, const CisoOptions& options, Emit&& emit) {
  const uint64_t block_size = options.block_size;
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
    std::fill(block.begin(), block.end(), 0);
    if (!image.read(offset, block.data(), length)) return false;
    const bool last = b + 1 == blocks;
    const bool zero = std::all_of(block.begin(), block.end(), [](uint8_t v) { return v == 0; });
    if (zero && options.omit_zero_blocks && !last) continue;
    header[8 + b] = 1;
    size_t stored = static_cast<size_t>(block_size);
    if (last && options.short_last_block)
      while (stored > 0 && block[stored - 1] == 0) --stored;
    if (stored && !emit(file_offset, block.data(), stored)) return false;
    file_offset += stored;
  }
  return emit(0, header.data(), header.size());
}

}  // namespace

std::vector<uint8_t> ciso_bytes(const std::vector<uint8_t>& image, const CisoOptions& options) {
  std::vector<uint8_t> out;
  auto source = ImageSource::from_bytes(image);
  const bool ok = build_ciso(*source, options, [&](uint64_t offset, const uint8_t* bytes, size_t length) {
    if (out.size() < offset + length) out.resize(offset + length);
    std::copy(bytes, bytes + length, out.begin() + static_cast<ptrdiff_t>(offset));
    return true;
  });
  if (!ok) out.clear();
  return out;
}

bool write_ciso(ImageSource& image, const std::string& utf8_path, const CisoOptions& options) {
  std::FILE* file = platform::open_file(utf8_path, "wb");
  if (!file) return false;
  bool ok = build_ciso(image, options, [&](uint64_t offset, const uint8_t* bytes, size_t length) {
    return platform::seek(file, offset) && std::fwrite(bytes, 1, length, file) == length;
  });
  if (std::fclose(file) != 0) ok = false;
  return ok;
}

bool write_ciso(const std::vector<uint8_t>& image, const std::string& utf8_path, const CisoOptions& options) {
  auto source = ImageSource::from_bytes(image);
  return write_ciso(*source, utf8_path, options);
}

}  // namespace tl::test
