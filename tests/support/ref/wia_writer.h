// Writes WIA and RVZ images from a plain disc image, with the reference
// encoders (libbz2, liblzma, libzstd): the independent producer the reader is
// checked against. Streams, so it also makes full-size benchmark images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tl::test {

// The 68-byte junk seed of the 0x8000-byte disc block at `block_offset`;
// false when the writer should not look for junk there.
using JunkSeedFn = std::function<bool(uint64_t block_offset, uint8_t* seed)>;

// Junk as fixture discs carry it: every 0x8000-byte block has its own seed,
// made from the disc ID, the disc number and the block's index.
JunkSeedFn fixture_junk_seeds(const std::string& disc_id, uint8_t disc_number);
// A DiscRecipe::fill_gap that fills unused areas with that junk.
std::function<void(uint64_t offset, uint8_t* data, size_t length)> fixture_junk_filler(const std::string& disc_id,
                                                                                       uint8_t disc_number);

struct WiaOptions {
  bool rvz = true;
  uint32_t method = 5;  // 0 none, 1 purge (WIA), 2 bzip2, 3 LZMA, 4 LZMA2, 5 zstd (RVZ)
  int32_t level = 3;    // bzip2 1-9, LZMA presets 0-9, zstd 1-22
  uint32_t chunk_size = 0x20000;
  // Raw data regions as (disc offset, size); empty = one region from 0x80 to
  // the end, or, with `zero_gaps`, the runs of 0x8000-byte blocks that are not
  // all zero. Bytes outside every region must be zero.
  std::vector<std::pair<uint64_t, uint64_t>> regions;
  bool zero_gaps = false;
  bool zero_groups = true;  // all-zero chunks are stored with size 0
  JunkSeedFn junk_seeds;    // RVZ: junk runs become seeds when set
};

// What the writer produced, for tests that want a feature to be exercised.
struct WiaStats {
  size_t regions = 0;
  size_t groups = 0;
  size_t zero_groups = 0;
  size_t packed_groups = 0;
  size_t mixed_groups = 0;        // packed with both data and junk records
  size_t uncompressed_groups = 0;  // RVZ groups stored without compression
  size_t junk_records = 0;
  size_t data_records = 0;
};

using ReadFn = std::function<bool(uint64_t offset, uint8_t* out, size_t length)>;

// `read` supplies the plain image (of `disc_size` bytes) at any offset.
// Everything goes to `out_path`; false with `error` on failure.
bool write_wia(const ReadFn& read, uint64_t disc_size, const std::string& out_path, const WiaOptions& options,
               std::string& error, WiaStats* stats = nullptr);
// Same from a plain image file.
bool write_wia_file(const std::string& plain_path, const std::string& out_path, const WiaOptions& options,
                    std::string& error, WiaStats* stats = nullptr);
// Same in memory (small images); aborts on failure.
std::vector<uint8_t> build_wia_bytes(const std::vector<uint8_t>& disc, const WiaOptions& options,
                                     WiaStats* stats = nullptr);

}  // namespace tl::test
