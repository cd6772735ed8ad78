// CRC-32 throughput against zlib's crc32, measured in the same run: whole
// 4 MiB pieces (archive entries of a toolchain) and a mix of small runs.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/bench_util.h"
#include "launcher/builder/crc32.h"
#include "launcher/builder/crc32_internal.h"
#include "tests/support/disc_builder.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

using CrcFn = std::function<uint32_t(uint32_t, const uint8_t*, size_t)>;

// MiB/s over `runs` (offset, length) pieces of `data`: best of five rounds of
// at least 0.3 s of thread CPU time each.
double throughput(const CrcFn& crc, const std::vector<uint8_t>& data,
                  const std::vector<std::pair<size_t, size_t>>& runs, uint32_t& result) {
  // bytes_per_pass is the sum of the run lengths, so each pass counts exactly the bytes it hashed;
  // the sixteen 4 MiB pieces give 64 MiB a pass.
  size_t bytes_per_pass = 0;
  for (const auto& run : runs) bytes_per_pass += run.second;
  double best = 0;
  for (int round = 0; round < 5; ++round) {
    const double start = tl::bench::thread_cpu_seconds();
    double seconds = 0;
    size_t bytes = 0;
    do {
      // Each pass starts again from 0 and chains the CRC through all runs, so the value is one CRC
      // over the runs in order, comparable between the three functions.
      uint32_t value = 0;
      for (const auto& [offset, length] : runs) value = crc(value, data.data() + offset, length);
      result = value;
      bytes += bytes_per_pass;
      seconds = tl::bench::thread_cpu_seconds() - start;
    } while (seconds < 0.3);
    // Throughput is the whole passes finished by the round's end; e.g. 640 MiB in 0.32 s gives
    // 2000 MiB/s, and the best of the five rounds is kept.
    best = std::max(best, static_cast<double>(bytes) / kMiB / seconds);
  }
  return best;
}

}  // namespace

int main() {
  const std::vector<uint8_t> data = tl::test::pattern_bytes(64 * 1024 * 1024, 2);
  const CrcFn ours = [](uint32_t c, const uint8_t* p, size_t n) { return builder::crc32_update(c, p, n); };
  const CrcFn portable = [](uint32_t c, const uint8_t* p, size_t n) {
    return builder::crc32_internal::update_portable(c, p, n);
  };
  const CrcFn zlib = [](uint32_t c, const uint8_t* p, size_t n) {
    return static_cast<uint32_t>(crc32(c, p, static_cast<uInt>(n)));
  };

  std::vector<std::pair<size_t, size_t>> large, small;
  // Only whole 4 MiB pieces are taken: 64 MiB / 4 MiB gives 16 pieces and no short tail.
  for (size_t at = 0; at + 4 * 1024 * 1024 <= data.size(); at += 4 * 1024 * 1024) large.emplace_back(at, 4 << 20);
  uint32_t state = 9;
  for (size_t at = 0; at < 8 * 1024 * 1024;) {
    // A fixed-seed linear congruential step, so every run and every function gets the same
    // lengths.
    state = state * 1664525u + 1013904223u;
    // The length falls in 1..4096; the loop stops once the runs cover 8 MiB, and the last run may
    // reach a little past it, still inside the 64 MiB buffer.
    const size_t length = 1 + (state >> 8) % 4096;  // small files of an archive
    small.emplace_back(at, length);
    at += length;
  }

  bool ok = true;
  for (const auto& [label, runs] : {std::make_pair("4 MiB pieces", &large), std::make_pair("1..4096 bytes", &small)}) {
    uint32_t a = 0, b = 0, c = 0;
    const double fast = throughput(ours, data, *runs, a);
    const double slow = throughput(portable, data, *runs, b);
    const double reference = throughput(zlib, data, *runs, c);
    // The zlib result is the reference; both ours and the portable path must match it for every
    // input.
    ok = ok && a == c && b == c;
    std::printf("%-14s crc32_update %8.0f MiB/s  portable %8.0f MiB/s  zlib %8.0f MiB/s\n", label, fast, slow,
                reference);
    std::printf("%-14s ratio crc32_update/zlib %6.2f (target >= 1.0)  portable/zlib %6.2f\n", label,
                fast / reference, slow / reference);
  }
  std::printf("path: %s\n", builder::crc32_internal::accelerated() ? "carry-less multiply" : "slicing-by-16");
  if (!ok) {
    std::printf("MISMATCH: results differ from zlib\n");
    return 1;
  }
  return 0;
}
