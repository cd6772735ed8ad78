// Zstandard streams made by libzstd, the independent encoder the decoder is
// checked, fuzzed and benchmarked against; and sample data of several kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tl::test {

struct ZstdOptions {
  int level = 3;
  bool checksum = false;
  bool content_size = true;
  int window_log = 0;        // 0: the level's default
  bool streamed = false;     // compress as a stream of unknown size (no content size, window descriptor)
  size_t stream_chunk = 0;   // streamed: flush every this many bytes (0: one piece)
};

std::vector<uint8_t> zstd_compress(const uint8_t* data, size_t size, const ZstdOptions& options = {});

inline std::vector<uint8_t> zstd_compress(const std::vector<uint8_t>& data, const ZstdOptions& options = {}) {
  return zstd_compress(data.data(), data.size(), options);
}

// Word soup: text-like literals, short and medium matches, repeat offsets.
std::vector<uint8_t> zstd_text_sample(size_t size, uint32_t seed = 12345);

// Disc-like bytes: big-endian code words from a small vocabulary, tables of
// counters, runs of zeros and of one byte, and incompressible stretches.
std::vector<uint8_t> zstd_binary_sample(size_t size, uint32_t seed = 777);

}  // namespace tl::test
