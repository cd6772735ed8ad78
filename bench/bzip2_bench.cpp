// bzip2 decode throughput against libbz2 (BZ2_bzBuffToBuffDecompress) on the
// same streams: a generated disc image, text and code-like binary, each
// compressed in 2 MiB pieces as WIA stores its groups, at levels 9 and 1.
#include <bzlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "disc/decomp/decomp.h"
#include "tests/support/disc_builder.h"
#include "tests/support/ref/bzip2_ref.h"

namespace {

constexpr size_t kPiece = 2u << 20;

struct Stream {
  std::vector<uint8_t> packed;
  size_t plain_size;
};

struct Input {
  std::string name;
  std::vector<Stream> streams;
  size_t plain_total = 0;
};

std::vector<uint8_t> text_bytes(size_t size) {
  std::vector<std::string> words;
  uint32_t state = 99;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (int i = 0; i < 400; ++i) {
    std::string w;
    const int len = 2 + static_cast<int>((next() >> 24) % 9);
    for (int k = 0; k < len; ++k) w += static_cast<char>('a' + (next() >> 24) % 26);
    words.push_back(w);
  }
  std::vector<uint8_t> out;
  while (out.size() < size) {
    const uint32_t r = next();
    const size_t index = ((r >> 8) % 400) * ((r >> 20) % 400) / 400;  // Zipf-like
    out.insert(out.end(), words[index].begin(), words[index].end());
    const uint32_t p = (r >> 4) % 16;
    out.push_back(p == 0 ? '.' : p == 1 ? ',' : p == 2 ? '\n' : ' ');
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> code_bytes(size_t size) {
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

Input make_input(const std::string& name, const std::vector<uint8_t>& plain, int level) {
  Input input;
  input.name = name + ", level " + std::to_string(level);
  input.plain_total = plain.size();
  for (size_t at = 0; at < plain.size(); at += kPiece) {
    const size_t n = std::min(kPiece, plain.size() - at);
    input.streams.push_back({tl::test::libbz2_compress(plain.data() + at, n, level), n});
  }
  return input;
}

using Decode = std::function<bool(const Stream&, uint8_t*)>;

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Thread CPU time, so other load on the machine matters less; the two
// decoders take turns and each keeps its best of seven rounds.
std::pair<double, double> throughput_mb_s(const std::vector<Stream>& streams, size_t plain_total, const Decode& ours,
                                          const Decode& ref) {
  std::vector<uint8_t> out(kPiece);
  double best[2] = {0, 0};
  for (int round = 0; round < 7; ++round) {
    for (int which = 0; which < 2; ++which) {
      const Decode& decode = which == 0 ? ours : ref;
      const double start = cpu_seconds();
      size_t bytes = 0;
      double seconds = 0;
      do {
        for (const Stream& s : streams) {
          if (!decode(s, out.data())) {
            std::fprintf(stderr, "decode failed\n");
            std::exit(1);
          }
        }
        bytes += plain_total;
        seconds = cpu_seconds() - start;
      } while (seconds < 0.15);
      best[which] = std::max(best[which], static_cast<double>(bytes) / seconds / 1e6);
    }
  }
  return {best[0], best[1]};
}

bool libbz2_decode(const Stream& s, uint8_t* out) {
  unsigned out_len = static_cast<unsigned>(s.plain_size);
  const int r = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out), &out_len,
                                           const_cast<char*>(reinterpret_cast<const char*>(s.packed.data())),
                                           static_cast<unsigned>(s.packed.size()), 0, 0);
  return r == BZ_OK && out_len == s.plain_size;
}

}  // namespace

int main() {
  std::printf("building inputs...\n");
  std::vector<uint8_t> disc = tl::test::build_disc_bytes(tl::test::standard_disc());
  disc.resize(std::min<size_t>(disc.size(), 8u << 20));
  const std::vector<uint8_t> text = text_bytes(6u << 20);
  const std::vector<uint8_t> code = code_bytes(6u << 20);
  const std::vector<Input> inputs = {
      make_input("disc image", disc, 9), make_input("text", text, 9), make_input("code-like binary", code, 9),
      make_input("text", text, 1),
  };

  std::printf("%-24s %10s %10s %8s\n", "input", "ours MB/s", "libbz2", "ratio");
  double worst = 1e9;
  for (const Input& input : inputs) {
    const auto [ours, ref] = throughput_mb_s(
        input.streams, input.plain_total,
        [&](const Stream& s, uint8_t* out) {
          return gc::decomp::bzip2_decode(s.packed.data(), s.packed.size(), out, s.plain_size, nullptr);
        },
        libbz2_decode);
    worst = std::min(worst, ours / ref);
    std::printf("%-24s %10.1f %10.1f %7.2fx\n", input.name.c_str(), ours, ref, ours / ref);
  }
  std::printf("worst ratio: %.2fx libbz2 (target >= 1.0)\n", worst);
  return 0;
}
