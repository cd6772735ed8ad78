// Private to the Zstandard decoder: the shared error, limits and the state
// that lives for one frame (previous Huffman and FSE tables, repeat offsets).
#pragma once

#include <cstddef>
#include <cstdint>

#include "disc/decomp/error.h"

namespace gc::decomp::zstd {

// Throws the decoder's "corrupt data" error; out of line to keep hot loops small.
[[noreturn, gnu::cold]] void corrupt();

constexpr size_t kMaxBlockSize = 128 * 1024;
// Extra bytes behind buffers that wild copies may touch.
constexpr size_t kWildSlack = 32;

// Hot loops have a second copy compiled for BMI2 (flag-free variable shifts
// suit the bit reader), chosen at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TL_ZSTD_BMI2 1
inline bool cpu_has_bmi2() {
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi2") != 0;
  }();
  return supported;
}
#else
#define TL_ZSTD_BMI2 0
inline bool cpu_has_bmi2() { return false; }
#endif

// Where the next block's output goes. Matches may reach back to frame_start.
struct Output {
  uint8_t* pos;
  uint8_t* end;
  const uint8_t* frame_start;
};

// The decoded literals of a block. Reads up to readable_end are allowed, so
// copies may run 16 bytes past `end` when that stays below it.
struct Literals {
  const uint8_t* ptr;
  const uint8_t* end;
  const uint8_t* readable_end;
};

}  // namespace gc::decomp::zstd
