// Shared by the benchmarks: sample inputs, timing, and the "best of several
// rounds" throughput comparison of our decoder against reference decoders.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tl::bench {

// Where the full-size images are written once and kept between runs:
// $TL_BENCH_DIR, or build-bench/data when it is unset or empty.
inline std::filesystem::path data_dir() {
  const char* env_dir = std::getenv("TL_BENCH_DIR");
  const std::filesystem::path dir =
      env_dir && *env_dir ? std::filesystem::path(env_dir) : std::filesystem::path("build-bench/data");
  std::filesystem::create_directories(dir);
  return dir;
}

// The exit code of a benchmark that cannot run, after "error: <error>" on
// standard error.
inline int fail(const std::string& error) {
  std::fprintf(stderr, "error: %s\n", error.c_str());
  return 1;
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of this thread: other processes sharing the machine do not count.
inline double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Seconds on the monotonic clock, for `best_seconds` runs that count wall time.
inline double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The shortest of `runs` calls to `run`, measured with `clock` (thread CPU
// time unless a caller asks for another).
inline double best_seconds(int runs, const std::function<void()>& run, double (*clock)() = thread_cpu_seconds) {
  double best = 0;
  for (int i = 0; i < runs; ++i) {
    const double start = clock();
    run();
    const double seconds = clock() - start;
    if (i == 0 || seconds < best) best = seconds;
  }
  return best;
}

inline double process_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Prose from a vocabulary of a few hundred made-up words with Zipf-like
// frequencies and punctuation: matches of mixed length and distance, roughly
// like scripts or messages.
inline std::vector<uint8_t> prose_bytes(size_t size, uint32_t seed = 99) {
  std::vector<std::string> words;
  uint32_t state = seed;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (int i = 0; i < 400; ++i) {
    std::string w;
    const int len = 2 + static_cast<int>((next() >> 24) % 9);
    for (int k = 0; k < len; ++k) w += static_cast<char>('a' + (next() >> 24) % 26);
    words.push_back(w);
  }
  std::vector<uint8_t> out;
  out.reserve(size + 16);
  while (out.size() < size) {
    const uint32_t r = next();
    const size_t index = ((r >> 8) % 400) * ((r >> 20) % 400) / 400;  // low indices much more frequent
    out.insert(out.end(), words[index].begin(), words[index].end());
    const uint32_t p = (r >> 4) % 16;
    out.push_back(p == 0 ? '.' : p == 1 ? ',' : p == 2 ? '\n' : ' ');
  }
  out.resize(size);
  return out;
}

// Big-endian instruction-like words from a small set of opcodes and registers.
inline std::vector<uint8_t> code_bytes(size_t size) {
  std::vector<uint8_t> out(size);
  uint32_t state = 5;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    state = state * 1664525u + 1013904223u;
    const uint32_t op = (state >> 28) % 12;
    const uint32_t word =
        (op << 26) | (((state >> 20) % 8) << 21) | (((state >> 16) % 8) << 16) | ((state >> 4) % 64) * 4;
    for (int b = 0; b < 4; ++b) out[i + b] = static_cast<uint8_t>(word >> (24 - 8 * b));
  }
  return out;
}

// One compressed piece and the size it decodes to.
struct Stream {
  std::vector<uint8_t> packed;
  size_t plain_size;
};

using Decoder = std::function<bool(const Stream&, uint8_t*)>;

// Throughput in MB/s of each decoder over all `streams`: best of seven rounds
// of thread CPU time, each round at least `min_round_seconds` per decoder, the
// decoders taking turns within a round so that load from other processes hits
// all alike. A failed decode ends the program.
inline std::vector<double> best_throughput_mb_s(const std::vector<Stream>& streams, size_t plain_total,
                                                const std::vector<Decoder>& decoders, double min_round_seconds) {
  size_t largest = 0;
  for (const Stream& s : streams) largest = std::max(largest, s.plain_size);
  std::vector<uint8_t> out(largest + 64);
  std::vector<double> best(decoders.size(), 0);
  for (int round = 0; round < 7; ++round) {
    for (size_t d = 0; d < decoders.size(); ++d) {
      const double start = thread_cpu_seconds();
      size_t bytes = 0;
      double seconds = 0;
      do {
        for (const Stream& s : streams) {
          if (!decoders[d](s, out.data())) {
            std::fprintf(stderr, "decode failed\n");
            std::exit(1);
          }
        }
        bytes += plain_total;
        seconds = thread_cpu_seconds() - start;
      } while (seconds < min_round_seconds);
      best[d] = std::max(best[d], static_cast<double>(bytes) / seconds / 1e6);
    }
  }
  return best;
}

}  // namespace tl::bench
