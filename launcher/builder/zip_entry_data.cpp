// One zip entry's data, streamed: stored bytes copied piece by piece, Deflate
// inflated piece by piece, the CRC-32 taken on the way and compared at the
// end. Memory stays bounded whatever sizes the directory claims.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "disc/decomp/decomp.h"
#include "launcher/builder/crc32.h"
#include "launcher/builder/zip_internal.h"
#include "platform/platform.h"

namespace builder::zip_detail {
namespace {

constexpr size_t kPiece = size_t{1} << 20;

// Deflate's densest code spends two bits on a 258-byte match, so a stream can
// never produce more than 1032 bytes per input byte (plus one last match that
// the decoder may read past the end of its input).
constexpr uint64_t kDeflateMaxRatio = 1032;
constexpr uint64_t kDeflateSlack = 1024;

}  // namespace

bool stream_entry_data(std::FILE* file, const ZipEntry& entry, uint64_t data_offset, const ChunkFn& take,
                       std::string& error) {
  uint32_t crc = 0;
  bool taker_stopped = false;
  auto pass_on = [&](const uint8_t* data, size_t size) {
    crc = crc32_update(crc, data, size);
    if (take(data, size)) return true;
    taker_stopped = true;
    return false;
  };
  if (!platform::seek(file, data_offset)) {
    error = "cannot read " + entry.name;
    return false;
  }

  if (entry.method == 0) {
    if (entry.compressed_size != entry.uncompressed_size) {
      error = "bad stored entry " + entry.name;
      return false;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(kPiece, entry.compressed_size)));
    for (uint64_t left = entry.compressed_size; left > 0;) {
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
      if (std::fread(buffer.data(), 1, piece, file) != piece) {
        error = "cannot read " + entry.name;
        return false;
      }
      if (!pass_on(buffer.data(), piece)) return false;
      left -= piece;
    }
  } else if (entry.method == 8) {
    if (entry.uncompressed_size != 0) {
      // A size beyond what the data could possibly expand to ends as the
      // decoder would end it, without a start.
      const bool bound_fits = entry.compressed_size <= (UINT64_MAX - kDeflateSlack) / kDeflateMaxRatio;
      if (bound_fits && entry.uncompressed_size > entry.compressed_size * kDeflateMaxRatio + kDeflateSlack) {
        error = "cannot decompress " + entry.name + ": deflate: stream shorter than expected";
        return false;
      }
      uint64_t left = entry.compressed_size;
      bool read_failed = false;
      auto source = [&](uint8_t* buffer, size_t capacity) -> size_t {
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(left, capacity));
        const size_t got = wanted == 0 ? 0 : std::fread(buffer, 1, wanted, file);
        if (got < wanted) read_failed = true;
        left -= got;
        return got;
      };
      std::string message;
      if (!gc::decomp::deflate_decode_stream(source, entry.uncompressed_size, pass_on, &message)) {
        if (taker_stopped) return false;
        error = read_failed ? "cannot read " + entry.name : "cannot decompress " + entry.name + ": " + message;
        return false;
      }
    }
  } else {
    error = "unsupported compression method " + std::to_string(entry.method) + " in " + entry.name;
    return false;
  }
  if (crc != entry.crc32) {
    error = "CRC mismatch in " + entry.name;
    return false;
  }
  return true;
}

}  // namespace builder::zip_detail
