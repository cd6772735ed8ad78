// bzip2 streams made by libbz2, the independent encoder the decoder is
// checked and benchmarked against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tl::test {

// One bzip2 stream at block size level 1-9 (level × 100,000 bytes).
std::vector<uint8_t> libbz2_compress(const uint8_t* data, size_t size, int level);

}  // namespace tl::test
